// Writes the short 8.3 spelling of a path, as a shortcut or an old program
// may start the program through it, in UTF-8 to a file:
//   short_path <path> <file>
// Exits 1 when the file system gives none.
#include <string>

#include <windows.h>

int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    wchar_t spelled[MAX_PATH];
    const DWORD length = GetShortPathNameW(argv[1], spelled, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    std::string text(static_cast<std::size_t>(length) * 4, '\0');
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, spelled, static_cast<int>(length), text.data(),
                            static_cast<int>(text.size()), nullptr, nullptr);
    const HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE || bytes <= 0)
        return 1;
    DWORD written = 0;
    const bool ok = WriteFile(out, text.data(), static_cast<DWORD>(bytes), &written, nullptr);
    CloseHandle(out);
    return ok ? 0 : 1;
}
