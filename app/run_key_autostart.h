#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "edge_window/login_start.h"

namespace tovalo {

class RunKey;

// Start at login on Windows: a value under the account's Run key, named for
// the program folder (login_entry::name_for), holding the quoted path of
// tovalo.exe.
class RunKeyAutostart final : public LoginStart {
public:
    // The same text for every spelling of one file (a short 8.3 name, another
    // letter case, a link); none compares paths as written.
    using Identity = std::function<std::string(std::wstring_view)>;

    // exe: this program's full path; value_name: this program folder's value.
    RunKeyAutostart(RunKey& key, std::wstring exe, std::wstring value_name, Identity identity = {});
    // This executable's, however it was started: its path and its folder as
    // the file system spells them, and every value that starts it by any
    // spelling counts as its own.
    static RunKeyAutostart for_executable(RunKey& key, const std::filesystem::path& exe);

    bool enabled() const override;
    std::optional<LoginStartFailure> set_enabled(bool on) override;

private:
    bool starts_this(const std::wstring& command) const;

    RunKey& _key;
    const std::wstring _exe;
    const std::wstring _value_name;
    const Identity _identity;
    const std::string _exe_identity;
};

} // namespace tovalo
