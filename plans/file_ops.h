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

    // Creates a new, empty file for writing; an existing file of that name is replaced.
    virtual bool create(const std::filesystem::path& path, Handle& handle) = 0;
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
