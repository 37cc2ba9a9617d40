/*
 * Keeps this program's Run value in step with a switch: enabled() looks through every value of the
 * key for one whose command starts this executable, and set_enabled() writes the program folder's
 * value or removes each one that starts it. A command counts as this program's when its first
 * argument is the executable's path as written, or, failing that, when the identity gives it the
 * same text as the executable.
 */
#include "app/run_key_autostart.h"

#include "app/login_entry.h"
#include "app/run_key.h"
#include "resources/folder_identity.h"

namespace tovalo {

namespace {

// ERROR_ACCESS_DENIED: the key's permissions or a policy.
constexpr int ACCESS_DENIED = 5;

} // namespace

RunKeyAutostart::RunKeyAutostart(RunKey& key, std::wstring exe, std::wstring value_name,
                                 Identity identity)
    : _key(key), _exe(std::move(exe)), _value_name(std::move(value_name)),
      _identity(std::move(identity)), _exe_identity(_identity ? _identity(_exe) : std::string())
{
}

RunKeyAutostart RunKeyAutostart::for_executable(RunKey& key, const std::filesystem::path& exe)
{
    const std::filesystem::path spelled = spelled_path(exe);
    const std::string name = login_entry::name_for(spelled.parent_path());
    return RunKeyAutostart(
        key, spelled.wstring(), std::wstring(name.begin(), name.end()),
        [](std::wstring_view path) { return folder_identity(std::filesystem::path(path)); });
}

bool RunKeyAutostart::starts_this(const std::wstring& command) const
{
    if (login_entry::run_command_starts(command, _exe))
        return true;
    return _identity && login_entry::run_command_starts(command, [this](std::wstring_view path) {
               return _identity(path) == _exe_identity;
           });
}

bool RunKeyAutostart::enabled() const
{
    for (const RunKey::Value& value : _key.values()) {
        if (starts_this(value.data))
            return true;
    }
    return false;
}

std::optional<LoginStartFailure> RunKeyAutostart::set_enabled(bool on)
{
    int error = 0;
    // No second value is written when one under any name already starts this program.
    if (on && !enabled()) {
        error = _key.set(_value_name, login_entry::run_command(_exe));
    } else if (!on) {
        for (const RunKey::Value& value : _key.values()) {
            // Every value that starts this program goes, whatever its name; once a removal fails,
            // no further value is removed and that first error is reported.
            if (starts_this(value.data) && !error)
                error = _key.remove(value.name);
        }
    }
    if (!error)
        return std::nullopt;
    return LoginStartFailure{_key.place(), error == ACCESS_DENIED, error};
}

} // namespace tovalo
