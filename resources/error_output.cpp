/*
 * Writes UTF-8 text to standard error. On Windows it converts to UTF-16 for a real console and
 * writes raw bytes otherwise.
 */
#include "resources/error_output.h"

#include <cstdio>

#ifdef _WIN32
#include <string>

#include <windows.h>
#endif

namespace tovalo {

void print_error(std::string_view text)
{
#ifdef _WIN32
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (!error || error == INVALID_HANDLE_VALUE)
        return;
    std::fflush(stderr); // what the C library holds goes first
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode succeeds only for a console handle; a file or pipe falls through to
    // WriteFile.
    if (GetConsoleMode(error, &mode)) {
        const int size = static_cast<int>(text.size());
        // The first call only measures the UTF-16 length; the second fills the buffer.
        std::wstring wide(static_cast<std::size_t>(
                              MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
                          L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(),
                            static_cast<int>(wide.size()));
        WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
#else
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
#endif
}

} // namespace tovalo
