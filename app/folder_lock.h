#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovalo {

// An exclusive lock on the folder of a file, held by the operating system: it
// ends with the process that holds it, even after a crash, so it never goes
// stale. On Linux it is a lock on the folder itself, which nothing in the folder
// can remove or replace; on Windows the file, held open so that it cannot be
// removed. While held, the file carries a short note for the other copies
// (where to reach the holder); the holder removes it when it lets go.
class FolderLock {
public:
    enum class State {
        Held,          // this object holds the lock (Linux: whatever lies at the file's name)
        HeldElsewhere, // another open handle (another copy) holds it
        Unavailable,   // no lock here: a folder this account may not write, or
                       // (Windows) a file that cannot be created or opened
    };

    // Tries once, without waiting.
    explicit FolderLock(std::filesystem::path file);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return _state; }
    const std::filesystem::path& file() const { return _file; }

    // Replaces the note in a held lock; false when the file may not be written
    // or something else than a regular file of the account's lies at its name.
    bool write_note(std::string_view note);
    // The note in a lock file, whoever holds it; nothing when it cannot be read.
    static std::optional<std::string> read_note(const std::filesystem::path& file);

    // Removes the file and lets go; safe to call more than once.
    void release();

private:
    std::filesystem::path _file;
    State _state = State::Unavailable;
    bool _writable = false;
#ifdef _WIN32
    void* _handle = nullptr;
#else
    int _dir_fd = -1; // the folder, locked
    int _fd = -1;     // the note, when it is a regular file
#endif
};

} // namespace tovalo
