#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovalo {

// One holder per folder on this computer, whichever account runs it, held by
// the operating system: it ends with the process that holds it, even after a
// crash, so it never goes stale, and nothing is put in the folder for it (a
// synced folder carries nothing of it to another computer). On Linux it is a
// lock on the folder itself, which nothing done in the folder can remove or
// replace; on Windows a mutex in the computer's global namespace, named after
// the folder's identity, which nothing done to the folder touches.
class FolderLock {
public:
    enum class State {
        Held,          // this object holds the lock
        HeldElsewhere, // another open handle (another copy) holds it
        Unavailable,   // no lock here: a folder this account may not write (Linux),
                       // or a mutex that cannot be made (Windows)
    };

    // Tries once, without waiting. name: the mutex's name on Windows, the
    // folder's identity hashed; unused elsewhere.
    FolderLock(std::filesystem::path folder, std::string_view name);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return _state; }

    // Where the copy that holds a folder's lock can be reached, when it runs
    // as this account: the Unix sockets its process has bound, as the kernel
    // lists the locks and sockets (Linux). Empty when nobody holds it, or
    // elsewhere. The caller still trusts only what lies in a private folder.
    static std::vector<std::string> holder_sockets(const std::filesystem::path& folder);

    // Lets go; safe to call more than once.
    void release();

private:
    std::filesystem::path _folder;
    State _state = State::Unavailable;
#ifdef _WIN32
    void* _mutex = nullptr;
#else
    int _dir_fd = -1; // the folder, locked
#endif
};

} // namespace tovalo
