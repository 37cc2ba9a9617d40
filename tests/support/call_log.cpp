/*
 * Replaces fsync, close, rename, flock and unlink with versions that record each call and then
 * pass it on. Each one looks up the next definition once with dlsym(RTLD_NEXT). Calls are recorded
 * only while a CallLog exists: its constructor clears the shared log and starts recording, and its
 * destructor stops recording. Descriptors are named by reading the link under /proc/self/fd.
 * calls() returns a copy of the log taken under the mutex.
 */
#include "support/call_log.h"

#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<bool> recording{false};
std::mutex log_mutex;
std::vector<std::string> log;

std::string fd_path(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    // readlink does not add a terminator, so the returned length builds the string; a failure
    // falls back to "fd N".
    const ssize_t got = ::readlink(link, target, sizeof target - 1);
    return got < 0 ? "fd " + std::to_string(fd)
                   : std::string(target, static_cast<std::size_t>(got));
}

void record(const std::string& call)
{
    const std::lock_guard lock(log_mutex);
    log.push_back(call);
}

template <typename Function> Function* real(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int fsync(int fd)
{
    // The static local looks the next fsync up once, on the first call.
    static auto* next = real<int(int)>("fsync");
    if (recording)
        record("fsync " + fd_path(fd));
    return next(fd);
}

int close(int fd)
{
    static auto* next = real<int(int)>("close");
    if (recording)
        record("close " + fd_path(fd));
    return next(fd);
}

int rename(const char* from, const char* to) noexcept
{
    static auto* next = real<int(const char*, const char*)>("rename");
    if (recording)
        record(std::string("rename ") + from + " " + to);
    return next(from, to);
}

int flock(int fd, int operation) noexcept
{
    static auto* next = real<int(int, int)>("flock");
    if (recording)
        record("flock " + fd_path(fd) + ((operation & LOCK_UN) ? " unlock" : " lock"));
    return next(fd, operation);
}

int unlink(const char* path) noexcept
{
    static auto* next = real<int(const char*)>("unlink");
    if (recording)
        record(std::string("unlink ") + path);
    return next(path);
}

} // extern "C"

namespace tovalo::testing {

CallLog::CallLog()
{
    // The log is cleared under the lock before recording starts.
    const std::lock_guard lock(log_mutex);
    log.clear();
    recording = true;
}

CallLog::~CallLog()
{
    recording = false;
}

std::vector<std::string> CallLog::calls() const
{
    const std::lock_guard lock(log_mutex);
    return log;
}

} // namespace tovalo::testing
