#pragma once

#include <string>

#include "edge_window/login_start.h"

namespace tovalo {

class RunKey;

// Start at login on Windows: a value under the account's Run key, named for
// the program folder (login_entry::name_for), holding the quoted path of
// tovalo.exe.
class RunKeyAutostart final : public LoginStart {
public:
    // exe: this program's full path; value_name: this program folder's value.
    RunKeyAutostart(RunKey& key, std::wstring exe, std::wstring value_name);

    bool enabled() const override;
    std::optional<LoginStartFailure> set_enabled(bool on) override;

private:
    RunKey& _key;
    const std::wstring _exe;
    const std::wstring _value_name;
};

} // namespace tovalo
