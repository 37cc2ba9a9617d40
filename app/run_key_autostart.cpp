#include "app/run_key_autostart.h"

#include "app/login_entry.h"
#include "app/run_key.h"

namespace tovalo {

namespace {

// ERROR_ACCESS_DENIED: the key's permissions or a policy.
constexpr int ACCESS_DENIED = 5;

} // namespace

RunKeyAutostart::RunKeyAutostart(RunKey& key, std::wstring exe, std::wstring value_name)
    : _key(key), _exe(std::move(exe)), _value_name(std::move(value_name))
{
}

bool RunKeyAutostart::enabled() const
{
    for (const RunKey::Value& value : _key.values()) {
        if (login_entry::run_command_starts(value.data, _exe))
            return true;
    }
    return false;
}

std::optional<LoginStartFailure> RunKeyAutostart::set_enabled(bool on)
{
    int error = 0;
    if (on && !enabled()) {
        error = _key.set(_value_name, login_entry::run_command(_exe));
    } else if (!on) {
        for (const RunKey::Value& value : _key.values()) {
            if (login_entry::run_command_starts(value.data, _exe) && !error)
                error = _key.remove(value.name);
        }
    }
    if (!error)
        return std::nullopt;
    return LoginStartFailure{_key.place(), error == ACCESS_DENIED, error};
}

} // namespace tovalo
