/*
 * Reads and writes the current user's Run key through the registry API, each call opening the key
 * and closing it again. values() lists only string values, set() creates the key when it is
 * missing, and remove() counts a missing key or value as removed; errors come back as registry
 * status codes, 0 for success.
 */
#include "app/win32_run_key.h"

#include <windows.h>

namespace tovalo {

namespace {

constexpr const wchar_t* RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Value names are at most 16,383 characters.
constexpr DWORD NAME_LIMIT = 16384;

} // namespace

std::vector<RunKey::Value> Win32RunKey::values() const
{
    std::vector<Value> found;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return found;
    std::wstring name(NAME_LIMIT, L'\0');
    std::vector<BYTE> data;
    // Each value is read twice: first for its type and data size, then into a buffer of that size;
    // a value that fails either call is skipped and the index moves on.
    for (DWORD index = 0;; ++index) {
        // The length goes in as the buffer's capacity and comes back as the name's length without
        // its terminator, so it is reset before each call.
        DWORD name_length = NAME_LIMIT;
        DWORD type = 0;
        DWORD size = 0;
        LONG status =
            RegEnumValueW(key, index, name.data(), &name_length, nullptr, &type, nullptr, &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            continue;
        // One wide character more than the reported size, so text stored without a terminator
        // still ends in one.
        data.assign(size + sizeof(wchar_t), 0);
        name_length = NAME_LIMIT;
        status = RegEnumValueW(key, index, name.data(), &name_length, nullptr, &type, data.data(),
                               &size);
        if (status != ERROR_SUCCESS)
            continue;
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        // The terminator the stored data carries, and any further nulls, are dropped.
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        found.push_back({name.substr(0, name_length), std::move(text)});
    }
    RegCloseKey(key);
    return found;
}

int Win32RunKey::set(const std::wstring& name, const std::wstring& data)
{
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  &key, nullptr);
    if (status != ERROR_SUCCESS)
        return static_cast<int>(status);
    status =
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return static_cast<int>(status);
}

int Win32RunKey::remove(const std::wstring& name)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return 0;
    if (status != ERROR_SUCCESS)
        return static_cast<int>(status);
    status = RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
    return status == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(status);
}

std::string Win32RunKey::place() const
{
    return "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
}

} // namespace tovalo
