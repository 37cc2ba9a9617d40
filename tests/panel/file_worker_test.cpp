// The file thread: started by the first job (the look for sync clients' copies
// once the plans are read, or a save), not with the window, whose map it would
// delay; the plans read at the start and saved later all the same.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "panel/file_worker.h"
#include "panel/plan_model.h"
#include "plans/plan_file.h"
#include "plans/plan_store.h"

namespace fs = std::filesystem;

namespace {

// The process's threads, as the system counts them.
long threads()
{
    long count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

std::string read_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool wait_for(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(FileThread, StartsWithTheFirstJobNotWithTheModel)
{
    if (!fs::exists("/proc/self/task"))
        GTEST_SKIP() << "no /proc to count the threads in";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path file = fs::path(dir.path().toStdString()) / "plans.json";
    std::ofstream(file, std::ios::binary) << tovalo::serialize_plans({{"读好的计划", false}});

    const long before = threads();
    tovalo::PlanModel model(std::make_unique<tovalo::PlanStore>(file));
    EXPECT_EQ(threads(), before) << "made with the window";
    // Read on the window's thread, right after the first paint; then the
    // folder is looked through for copies on the file thread.
    model.load();
    ASSERT_EQ(model.plans().size(), 1u);
    ASSERT_TRUE(wait_for([&] { return !model.file_work_pending(); }));
    EXPECT_LE(threads(), before + 1);

    model.add(QStringLiteral("新的计划"));
    ASSERT_TRUE(wait_for([&] { return !model.file_work_pending(); }));
    EXPECT_EQ(threads(), before + 1);
    const tovalo::ParseResult saved = tovalo::parse_plans(read_text(file));
    ASSERT_EQ(saved.plans.size(), 2u);
    EXPECT_EQ(saved.plans[1].text, "新的计划");

    // One thread for every later job.
    model.set_done(0, true);
    ASSERT_TRUE(wait_for([&] { return !model.file_work_pending(); }));
    EXPECT_EQ(threads(), before + 1);
    EXPECT_TRUE(tovalo::parse_plans(read_text(file)).plans[0].done);
}

TEST(FileThread, RunsEachJobOffTheWindowsThreadAndReportsBackOnIt)
{
    tovalo::FileWorker worker;
    std::thread::id ran_on;
    std::thread::id reported_on;
    for (int round = 0; round < 2; ++round) {
        bool reported = false;
        worker.run([&] { ran_on = std::this_thread::get_id(); },
                   [&] {
                       reported_on = std::this_thread::get_id();
                       reported = true;
                   });
        ASSERT_TRUE(worker.busy());
        ASSERT_TRUE(wait_for([&] { return reported; }));
        EXPECT_FALSE(worker.busy());
        EXPECT_NE(ran_on, std::this_thread::get_id());
        EXPECT_EQ(reported_on, std::this_thread::get_id());
    }
}

} // namespace
