#include "app/folder_lock.h"

#include <array>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tovalo {

namespace {
// A note is a path or a pipe name: anything longer is not ours.
constexpr std::size_t MAX_NOTE_BYTES = 4096;
// Windows: tries when the file is removed between opening and locking it.
constexpr int ATTEMPTS = 5;
} // namespace

#ifdef _WIN32

namespace {
// The locked byte lies far beyond the note, so that others can read the note.
OVERLAPPED locked_range()
{
    OVERLAPPED range{};
    range.OffsetHigh = 1;
    return range;
}

bool delete_pending(HANDLE file)
{
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) &&
           info.DeletePending;
}
} // namespace

FolderLock::FolderLock(fs::path file) : _file(std::move(file))
{
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        // No delete sharing: while held, nobody can remove or rename the file
        // to take a lock of their own beside this one.
        constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        bool writable = true;
        HANDLE handle = CreateFileW(_file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, share,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
            writable = false;
            handle = CreateFileW(_file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
            // The holder keeps it open without delete sharing.
            _state = State::HeldElsewhere;
            return;
        }
        if (handle == INVALID_HANDLE_VALUE) {
            // A file being removed by the copy that held it refuses to open for a moment.
            if (GetLastError() == ERROR_ACCESS_DENIED && attempt + 1 < ATTEMPTS) {
                Sleep(10);
                continue;
            }
            _state = State::Unavailable;
            return;
        }
        if (GetFileType(handle) != FILE_TYPE_DISK) {
            CloseHandle(handle);
            _state = State::Unavailable;
            return;
        }
        OVERLAPPED range = locked_range();
        if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                        &range)) {
            const DWORD error = GetLastError();
            CloseHandle(handle);
            _state = error == ERROR_LOCK_VIOLATION ? State::HeldElsewhere : State::Unavailable;
            return;
        }
        if (delete_pending(handle)) {
            CloseHandle(handle);
            continue;
        }
        _handle = handle;
        _writable = writable;
        _state = State::Held;
        return;
    }
    _state = State::Unavailable;
}

bool FolderLock::write_note(std::string_view note)
{
    if (_state != State::Held || !_writable || note.size() > MAX_NOTE_BYTES)
        return false;
    HANDLE handle = static_cast<HANDLE>(_handle);
    DWORD written = 0;
    return SetFilePointer(handle, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           SetEndOfFile(handle) &&
           WriteFile(handle, note.data(), static_cast<DWORD>(note.size()), &written, nullptr) &&
           written == note.size();
}

std::optional<std::string> FolderLock::read_note(const fs::path& file)
{
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::array<char, MAX_NOTE_BYTES> buffer;
    DWORD got = 0;
    const bool ok =
        GetFileType(handle) == FILE_TYPE_DISK &&
        ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
    CloseHandle(handle);
    if (!ok)
        return std::nullopt;
    return std::string(buffer.data(), got);
}

void FolderLock::release()
{
    if (_state != State::Held)
        return;
    HANDLE handle = static_cast<HANDLE>(_handle);
    if (_writable) {
        FILE_DISPOSITION_INFO remove{};
        remove.DeleteFile = TRUE;
        SetFileInformationByHandle(handle, FileDispositionInfo, &remove, sizeof remove);
    }
    CloseHandle(handle);
    _handle = nullptr;
    _state = State::Unavailable;
}

#else

namespace {
bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

FolderLock::FolderLock(fs::path file) : _file(std::move(file))
{
    // The lock is the folder itself: a directory can be neither removed nor
    // replaced while the program runs from it, whoever may write it, where a
    // lock file could be removed or swapped for a link or a directory.
    const fs::path folder = _file.parent_path().empty() ? fs::path(".") : _file.parent_path();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    // The note beside it: only ever a regular file, never through a link, never
    // blocking on a FIFO put in its place; what the umask leaves of 0666, as for
    // any new file. Another account's note left by a crash is read, not written.
    constexpr int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    bool writable = true;
    int fd = ::open(_file.c_str(), O_RDWR | O_CREAT | flags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        fd = ::open(_file.c_str(), O_RDONLY | flags);
    }
    struct stat opened {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    _fd = fd;
    _writable = fd >= 0 && writable;
}

bool FolderLock::write_note(std::string_view note)
{
    if (_state != State::Held || !_writable || note.size() > MAX_NOTE_BYTES)
        return false;
    return ::ftruncate(_fd, 0) == 0 &&
           ::pwrite(_fd, note.data(), note.size(), 0) == static_cast<ssize_t>(note.size());
}

std::optional<std::string> FolderLock::read_note(const fs::path& file)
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

void FolderLock::release()
{
    if (_state != State::Held)
        return;
    // The note goes first, while the folder is still locked: the next holder's
    // note is never the one removed.
    if (_fd >= 0) {
        struct stat opened {
        }, named{};
        if (_writable && ::fstat(_fd, &opened) == 0 && ::lstat(_file.c_str(), &named) == 0 &&
            same_file(opened, named))
            ::unlink(_file.c_str());
        ::close(_fd);
        _fd = -1;
    }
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
