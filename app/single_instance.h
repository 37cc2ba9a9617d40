#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#ifndef _WIN32
#include "app/account_lock.h"
#endif

namespace tovalo {

class FolderLock;
class LocalChannel;

// One running copy per plan file: two copies writing the same plans.json would
// lose each other's changes. The first copy holds a lock on the folder, whoever
// started it and whatever its environment says, and listens on a socket in its
// account's private runtime directory; a later copy asks it to show itself and
// ends. Nothing of it lies in the plan file's folder, which may be synced.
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
    // it could not be reached; primary() then says whether this copy took the
    // place of one that ended meanwhile, and runs after all.
    bool notify_running();
    // In the running copy: called whenever another copy was started.
    void on_activate(std::function<void()> handler);

private:
    // Removes the socket and the lock; also run at exit when the program ends
    // without returning from main (the X server went away).
    void release_files();
    // Takes the locks; true, and primary(), when no other copy holds them.
    bool take();
    // Where the copy holding the locks may listen, the likeliest first.
    QStringList holder_sockets() const;
    bool account_lock_held() const;
    void release_account_lock();

    std::filesystem::path _folder; // the plan file's
    QString _name;                 // for the locks: the plan file's identity, hashed
    QString _socket_name;
    std::filesystem::path _socket_file; // where this copy listens (Unix)
    std::filesystem::path _private_dir; // made for the socket when the runtime directory fails
    std::unique_ptr<FolderLock> _lock;  // the folder's, for every account
#ifndef _WIN32
    std::filesystem::path _account_file;        // the lock's in the runtime directory, if any
    std::unique_ptr<AccountLock> _account_lock; // in the account's runtime directory
#endif
    std::unique_ptr<LocalChannel> _channel;
    std::function<void()> _handler;
    bool _primary = false;
};

} // namespace tovalo
