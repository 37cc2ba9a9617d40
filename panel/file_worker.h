#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QObject>

namespace tovalo {

// The thread the plan file's reads and saves run on, one job at a time, so that
// a slow or hung folder (a share whose server stopped, a stick that went away)
// never freezes the window. A job's result comes back on the window's thread.
// The thread starts with the first job.
class FileWorker final : public QObject {
    Q_OBJECT

public:
    using Job = std::function<void()>;

    explicit FileWorker(QObject* parent = nullptr);
    // Waits for nothing: a job that still hangs is left to the end of the process.
    ~FileWorker() override;

    bool busy() const { return _busy; }
    // Runs job on the file thread, then done here once it has ended. Only
    // while not busy.
    void run(Job job, std::function<void()> done);
    // Waits up to timeout for the running job, then calls its done at once.
    // False when it still runs.
    bool finish(std::chrono::milliseconds timeout);

private:
    struct Shared;
    // False when the system gives no thread.
    bool start_thread();
    // Under the mutex: the job has ended, done is delivered on the window's thread.
    static void end_job(Shared& shared);
    void deliver();

    std::shared_ptr<Shared> _shared;
    std::function<void()> _done;
    bool _busy = false;
    bool _started = false;
};

} // namespace tovalo
