#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/folder_lock.h"

namespace tovalo {

// A lock file in a folder that only this account may enter (its runtime
// directory), one per plan file, with a short note for the account's later
// starts: where to reach the holder. Held by the operating system (a flock on
// the file), so it ends with the process, even after a crash. The holder
// removes the file while it still holds it, and a taker holds only the file
// that lies at the name: a file removed under a taker never makes two holders,
// and nothing is left behind. Linux only: Windows needs no more than the
// folder's mutex.
class AccountLock {
public:
    using State = FolderLock::State;

    // Tries without waiting for a holder.
    explicit AccountLock(std::filesystem::path file);
    ~AccountLock();
    AccountLock(const AccountLock&) = delete;
    AccountLock& operator=(const AccountLock&) = delete;

    State state() const { return _state; }
    const std::filesystem::path& file() const { return _file; }

    // Replaces the note in a held lock; false when not held or too long.
    bool write_note(std::string_view note);
    // The note in a lock file, whoever holds it; nothing when it cannot be read.
    static std::optional<std::string> read_note(const std::filesystem::path& file);

    // Removes the file and lets go; safe to call more than once.
    void release();

private:
    std::filesystem::path _file;
    State _state = State::Unavailable;
    int _fd = -1;
};

} // namespace tovalo
