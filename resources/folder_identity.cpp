/*
 * Turns folder and file paths into stable comparison text and into the file system's own spelling.
 * On Windows both ask the file system for the final path through an opened handle, falling back to
 * a lexical absolute path. Elsewhere everything stays lexical and never touches the disk.
 */
#include "resources/folder_identity.h"

#ifdef _WIN32
#include <vector>

#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace tovalo {

namespace {

std::string utf8(const fs::path& path)
{
    // The generic form uses '/' as the separator, so the identity text does not depend on the
    // native separator.
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// Without "." and "..", and without a separator at the end.
fs::path plain(const fs::path& path)
{
    fs::path normal = path.lexically_normal();
    // Drops a trailing separator, so "/a/b/" becomes "/a/b", while a bare root such as "/" or
    // "C:\" has no relative part and is kept.
    if (normal.has_relative_path() && !normal.has_filename())
        normal = normal.parent_path();
    return normal;
}

} // namespace

#ifdef _WIN32

namespace {

// The path as the file system spells it, or nothing when it cannot be opened.
std::wstring final_path(const fs::path& folder)
{
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder; only attributes are
    // requested.
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    for (int tries = 0; tries < 3; ++tries) {
        // When the buffer is too small, the call returns the size needed, including the
        // terminating null; otherwise it returns the length without it.
        length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length < buffer.size())
            break;
        buffer.resize(length + 1); // the size it needs, with the terminating null
    }
    CloseHandle(handle);
    // Zero means failure; a length still too large after three tries also gives up.
    if (length == 0 || length >= buffer.size())
        return {};
    return std::wstring(buffer.data(), length);
}

std::wstring upper(std::wstring text)
{
    // Upper-cases in place under the invariant locale, so the result does not depend on the user's
    // language settings.
    if (!text.empty())
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(),
                      static_cast<int>(text.size()), text.data(), static_cast<int>(text.size()),
                      nullptr, nullptr, 0);
    return text;
}

// \\?\C:\dir as C:\dir, \\?\UNC\server\share as \\server\share: as paths are written.
std::wstring without_long_prefix(const std::wstring& path)
{
    if (path.starts_with(LR"(\\?\UNC\)"))
        return LR"(\\)" + path.substr(8);
    if (path.starts_with(LR"(\\?\)"))
        return path.substr(4);
    return path;
}

} // namespace

fs::path spelled_path(const fs::path& path)
{
    const std::wstring spelled = final_path(path);
    if (!spelled.empty())
        return fs::path(without_long_prefix(spelled));
    std::error_code ignored;
    return plain(fs::absolute(path, ignored));
}

std::string folder_identity(const fs::path& folder)
{
    std::wstring spelled = final_path(folder);
    if (spelled.empty()) {
        std::error_code ignored;
        spelled = plain(fs::absolute(folder, ignored)).wstring();
    }
    return utf8(fs::path(upper(spelled)));
}

#else

std::string folder_identity(const fs::path& folder)
{
    // Purely lexical: the folder is neither opened nor resolved.
    return utf8(plain(folder));
}

fs::path spelled_path(const fs::path& path)
{
    std::error_code ignored;
    return plain(fs::absolute(path, ignored));
}

#endif

std::string file_identity(const fs::path& file)
{
    // Only the folder goes through folder_identity; the file name is appended as given, with no
    // case change.
    return folder_identity(file.parent_path()) + '/' + utf8(file.filename());
}

} // namespace tovalo
