#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QString>

namespace tovalo {

class FolderLock;
class LocalChannel;

// One running copy per plan file: two copies writing the same plans.json would
// lose each other's changes. The first copy holds a lock beside the plan file,
// whoever started it and whatever its environment says, and listens on a socket
// in its account's private runtime directory; a later copy asks it to show
// itself and ends.
class SingleInstance {
public:
    explicit SingleInstance(const std::filesystem::path& data_file);
    ~SingleInstance();

    // True for the copy that runs; false for one that must end. Known from the
    // lock alone, before the program connects to the display.
    bool primary() const { return _primary; }
    // In the copy that runs, once the application exists: waits for later
    // copies. False when another copy of the same plan file answered there
    // already (and was asked to come out): this one must end.
    bool listen();
    // From a copy that must end: asks the running one to show itself. False when
    // it could not be reached.
    bool notify_running() const;
    // In the running copy: called whenever another copy was started.
    void on_activate(std::function<void()> handler);

    // The lock's file beside the plan file.
    static std::filesystem::path lock_file(const std::filesystem::path& data_file);

private:
    // Removes the socket and the lock; also run at exit when the program ends
    // without returning from main (the X server went away).
    void release_files();

    QString _socket_name;
    std::filesystem::path _socket_file; // where this copy listens (Unix)
    std::filesystem::path _private_dir; // made for the socket when the runtime directory fails
    std::unique_ptr<FolderLock> _lock;  // beside the plan file
    std::unique_ptr<FolderLock> _account_lock; // in the account's runtime directory
    std::unique_ptr<LocalChannel> _channel;
    std::function<void()> _handler;
    bool _primary = false;
};

} // namespace tovalo
