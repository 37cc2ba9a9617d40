#pragma once

#include <optional>
#include <string>

namespace tovalo {

// Why the entry that starts the program at login could not be written or removed.
struct LoginStartFailure {
    std::string place;   // UTF-8: the folder or registry key that refused
    bool denied = false; // no right to change it (its permissions, a policy)
    int code = 0;        // the system's error number
};

// Whether the program starts when its user logs in, and the switch for it. Per
// account and per program folder; no administrator rights.
class LoginStart {
public:
    virtual ~LoginStart() = default;
    // True only while an entry exists that starts this very executable.
    virtual bool enabled() const = 0;
    // Writes this folder's entry, or removes every entry that starts this
    // executable (and no other).
    virtual std::optional<LoginStartFailure> set_enabled(bool on) = 0;
};

} // namespace tovalo
