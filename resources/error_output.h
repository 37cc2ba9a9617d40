#pragma once

#include <string_view>

namespace tovalo {

// Writes text (UTF-8) to standard error so that it can be read. On Windows a
// console gets it as UTF-16, since its code page may have no Chinese (the ANSI
// code page turned 下载 into "??"), and a file or a pipe gets the UTF-8 bytes;
// elsewhere it goes out as it is. Nothing when there is no standard error.
void print_error(std::string_view text);

} // namespace tovalo
