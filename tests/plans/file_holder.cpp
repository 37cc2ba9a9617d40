// Holds a file open as a virus scanner or an indexer does, without letting it
// be deleted or renamed over, for some milliseconds:
//   file_holder <file> <milliseconds> [alone]
// With alone, nobody else may even read it meanwhile, as a sync client writing
// it or a backup program does.
// Makes <file>.held once it has the file, and removes it before letting go;
// exits 1 when it cannot open the file.
#include <cwchar>
#include <string>

#include <windows.h>

int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 && !(argc == 4 && std::wcscmp(argv[3], L"alone") == 0))
        return 2;
    const DWORD sharing = argc == 4 ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const std::wstring marker = std::wstring(argv[1]) + L".held";
    CloseHandle(CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    DeleteFileW(marker.c_str());
    CloseHandle(file);
    return 0;
}
