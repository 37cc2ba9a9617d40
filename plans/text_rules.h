#pragma once

#include <string_view>

namespace tovalo {

// The 29 white-space characters of the trim rule: Unicode category Zs and
// bidirectional classes WS, B and S. Deliberately not a library's notion of
// white space: those differ from this list.
bool is_trim_space(char32_t c);

// The text without white space at either end; inside it nothing changes.
// Stops at bytes that are not valid UTF-8 instead of cutting into them.
std::string_view trim_text(std::string_view text);

inline bool is_blank(std::string_view text)
{
    return trim_text(text).empty();
}

} // namespace tovalo
