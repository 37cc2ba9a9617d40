/*
 * Exercises AccountLock on a real lock file inside a fresh temporary folder. Each test builds
 * AccountLock objects on one path, then checks state(), the note and what is left on disk. The
 * tests cover one holder at a time, the file going away when the holder lets go, a note that only
 * the holder may write but anyone may read, a lock that ends with its process, and refusal of a
 * link, FIFO or directory at the name. The last test records the calls through CallLog to pin the
 * order flock, unlink, close.
 */
#include "app/account_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/call_log.h"

namespace fs = std::filesystem;
using tovalo::AccountLock;
using State = AccountLock::State;

namespace {

class AccountLockFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // The random number keeps separate runs from sharing one folder.
        dir = fs::temp_directory_path() / ("tovalo-account-lock-" + std::to_string(random()));
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all);
        file = dir / "tovalo-0123.lock";
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps TearDown from throwing when the removal fails.
        fs::remove_all(dir, ignored);
    }
    fs::path dir, file;
};

} // namespace

TEST_F(AccountLockFile, OneHolderAtATimeAndNothingLeftBehind)
{
    auto first = std::make_unique<AccountLock>(file);
    ASSERT_EQ(first->state(), State::Held);
    EXPECT_TRUE(fs::is_regular_file(file));
    // A second AccountLock on the same path in the same process is refused as well, and the
    // temporary object is destroyed at the end of the statement.
    EXPECT_EQ(AccountLock(file).state(), State::HeldElsewhere);
    EXPECT_EQ(first->state(), State::Held) << "a failed attempt must not disturb the holder";
    // Destroying the holder must leave the folder empty: the lock file is removed, not just
    // unlocked.
    first.reset();
    EXPECT_TRUE(fs::is_empty(dir)) << "letting go removes the file";
    EXPECT_EQ(AccountLock(file).state(), State::Held);
}

TEST_F(AccountLockFile, TheHolderLeavesANoteForTheOthers)
{
    AccountLock holder(file);
    ASSERT_EQ(holder.state(), State::Held);
    EXPECT_TRUE(holder.write_note("/run/user/1000/tovalo-abc"));
    EXPECT_TRUE(holder.write_note("short")) << "a shorter note replaces a longer one whole";
    EXPECT_EQ(AccountLock::read_note(file), "short");
    // A 5000-character note is refused, so the note's limit lies below that length; the earlier
    // "short" note must survive the refusal.
    EXPECT_FALSE(holder.write_note(std::string(5000, 'x')));

    AccountLock other(file);
    EXPECT_FALSE(other.write_note("mine")) << "only the holder writes";
    EXPECT_EQ(AccountLock::read_note(file), "short");
    // A missing file gives nullopt, which is distinct from an empty note.
    EXPECT_EQ(AccountLock::read_note(dir / "missing.lock"), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Only the owner may read or write the lock file (mode 0600 after masking with 0777).
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AccountLockFile, EndsWithItsProcessAndAFileLeftByACrashIsTakenOver)
{
    const pid_t child = fork();
    if (child == 0) {
        AccountLock lock(file);
        // _exit skips destructors, so the file stays on disk just as a crash would leave it.
        _exit(lock.state() == State::Held && lock.write_note("/gone") ? 0 : 1); // no clean-up
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The file is still there, yet the next line takes the lock: the kernel dropped the child's
    // flock when the child exited.
    ASSERT_TRUE(fs::exists(file));
    AccountLock lock(file);
    EXPECT_EQ(lock.state(), State::Held);
    EXPECT_TRUE(lock.write_note("/here"));
    EXPECT_EQ(AccountLock::read_note(file), "/here");
}

TEST_F(AccountLockFile, WhatIsNoFileOfOursIsNeitherFollowedNorTaken)
{
    const fs::path elsewhere = dir / "elsewhere";
    // The link points at a name that does not exist, so opening through it with creation would
    // make a file at elsewhere.
    fs::create_symlink(elsewhere, file);
    EXPECT_EQ(AccountLock(file).state(), State::Unavailable);
    EXPECT_FALSE(fs::exists(elsewhere)) << "nothing was created through the link";
    EXPECT_TRUE(fs::is_symlink(file)) << "nor was the link removed";
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // Simply returning is part of the check, since an ordinary open of a FIFO can wait for a
    // writer.
    EXPECT_EQ(AccountLock(file).state(), State::Unavailable); // returns: never opened for waiting
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(AccountLock(file).state(), State::Unavailable);
    EXPECT_TRUE(fs::is_directory(file));
}

// The holder removes its file while it still holds it, and closes it after: a
// taker that opened the old file meanwhile gets its lock only once it is no
// file at the name any more, and tries again with the one there.
TEST_F(AccountLockFile, TheFileGoesWhileHeldAndATakerHoldsOnlyTheFileAtTheName)
{
    // While log is alive, log.calls() yields the calls made as strings such as "flock <path>
    // lock".
    tovalo::testing::CallLog log;
    {
        AccountLock holder(file);
        ASSERT_EQ(holder.state(), State::Held);
    }
    std::vector<std::string> order;
    for (const std::string& call : log.calls()) {
        if (call.starts_with("flock " + file.string()) ||
            call.starts_with("close " + file.string()) || call == "unlink " + file.string())
            order.push_back(call);
    }
    // The file is unlinked while still locked and closed last, so the close reports the path with
    // " (deleted)".
    EXPECT_EQ(order, (std::vector<std::string>{"flock " + file.string() + " lock",
                                               "unlink " + file.string(),
                                               "close " + file.string() + " (deleted)"}));

    // A file removed under a holder (by a clean-up) is no longer at the name:
    // letting go removes nothing of the next holder's.
    auto holder = std::make_unique<AccountLock>(file);
    ASSERT_EQ(holder->state(), State::Held);
    fs::remove(file);
    AccountLock next(file);
    ASSERT_EQ(next.state(), State::Held);
    ASSERT_TRUE(next.write_note("/next"));
    // The first holder goes only after next holds a new file at the same name; the note "/next"
    // surviving shows the old holder removed nothing of it.
    holder.reset();
    EXPECT_EQ(AccountLock::read_note(file), "/next");
}
