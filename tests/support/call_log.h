#pragma once

#include <string>
#include <vector>

namespace tovalo::testing {

// Records, while it lives, the calls that decide what survives a crash or a
// power cut and who holds a lock, as the code of this test executable makes
// them: fsync, rename, unlink, flock and close, each with the paths it concerns
// ("fsync /tmp/x/plans.json", "rename /tmp/x/a /tmp/x/b", "flock /tmp/x lock"). The calls
// themselves go through unchanged. Linux only: the executable's own definitions stand in for the C
// library's.
class CallLog {
public:
    CallLog();
    ~CallLog();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    std::vector<std::string> calls() const;
};

} // namespace tovalo::testing
