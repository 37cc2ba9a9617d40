#pragma once

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovalo::testing {

// The account that runs the checks below when the tests run as root, which may
// read and write anything: Debian's nobody.
inline constexpr uid_t ORDINARY_UID = 65534;

// Runs check in a child process, as ORDINARY_UID when the tests run as root
// (as the account itself otherwise), and returns whether it held. The child
// ends without destructors or test output of its own.
inline bool as_ordinary_account(const std::function<bool()>& check)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Root's supplementary groups go too: none of them may open a door.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(ORDINARY_UID) != 0 ||
                                 ::setuid(ORDINARY_UID) != 0))
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace tovalo::testing
