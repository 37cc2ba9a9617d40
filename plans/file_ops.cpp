/*
 * Carries out the plan files' disk work through one FileOps implementation per platform, chosen at
 * compile time and handed out by native_file_ops. Reads are bounded by a byte limit that is
 * checked before any buffer is allocated. identify and inspect report a missing file as success
 * with exists left false, and only other errors as failure. A new file goes through create, write,
 * flush and close on a Handle, then replace or rename_new moves it into place, while overwrite
 * does all of that on an existing file in one call.
 */
#include "plans/file_ops.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tovalo {

namespace {

#ifdef _WIN32

class WindowsFileOps final : public FileOps {
public:
    // Any error besides a missing file or folder, such as denied access, is Unknown rather than
    // Missing, so an unreachable file is never taken for a deleted one.
    Presence presence(const fs::path& path) override
    {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return Presence::Present;
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Presence::Missing
                                                                              : Presence::Unknown;
    }

    ReadStatus read(const fs::path& path, std::size_t limit, std::string& content) override
    {
        // Others may keep reading and writing the file while it is read here; only their delete or
        // rename is refused while this handle is open.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return ReadStatus::Missing;
            // A folder is never opened as a file: not a file, as on Linux.
            const DWORD attributes = GetFileAttributesW(path.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                       ? ReadStatus::Unreadable
                       : ReadStatus::Inaccessible;
        }
        ReadStatus status = ReadStatus::Ok;
        LARGE_INTEGER size{};
        // Pipes, consoles and other handles that are not disk files are Unreadable; the size is
        // checked against limit before any buffer is made, so a huge file costs nothing.
        if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
            status = ReadStatus::Unreadable;
        } else if (static_cast<unsigned long long>(size.QuadPart) > limit) {
            status = ReadStatus::TooLarge;
        } else {
            content.assign(static_cast<std::size_t>(size.QuadPart), '\0');
            std::size_t done = 0;
            while (done < content.size()) {
                DWORD got = 0;
                // ReadFile takes a DWORD count, so each read asks for at most 2^30 bytes; a 3 GiB
                // file, if the limit allowed it, would take three reads.
                const DWORD want =
                    static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
                if (!ReadFile(file, content.data() + done, want, &got, nullptr)) {
                    status = ReadStatus::Inaccessible; // a range locked by its holder
                    break;
                }
                if (got == 0)
                    break;
                done += got;
            }
            content.resize(done);
        }
        CloseHandle(file);
        return status;
    }

    bool inspect(const fs::path& path, Target& target) override
    {
        target = Target{};
        target.path = path;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        }
        target.exists = true;
        target.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        return true;
    }

    bool identify(const fs::path& path, Identity& identity) override
    {
        identity = Identity{};
        // No access asked for and every sharing allowed: another program's open
        // of the file is never disturbed by a look at it.
        HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        const bool ok = GetFileInformationByHandle(file, &info) != 0;
        CloseHandle(file);
        if (!ok)
            return false;
        identity.exists = true;
        identity.device = info.dwVolumeSerialNumber;
        identity.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
        identity.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
        // In 100 ns since 1601; in ns since 1970 here, as on Linux.
        const auto written =
            static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                      info.ftLastWriteTime.dwLowDateTime);
        // The epoch offset is removed before scaling: a write time equal to the offset gives 0,
        // and one tick more gives 100 ns.
        identity.modified_ns = (written - 116'444'736'000'000'000) * 100;
        return true;
    }

    bool create(const fs::path& path, const Target&, Handle& handle) override
    {
        // CREATE_NEW with no sharing: fails when the name exists, and nobody else opens the file
        // while it is written.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        handle = reinterpret_cast<Handle>(file);
        return true;
    }

    bool overwrite(const fs::path& path, std::string_view data) override
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        const Handle handle = reinterpret_cast<Handle>(file);
        // Truncating at the written end leaves nothing of a longer old text; close runs even when
        // a step failed, and its own failure also fails the call.
        bool ok = write(handle, data) && SetEndOfFile(file) && flush(handle);
        return close(handle) && ok;
    }

    bool write(Handle handle, std::string_view data) override
    {
        while (!data.empty()) {
            DWORD written = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
            if (!WriteFile(reinterpret_cast<HANDLE>(handle), data.data(), want, &written,
                           nullptr) ||
                written == 0)
                return false;
            data.remove_prefix(written);
        }
        return true;
    }

    bool flush(Handle handle) override
    {
        return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
    }

    bool close(Handle handle) override
    {
        return CloseHandle(reinterpret_cast<HANDLE>(handle)) != 0;
    }

    bool replace(const fs::path& from, const fs::path& to) override
    {
        // An indexer or a virus scanner may hold the target for a moment: tried
        // for a second, then the save fails and is tried again later.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (MoveFileExW(from.c_str(), to.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return true;
            const DWORD error = GetLastError();
            // Only access, sharing and lock errors are retried: 20 tries 50 ms apart, about a
            // second; any other error fails at once.
            if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
                error != ERROR_LOCK_VIOLATION)
                return false;
            Sleep(50);
        }
        return false;
    }

    bool rename_new(const fs::path& from, const fs::path& to) override
    {
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }

    void remove(const fs::path& path) override { DeleteFileW(path.c_str()); }
};

