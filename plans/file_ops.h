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
    enum class ReadStatus { Ok, Missing, Unreadable, TooLarge };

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
