#include "app/account_lock.h"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tovalo {

namespace {
// A note is a socket's path: anything longer is not ours.
constexpr std::size_t MAX_NOTE_BYTES = 4096;
// Takes when the holder removed the file between its opening and its locking.
constexpr int ATTEMPTS = 8;

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The descriptor's file still lies at the name.
bool at_name(int fd, const fs::path& file)
{
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(file.c_str(), &named) == 0 &&
           same_file(opened, named);
}
} // namespace

AccountLock::AccountLock(fs::path file) : _file(std::move(file))
{
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        // Only ever a regular file of this account's, never through a link,
        // never blocking on a FIFO put in its place.
        const int fd =
            ::open(_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0) {
            _state = State::Unavailable;
            return;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
            ::close(fd);
            _state = State::Unavailable;
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            _state = error == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
            return;
        }
        // Removed by the holder that let go between the open and the lock: the
        // next taker makes a new file at the name, and only that one counts.
        if (!at_name(fd, _file)) {
            ::close(fd);
            continue;
        }
        _fd = fd;
        _state = State::Held;
        return;
    }
    _state = State::Unavailable;
}

AccountLock::~AccountLock()
{
    release();
}

bool AccountLock::write_note(std::string_view note)
{
    if (_state != State::Held || note.size() > MAX_NOTE_BYTES)
        return false;
    // Written over, then cut to its length: emptying a file that still held a
    // note (left by a copy that crashed) took 2 ms on ext4, at start-up.
    return ::pwrite(_fd, note.data(), note.size(), 0) == static_cast<ssize_t>(note.size()) &&
           ::ftruncate(_fd, static_cast<off_t>(note.size())) == 0;
}

std::optional<std::string> AccountLock::read_note(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::array<char, MAX_NOTE_BYTES> buffer;
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = ::pread(fd, buffer.data(), buffer.size(), 0);
    ::close(fd);
    if (got < 0)
        return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(got));
}

void AccountLock::release()
{
    if (_state != State::Held)
        return;
    // Removed while still held: the next holder's file is never the one removed.
    if (at_name(_fd, _file))
        ::unlink(_file.c_str());
    ::close(_fd);
    _fd = -1;
    _state = State::Unavailable;
}

} // namespace tovalo
