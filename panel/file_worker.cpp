#include "panel/file_worker.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tovalo {

// What the thread and the window's side both touch, under the mutex. The thread
// keeps it alive by itself: a hung job may outlive the FileWorker.
struct FileWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    FileWorker* owner = nullptr; // gone once the FileWorker is
    Job job;
    bool job_waiting = false;
    bool job_ended = false;
    bool stop = false;
};

FileWorker::FileWorker(QObject* parent) : QObject(parent), _shared(std::make_shared<Shared>())
{
    _shared->owner = this;
}

bool FileWorker::start_thread()
{
    // With the first job, not with the window: the plan file is first read after
    // the window's first paint, and a thread started before it delays the map.
    try {
        std::thread([shared = _shared] {
            std::unique_lock lock(shared->mutex);
            for (;;) {
                shared->wake.wait(lock, [&] { return shared->stop || shared->job_waiting; });
                if (shared->stop)
                    return;
                Job job = std::move(shared->job);
                shared->job_waiting = false;
                lock.unlock();
                job();
                lock.lock();
                end_job(*shared);
            }
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    _started = true;
    return true;
}

void FileWorker::end_job(Shared& shared)
{
    shared.job_ended = true;
    shared.wake.notify_all();
    if (shared.owner)
        QMetaObject::invokeMethod(shared.owner, &FileWorker::deliver, Qt::QueuedConnection);
}

FileWorker::~FileWorker()
{
    std::lock_guard lock(_shared->mutex);
    _shared->owner = nullptr;
    _shared->stop = true;
    _shared->wake.notify_all();
}

void FileWorker::run(Job job, std::function<void()> done)
{
    if (_busy)
        return;
    _busy = true;
    _done = std::move(done);
    if (!_started && !start_thread()) {
        // No thread to be had (the system has run out of them): the job runs
        // here, late rather than never, and the next one tries again.
        job();
        std::lock_guard lock(_shared->mutex);
        end_job(*_shared);
        return;
    }
    std::lock_guard lock(_shared->mutex);
    _shared->job = std::move(job);
    _shared->job_waiting = true;
    _shared->job_ended = false;
    _shared->wake.notify_all();
}

bool FileWorker::finish(std::chrono::milliseconds timeout)
{
    if (!_busy)
        return true;
    {
        std::unique_lock lock(_shared->mutex);
        if (!_shared->wake.wait_for(lock, timeout, [&] { return _shared->job_ended; }))
            return false;
    }
    deliver();
    return true;
}

void FileWorker::deliver()
{
    {
        std::lock_guard lock(_shared->mutex);
        if (!_busy || !_shared->job_ended)
            return; // delivered already, by finish()
        _shared->job_ended = false;
    }
    _busy = false;
    if (auto done = std::exchange(_done, nullptr))
        done();
}

} // namespace tovalo
