#pragma once

#include <string>
#include <vector>

namespace tovalo {

// The account's Run key, what Windows starts at this user's login:
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run.
class RunKey {
public:
    struct Value {
        std::wstring name;
        std::wstring data;
    };

    virtual ~RunKey() = default;
    // Its string values; none when the key is missing.
    virtual std::vector<Value> values() const = 0;
    // 0, or the system's error code.
    virtual int set(const std::wstring& name, const std::wstring& data) = 0;
    virtual int remove(const std::wstring& name) = 0;
    // The key's name as a user finds it in the registry editor.
    virtual std::string place() const = 0;
};

} // namespace tovalo
