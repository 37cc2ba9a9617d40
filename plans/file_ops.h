#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tovalo {

// The operating system's file calls that the plan file needs, behind one seam so
// that tests can make any of them fail.
class FileOps {
public:
    using Handle = std::intptr_t;

    enum class Presence { Missing, Present, Unknown };
    // Inaccessible: there, but it could not be opened or read now (no
    // permission, another program holds it without sharing, a cloud drive's
    // placeholder still downloading, an I/O error): nothing of it was seen.
    enum class ReadStatus { Ok, Missing, Unreadable, TooLarge, Inaccessible };

    virtual ~FileOps() = default;

    virtual Presence presence(const std::filesystem::path& path) = 0;
    // Reads a whole regular file; a directory or anything else is Unreadable.
    virtual ReadStatus read(const std::filesystem::path& path, std::size_t limit,
                            std::string& content) = 0;

    // What a save must know of the file it replaces.
    struct Target {
        std::filesystem::path path; // the file itself, every symbolic link followed
        bool exists = false;
        bool read_only = false;   // no write permission for anyone (Windows: the attribute)
        bool hard_linked = false; // other names share the file
        // A symbolic link on the way belongs to another account (neither this
        // one nor root): nothing is followed past it, and path is the link.
        bool foreign_link = false;
        std::uint32_t mode = 0644;
        std::int64_t owner = -1, group = -1;
    };
    // Follows path through its symbolic links to the file a save writes, as far
    // as they are the account's own or root's; false when that cannot be told
    // (a loop of links, an error other than absence).
    virtual bool inspect(const std::filesystem::path& path, Target& target) = 0;

    // Which version of a file lies at a path: another writer's save, in place or
    // by a rename, changes it. Symbolic links are followed. Equal identities are
    // the same version as far as the file system can tell.
    struct Identity {
        bool exists = false;
        std::uint64_t device = 0; // Windows: the volume's serial number
        std::uint64_t inode = 0;  // Windows: the file index
        std::uint64_t size = 0;
        std::int64_t modified_ns = 0; // since 1970 (Windows: the last write time)
        // The inode's own change time, which no writer can set back (0 on Windows).
        std::int64_t changed_ns = 0;
        // The kind of file system it lies on (Linux: statfs's f_type; 0 on Windows).
        std::uint64_t file_system = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    // Identity::file_system of a FUSE client (sshfs, a cloud drive, FAT, exFAT
    // and NTFS sticks through their FUSE drivers).
    static constexpr std::uint64_t FUSE_FILE_SYSTEM = 0x65735546;
    // False when it cannot be told (an error other than absence, a folder gone
    // from under its mount); a missing file is an identity that does not exist.
    virtual bool identify(const std::filesystem::path& path, Identity& identity) = 0;

    // Creates a new, empty file for writing with the permissions and owner of
    // the file it stands for (where allowed), or those the umask leaves for a
    // new file; fails if anything of that name exists already.
    virtual bool create(const std::filesystem::path& path, const Target& like, Handle& handle) = 0;
    // Rewrites an existing file in place, keeping the file itself and its links.
    virtual bool overwrite(const std::filesystem::path& path, std::string_view data) = 0;
    virtual bool write(Handle handle, std::string_view data) = 0;
    // Pushes the written data through to the disk.
    virtual bool flush(Handle handle) = 0;
    virtual bool close(Handle handle) = 0;
    // Puts from in place of to in one step: to is either the old or the new file.
    virtual bool replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Renames from to a name that must not exist yet.
    virtual bool rename_new(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual void remove(const std::filesystem::path& path) = 0;
};

FileOps& native_file_ops();

} // namespace tovalo
