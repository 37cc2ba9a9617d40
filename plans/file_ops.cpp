#include "plans/file_ops.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tovalo {

namespace {

#ifdef _WIN32

class WindowsFileOps final : public FileOps {
public:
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
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                       ? ReadStatus::Missing
                       : ReadStatus::Unreadable;
        }
        ReadStatus status = ReadStatus::Ok;
        LARGE_INTEGER size{};
        if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
            status = ReadStatus::Unreadable;
        } else if (static_cast<unsigned long long>(size.QuadPart) > limit) {
            status = ReadStatus::TooLarge;
        } else {
            content.assign(static_cast<std::size_t>(size.QuadPart), '\0');
            std::size_t done = 0;
            while (done < content.size()) {
                DWORD got = 0;
                const DWORD want =
                    static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
                if (!ReadFile(file, content.data() + done, want, &got, nullptr)) {
                    status = ReadStatus::Unreadable;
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

    bool create(const fs::path& path, Handle& handle) override
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        handle = reinterpret_cast<Handle>(file);
        return true;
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
        // An indexer or a virus scanner may hold the target for a moment.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (MoveFileExW(from.c_str(), to.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return true;
            const DWORD error = GetLastError();
            if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
                error != ERROR_LOCK_VIOLATION)
                return false;
            Sleep(20);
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
        if (::lstat(path.c_str(), &info) == 0)
            return Presence::Present;
        return errno == ENOENT || errno == ENOTDIR ? Presence::Missing : Presence::Unknown;
    }

    ReadStatus read(const fs::path& path, std::size_t limit, std::string& content) override
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Unreadable;
        ReadStatus status = ReadStatus::Ok;
        struct stat info {};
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
                    status = ReadStatus::Unreadable;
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

    bool create(const fs::path& path, Handle& handle) override
    {
        // A stale file or a planted link of that name goes first; O_EXCL then
        // guarantees that we write into a file of our own.
        ::unlink(path.c_str());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        handle = fd;
        return true;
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
    // Makes a rename durable: the directory entry itself must reach the disk.
    static void sync_directory(const fs::path& dir)
    {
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
    static WindowsFileOps ops;
#else
    static PosixFileOps ops;
#endif
    return ops;
}

} // namespace tovalo
