#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QLockFile>
#include <QString>

class QLocalServer;

namespace tovalo {

// One running copy per application directory: two copies writing the same
// plans.json would lose each other's changes. The first copy holds a lock and
// listens; a later one asks it to show itself and then ends.
class SingleInstance {
public:
    explicit SingleInstance(const std::filesystem::path& app_dir);
    ~SingleInstance();

    // True for the copy that runs; false for one that must end.
    bool primary() const { return _primary; }
    // From a copy that must end: asks the running one to show itself.
    bool notify_running() const;
    // In the running copy: called whenever another copy was started.
    void on_activate(std::function<void()> handler);

    // The names derived from the directory, the same for every copy started from it.
    static QString key(const std::filesystem::path& app_dir);

private:
    QString _key;
    std::unique_ptr<QLockFile> _lock;
    std::unique_ptr<QLocalServer> _server;
    std::function<void()> _handler;
    bool _primary = false;
};

} // namespace tovalo
