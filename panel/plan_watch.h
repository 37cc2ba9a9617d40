#pragma once

#include <filesystem>

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace tovalo {

// Notices another program writing the plan file: an editor saving in place, a
// sync client renaming a new version over it, or deleting it and writing it
// again. It watches the file and its folder, since a rename replaces the file
// the watch was on, and reports once the writes have settled. Nothing wakes
// while nothing changes.
class PlanWatch final : public QObject {
    Q_OBJECT

public:
    // Quiet this long after the last write before settled() comes.
    static constexpr int SETTLE_MS = 250;

    PlanWatch(const std::filesystem::path& data_file, QObject* parent = nullptr);

signals:
    void settled();

private:
    void noticed();

    QString _file;
    QFileSystemWatcher _watcher;
    QTimer _settle;
};

} // namespace tovalo
