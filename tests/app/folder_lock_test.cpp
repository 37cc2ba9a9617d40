#include "app/folder_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/call_log.h"
#include "support/ordinary_account.h"
#endif

namespace fs = std::filesystem;
using tovalo::FolderLock;
using State = FolderLock::State;

namespace {

class Lock : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        dir = fs::temp_directory_path() / ("tovalo-lock-" + std::to_string(random()));
        fs::create_directories(dir);
        file = dir / "plans.json.lock";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }
    fs::path dir, file;
};

} // namespace

TEST_F(Lock, OneHolderAtATimeAndTheNextAfterItLetsGo)
{
    auto first = std::make_unique<FolderLock>(file);
    ASSERT_EQ(first->state(), State::Held);
    EXPECT_TRUE(fs::exists(file));
    {
        FolderLock second(file);
        EXPECT_EQ(second.state(), State::HeldElsewhere);
    }
    EXPECT_EQ(first->state(), State::Held) << "a failed attempt must not disturb the holder";

    first.reset();
    EXPECT_FALSE(fs::exists(file)) << "letting go removes the file";
    FolderLock third(file);
    EXPECT_EQ(third.state(), State::Held);
}

TEST_F(Lock, TheHolderLeavesANoteForTheOthers)
{
    FolderLock holder(file);
    ASSERT_EQ(holder.state(), State::Held);
    EXPECT_TRUE(holder.write_note("/run/user/1000/tovalo-abc"));
    EXPECT_TRUE(holder.write_note("short")) << "a shorter note replaces a longer one whole";
    EXPECT_EQ(FolderLock::read_note(file), "short");
    EXPECT_FALSE(holder.write_note(std::string(5000, 'x')));

    FolderLock other(file);
    EXPECT_FALSE(other.write_note("mine")) << "only the holder writes";
    EXPECT_EQ(FolderLock::read_note(file), "short");
    EXPECT_EQ(FolderLock::read_note(dir / "missing.lock"), std::nullopt);
}

TEST_F(Lock, AFileLeftBehindByACrashIsTakenOver)
{
    std::ofstream(file) << "/run/user/1000/gone";
    FolderLock lock(file);
    EXPECT_EQ(lock.state(), State::Held);
}

TEST_F(Lock, WhatIsNoFileOfOursIsNeitherFollowedNorTaken)
{
    fs::create_directory(file);
    {
        FolderLock lock(file);
#ifdef _WIN32
        EXPECT_EQ(lock.state(), State::Unavailable);
#else
        // The folder is the lock: a directory at the note's name only takes the note.
        EXPECT_EQ(lock.state(), State::Held);
        EXPECT_FALSE(lock.write_note("mine"));
#endif
    }
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(FolderLock(dir / "no such folder" / "plans.json.lock").state(), State::Unavailable);
}

TEST_F(Lock, NothingDoneToTheFileWhileHeldLetsASecondHolderIn)
{
    FolderLock holder(file);
    ASSERT_EQ(holder.state(), State::Held);
    ASSERT_TRUE(holder.write_note("/run/user/1000/tovalo-abc"));
    // Removed (Windows refuses while it is held), then something else put there.
    std::error_code ignored;
    fs::remove(file, ignored);
    EXPECT_EQ(FolderLock(file).state(), State::HeldElsewhere);
#ifndef _WIN32
    fs::create_directory(file);
    EXPECT_EQ(FolderLock(file).state(), State::HeldElsewhere);
    fs::remove(file);
    fs::create_symlink(dir / "elsewhere", file);
    EXPECT_EQ(FolderLock(file).state(), State::HeldElsewhere);
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(FolderLock(file).state(), State::HeldElsewhere);
    fs::remove(file);
#endif
    EXPECT_EQ(holder.state(), State::Held);
}

#ifndef _WIN32
TEST_F(Lock, ALinkInItsPlaceIsNotFollowed)
{
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_symlink(elsewhere, file);
    {
        FolderLock lock(file);
        EXPECT_EQ(lock.state(), State::Held); // the folder is locked all the same
        EXPECT_FALSE(lock.write_note("mine"));
    }
    EXPECT_FALSE(fs::exists(elsewhere)) << "nothing was created through the link";
    EXPECT_TRUE(fs::is_symlink(file)) << "nor was the link removed";
    ASSERT_EQ(::mkfifo((dir / "fifo.lock").c_str(), 0600), 0);
    FolderLock fifo(dir / "fifo.lock"); // returns: a FIFO is never opened for waiting
    EXPECT_EQ(fifo.state(), State::Held);
    EXPECT_FALSE(fifo.write_note("mine"));
}

TEST_F(Lock, EndsWithItsProcessEvenWhenItDiesWithoutLettingGo)
{
    const pid_t child = fork();
    if (child == 0) {
        FolderLock lock(file);
        _exit(lock.state() == State::Held ? 0 : 1); // no destructor, no clean-up
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(FolderLock(file).state(), State::Held);
}

TEST_F(Lock, TheNoteHonoursTheUmask)
{
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const mode_t old = ::umask(mask);
        FolderLock lock(file);
        ::umask(old);
        ASSERT_EQ(lock.state(), State::Held);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
    }
}

using tovalo::testing::as_ordinary_account;

TEST_F(Lock, AFolderThatMayNotBeWrittenHasNoLock)
{
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    EXPECT_TRUE(
        as_ordinary_account([&] { return FolderLock(file).state() == State::Unavailable; }));
}

TEST_F(Lock, AnotherAccountSharingTheFolderMeetsTheSameLock)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs two accounts";
    fs::permissions(dir, fs::perms::all);
    auto holder = std::make_unique<FolderLock>(file);
    ASSERT_EQ(holder->state(), State::Held);
    EXPECT_TRUE(as_ordinary_account([&] {
        FolderLock other(file);
        return other.state() == State::HeldElsewhere && !other.write_note("mine");
    }));
    holder.reset();
    std::ofstream(file) << "left by a crash"; // a file of root's, 0644
    EXPECT_TRUE(as_ordinary_account([&] { return FolderLock(file).state() == State::Held; }));

    // A private note (umask 077) keeps no other account out of the lock.
    const mode_t old = ::umask(077);
    fs::remove(file);
    holder = std::make_unique<FolderLock>(file);
    ::umask(old);
    ASSERT_EQ(holder->state(), State::Held);
    EXPECT_TRUE(
        as_ordinary_account([&] { return FolderLock(file).state() == State::HeldElsewhere; }));
}
#endif

#ifndef _WIN32
TEST_F(Lock, LettingGoRemovesOnlyItsOwnNoteAndOnlyWhileStillHolding)
{
    // Whoever holds the folder next writes a note of their own at the same name:
    // removing a note after letting go, or one that is not the holder's own,
    // would take that one.
    {
        FolderLock holder(file);
        ASSERT_EQ(holder.state(), State::Held);
        fs::remove(file);
        std::ofstream(file) << "/run/user/1001/tovalo-theirs";
    }
    EXPECT_EQ(FolderLock::read_note(file), "/run/user/1001/tovalo-theirs");

    fs::remove(file);
    tovalo::testing::CallLog log;
    {
        FolderLock holder(file);
        ASSERT_EQ(holder.state(), State::Held);
    }
    // The folder's lock, from its taking to its end, and the note's removal.
    const std::string folder = fs::canonical(dir).string();
    std::vector<std::string> order;
    for (const std::string& call : log.calls()) {
        if (call.starts_with("flock " + folder) || call == "close " + folder ||
            call == "unlink " + file.string())
            order.push_back(call);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"flock " + folder + " lock",
                                               "unlink " + file.string(), "close " + folder}));
}
#endif
