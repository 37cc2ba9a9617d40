#include "app/folder_lock.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tovalo {

#ifdef _WIN32

namespace {
// A mutex belongs to a thread and may be taken again by it: the names held in
// this process, so that a second lock of the same folder here is refused too.
std::mutex held_lock;
std::set<std::string> held_names;
} // namespace

FolderLock::FolderLock(fs::path folder, std::string_view name) : _folder(std::move(folder))
{
    const std::string global = "Global\\" + std::string(name);
    const std::wstring wide(global.begin(), global.end()); // the name is hexadecimal
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
    if (!mutex) {
        // Made by another account, whose rights keep this one out: its copy runs.
        _state = GetLastError() == ERROR_ACCESS_DENIED ? State::HeldElsewhere : State::Unavailable;
        return;
    }
    // Abandoned: its holder ended without letting go, and this one holds it now.
    const DWORD taken = WaitForSingleObject(mutex, 0);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
        CloseHandle(mutex);
        _state = taken == WAIT_TIMEOUT ? State::HeldElsewhere : State::Unavailable;
        return;
    }
    const std::lock_guard guard(held_lock);
    if (!held_names.insert(global).second) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        _state = State::HeldElsewhere;
        return;
    }
    _mutex = mutex;
    _folder = fs::path(global); // what release() forgets
    _state = State::Held;
}

std::vector<std::string> FolderLock::holder_sockets(const fs::path&)
{
    return {};
}

void FolderLock::release()
{
    if (_state != State::Held)
        return;
    {
        const std::lock_guard guard(held_lock);
        held_names.erase(_folder.string());
    }
    // From another thread than the one that took it, the mutex is abandoned as
    // the process ends, which lets the next holder in all the same.
    ReleaseMutex(static_cast<HANDLE>(_mutex));
    CloseHandle(static_cast<HANDLE>(_mutex));
    _mutex = nullptr;
    _state = State::Unavailable;
}

#else

FolderLock::FolderLock(fs::path folder, std::string_view) : _folder(std::move(folder))
{
    // The lock is the folder itself: a directory can be neither removed nor
    // replaced while the program runs from it, whoever may write it, where a
    // lock file could be removed or swapped for a link or a directory.
    const fs::path opened = _folder.empty() ? fs::path(".") : _folder;
    const int dir = ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        _state = State::Unavailable;
        return;
    }
    // A folder this account may not write holds no plans of its own to guard.
    if (::faccessat(dir, ".", W_OK, AT_EACCESS) != 0) {
        ::close(dir);
        _state = State::Unavailable;
        return;
    }
    if (::flock(dir, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(dir);
        _state = error == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
        return;
    }
    _dir_fd = dir;
    _state = State::Held;
}

namespace {

// The process holding a flock on this file, from the kernel's list of locks:
// "1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF". Waiters ("->") hold nothing.
std::optional<long> flock_holder(const struct stat& file)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, where;
        long pid = 0;
        if (!(fields >> number >> kind) || kind != "FLOCK" ||
            !(fields >> advisory >> mode >> pid >> where))
            continue;
        unsigned major_id = 0, minor_id = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_id, &minor_id, &inode) != 3)
            continue;
        if (inode == file.st_ino && major_id == major(file.st_dev) &&
            minor_id == minor(file.st_dev) && pid > 0)
            return pid;
    }
    return std::nullopt;
}

// The bound Unix sockets of this network namespace, by inode: "Num RefCount
// Protocol Flags Type St Inode Path".
std::map<unsigned long long, std::string> bound_sockets()
{
    std::map<unsigned long long, std::string> bound;
    std::ifstream sockets("/proc/net/unix");
    std::string line;
    std::getline(sockets, line); // the heading
    while (std::getline(sockets, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, path;
        unsigned long long inode = 0;
        if (fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path &&
            path.starts_with('/'))
            bound.emplace(inode, path);
    }
    return bound;
}

} // namespace

std::vector<std::string> FolderLock::holder_sockets(const fs::path& folder)
{
    struct stat info {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0)
        return {};
    const std::optional<long> pid = flock_holder(info);
    if (!pid)
        return {};
    // Another account's descriptors cannot be listed: only this account's copies are found.
    const fs::path descriptors = fs::path("/proc") / std::to_string(*pid) / "fd";
    std::error_code error;
    fs::directory_iterator entries(descriptors, error);
    if (error)
        return {};
    const auto bound = bound_sockets();
    std::vector<std::string> found;
    for (const auto& entry : entries) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        unsigned long long inode = 0;
        if (error || std::sscanf(target.c_str(), "socket:[%llu]", &inode) != 1)
            continue;
        const auto at = bound.find(inode);
        if (at != bound.end() && std::find(found.begin(), found.end(), at->second) == found.end())
            found.push_back(at->second);
    }
    return found;
}

void FolderLock::release()
{
    if (_state != State::Held)
        return;
    ::close(_dir_fd);
    _dir_fd = -1;
    _state = State::Unavailable;
}

#endif

FolderLock::~FolderLock()
{
    release();
}

} // namespace tovalo
