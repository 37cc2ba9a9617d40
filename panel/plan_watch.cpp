/*
 * Watches both the plan file and its folder, and restarts a single-shot timer on every change
 * either one reports, so settled() fires once, SETTLE_MS after the last write of a burst.
 */
#include "panel/plan_watch.h"

namespace tovalo {

namespace {
QString native(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.generic_u16string());
}
} // namespace

PlanWatch::PlanWatch(const std::filesystem::path& data_file, QObject* parent)
    : QObject(parent), _file(native(data_file))
{
    const std::filesystem::path folder = data_file.parent_path();
    // A bare file name has an empty parent path, so the current folder is watched in its place.
    _watcher.addPath(native(folder.empty() ? std::filesystem::path(".") : folder));
    _watcher.addPath(_file);
    _settle.setSingleShot(true);
    _settle.setInterval(SETTLE_MS);
    connect(&_settle, &QTimer::timeout, this, &PlanWatch::settled);
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, &PlanWatch::noticed);
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, &PlanWatch::noticed);
}

void PlanWatch::noticed()
{
    // A file renamed over the old one, or written anew, is watched from now on.
    if (!_watcher.files().contains(_file))
        _watcher.addPath(_file);
    _settle.start();
}

} // namespace tovalo