#else

class PosixFileOps final : public FileOps {
public:
    Presence presence(const fs::path& path) override
    {
        struct stat info {};
        // lstat does not follow links, so a link to nothing still counts as Present; ENOTDIR, a
        // file where a folder was expected on the way, counts as Missing.
        if (::lstat(path.c_str(), &info) == 0)
            return Presence::Present;
        return errno == ENOENT || errno == ENOTDIR ? Presence::Missing : Presence::Unknown;
    }

    ReadStatus read(const fs::path& path, std::size_t limit, std::string& content) override
    {
        // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; such a file is then
        // refused as not regular.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Inaccessible;
        ReadStatus status = ReadStatus::Ok;
        struct stat info {};
        // Folders open here but fail S_ISREG, so they give Unreadable as on Windows.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            status = ReadStatus::Unreadable;
        } else if (static_cast<unsigned long long>(info.st_size) > limit) {
            status = ReadStatus::TooLarge;
        } else {
            content.assign(static_cast<std::size_t>(info.st_size), '\0');
            std::size_t done = 0;
            while (done < content.size()) {
                const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0) {
                    status = ReadStatus::Inaccessible;
                    break;
                }
                if (got == 0)
                    break;
                done += static_cast<std::size_t>(got);
            }
            content.resize(done);
        }
        ::close(fd);
        return status;
    }

    bool inspect(const fs::path& path, Target& target) override
    {
        target = Target{};
        fs::path current = path;
        // Links are followed by hand, one hop at a time, so that each link's owner can be checked;
        // after 40 hops the chain is taken as a loop.
        for (int hop = 0; hop < 40; ++hop) {
            struct stat info {};
            if (::lstat(current.c_str(), &info) != 0) {
                target.path = current; // missing, or a link to nothing: created there
                return errno == ENOENT;
            }
            // A link owned by neither this user nor root is not followed: the target reports the
            // link itself, as existing and foreign.
            if (S_ISLNK(info.st_mode) && info.st_uid != ::geteuid() && info.st_uid != 0) {
                // Whoever may write the folder could point it at any file of ours.
                target.path = current;
                target.exists = true;
                target.foreign_link = true;
                return true;
            }
            if (S_ISLNK(info.st_mode)) {
                // The buffer is the length lstat gave plus room; a result that fills it means the
                // link changed between the two calls, and inspect fails.
                std::string link(static_cast<std::size_t>(info.st_size) + 256, '\0');
                const ssize_t got = ::readlink(current.c_str(), link.data(), link.size());
                if (got < 0 || static_cast<std::size_t>(got) >= link.size())
                    return false;
                link.resize(static_cast<std::size_t>(got));
                const fs::path next(link);
                // A relative target is taken from the link's own folder, not the working one: a
                // link a/b to c leads to a/c.
                current = next.is_absolute() ? next : current.parent_path() / next;
                continue;
            }
            target.path = current;
            target.exists = true;
            // Read-only means no write bit for anyone; mode keeps the permission bits plus setuid,
            // setgid and sticky for create to copy.
            target.read_only = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
            target.hard_linked = S_ISREG(info.st_mode) && info.st_nlink > 1;
            target.mode = info.st_mode & 07777;
            target.owner = info.st_uid;
            target.group = info.st_gid;
            return true;
        }
        return false; // a loop of links
    }

    bool identify(const fs::path& path, Identity& identity) override
    {
        identity = Identity{};
        struct stat info {};
        // stat follows links, so the identity is that of the file a link points to; a missing
        // file, or a file on the way where a folder should be, is success with exists false.
        if (::stat(path.c_str(), &info) != 0)
            return errno == ENOENT || errno == ENOTDIR;
        identity.exists = true;
        identity.device = static_cast<std::uint64_t>(info.st_dev);
        identity.inode = static_cast<std::uint64_t>(info.st_ino);
        identity.size = static_cast<std::uint64_t>(info.st_size);
        identity.modified_ns =
            std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
        identity.changed_ns =
            std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec;
        struct statfs file_system {};
        if (::statfs(path.c_str(), &file_system) == 0)
            identity.file_system = static_cast<std::uint64_t>(file_system.f_type);
        return true;
    }

    bool create(const fs::path& path, const Target& like, Handle& handle) override
    {
        // O_EXCL: never a file or a link that is already there. A new file gets
        // what the umask leaves of 0666, as from any other program.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              like.exists ? 0600 : 0666);
        if (fd < 0)
            return false;
        // With no file to copy, the umask's permissions stand; otherwise the file starts as 0600,
        // so it is never wider than the replaced one before fchmod runs.
        if (!like.exists) {
            handle = fd;
            return true;
        }
        // The permissions and owner of the file it replaces, not the umask's.
        if (like.owner >= 0 && (static_cast<uid_t>(like.owner) != ::geteuid() ||
                                static_cast<gid_t>(like.group) != ::getegid())) {
            // fchown is tried only when the old owner or group differs from this process's, and
            // its failure is ignored: the file then keeps this process's owner.
            [[maybe_unused]] const int ignored =
                ::fchown(fd, static_cast<uid_t>(like.owner), static_cast<gid_t>(like.group));
        }
        // A file system without modes or owners (FAT, and some network and
        // cloud folders) answers ENOSYS, ENOTSUP or EPERM: the file has what
        // that file system gives every file, and the save goes on.
        if (::fchmod(fd, like.mode) != 0 && !modes_unsupported(errno)) {
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        handle = fd;
        return true;
    }

    bool overwrite(const fs::path& path, std::string_view data) override
    {
        // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so a
        // link put there is never written through.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false;
        const bool ok =
            write(fd, data) && ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 && flush(fd);
        return close(fd) && ok;
    }

    bool write(Handle handle, std::string_view data) override
    {
        while (!data.empty()) {
            const ssize_t written = ::write(static_cast<int>(handle), data.data(), data.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    bool flush(Handle handle) override { return ::fsync(static_cast<int>(handle)) == 0; }

    bool close(Handle handle) override { return ::close(static_cast<int>(handle)) == 0; }

    bool replace(const fs::path& from, const fs::path& to) override
    {
        // rename replaces to in one step, so readers see the old file or the new one, never a mix.
        if (::rename(from.c_str(), to.c_str()) != 0)
            return false;
        sync_directory(to.parent_path());
        return true;
    }

    bool rename_new(const fs::path& from, const fs::path& to) override
    {
        // link-free check then rename: a name that exists is never overwritten.
        struct stat info {};
        if (::lstat(to.c_str(), &info) == 0 || errno != ENOENT)
            return false;
        if (::rename(from.c_str(), to.c_str()) != 0)
            return false;
        sync_directory(to.parent_path());
        return true;
    }

    void remove(const fs::path& path) override { ::unlink(path.c_str()); }

private:
    static bool modes_unsupported(int error)
    {
        return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
    }

    // Makes a rename durable: the directory entry itself must reach the disk.
    static void sync_directory(const fs::path& dir)
    {
        // An empty parent means the current folder; a failure to open or sync it is not reported,
        // so the rename still counts as done.
        const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
};

#endif

} // namespace

FileOps& native_file_ops()
{
#ifdef _WIN32
    // One instance per process, built on the first call.
    static WindowsFileOps ops;
#else
    static PosixFileOps ops;
#endif
    return ops;
}

} // namespace tovalo
