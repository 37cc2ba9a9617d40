/*
 * Exercises FolderLock, which locks a folder for one holder without creating anything inside it.
 * The fixture makes a fresh temporary folder and a matching unique lock name for each test, and
 * elsewhere() tries the same lock on another thread. The tests check one holder at a time, that
 * release() may be called twice, an empty listing, indifference to other writers' files, and, on
 * Windows, a lock per name. On other systems they check a lock per folder, an end with the
 * process, the holder's sockets found through holder_sockets, unwritable folders, a second account
 * and the flock/close call order.
 */
#include "app/folder_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
        // The same random number goes into the folder and the lock name, so concurrent runs meet
        // neither each other's folder nor each other's lock.
        const std::string unique = std::to_string(random());
        dir = fs::temp_directory_path() / ("tovalo-lock-" + unique);
        name = "tovalo-lock-test-" + unique;
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Permissions are given back before the removal, because one test takes away the owner's
        // write permission.
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }
    // What another copy finds: on another thread, as a mutex is its thread's.
    State elsewhere(const fs::path& folder, const std::string& other_name) const
    {
        State found = State::Unavailable;
        // The FolderLock is built and destroyed inside the thread, so it has let go again before
        // join() returns.
        std::thread([&] { found = FolderLock(folder, other_name).state(); }).join();
        return found;
    }
    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }
    fs::path dir;
    std::string name;
};

} // namespace

TEST_F(Lock, OneHolderAtATimeAndTheNextAfterItLetsGo)
{
    auto first = std::make_unique<FolderLock>(dir, name);
    ASSERT_EQ(first->state(), State::Held);
    EXPECT_EQ(elsewhere(dir, name), State::HeldElsewhere);
    // The same process, and even the same thread, is refused while first holds the lock.
    EXPECT_EQ(FolderLock(dir, name).state(), State::HeldElsewhere) << "nor twice in one process";
    EXPECT_EQ(first->state(), State::Held) << "a failed attempt must not disturb the holder";

    first->release();
    first->release(); // twice is once
    // After release() another thread gets the lock, even though the first object still exists.
    EXPECT_EQ(elsewhere(dir, name), State::Held);
    first.reset();
    EXPECT_EQ(FolderLock(dir, name).state(), State::Held);
}

TEST_F(Lock, PutsNothingInTheFolder)
{
    std::ofstream(dir / "plans.json") << "[]";
    {
        FolderLock lock(dir, name);
        ASSERT_EQ(lock.state(), State::Held);
        // While the lock is held, the folder lists only the file that was there before: the lock
        // adds no entry of its own.
        EXPECT_EQ(listing(), std::set<std::string>{"plans.json"});
    }
    EXPECT_EQ(listing(), std::set<std::string>{"plans.json"});
}

TEST_F(Lock, NothingDoneInTheFolderWhileHeldLetsASecondHolderIn)
{
    FolderLock holder(dir, name);
    ASSERT_EQ(holder.state(), State::Held);
    // Whatever another writer of the folder puts or takes away there.
    std::ofstream(dir / "plans.json.lock") << "someone else's";
    fs::create_directory(dir / "plans.json.lock.d");
    EXPECT_EQ(elsewhere(dir, name), State::HeldElsewhere);
    fs::remove(dir / "plans.json.lock");
    fs::remove(dir / "plans.json.lock.d");
    EXPECT_EQ(elsewhere(dir, name), State::HeldElsewhere);
    EXPECT_EQ(holder.state(), State::Held);
}

#ifdef _WIN32
TEST_F(Lock, EachNameIsALockOfItsOwn)
{
    FolderLock first(dir, name);
    ASSERT_EQ(first.state(), State::Held);
    // On Windows a different name is a different lock in the same folder.
    EXPECT_EQ(elsewhere(dir, name + "-other"), State::Held);
}
#else
TEST_F(Lock, EachFolderIsALockOfItsOwn)
{
    fs::create_directory(dir / "other");
    FolderLock first(dir, name);
    ASSERT_EQ(first.state(), State::Held);
    // Elsewhere the folder is what is locked: the same name on another folder is free, and a
    // folder that does not exist gives Unavailable.
    EXPECT_EQ(FolderLock(dir / "other", name).state(), State::Held);
    EXPECT_EQ(FolderLock(dir / "no such folder", name).state(), State::Unavailable);
}

TEST_F(Lock, EndsWithItsProcessEvenWhenItDiesWithoutLettingGo)
{
    const pid_t child = fork();
    if (child == 0) {
        FolderLock lock(dir, name);
        // _exit skips the destructor, so only the end of the process can free the lock.
        _exit(lock.state() == State::Held ? 0 : 1); // no destructor, no clean-up
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(FolderLock(dir, name).state(), State::Held);
}

TEST_F(Lock, TheHoldersSocketsAreFoundThroughTheLock)
{
    EXPECT_EQ(FolderLock::holder_sockets(dir), std::vector<std::string>{}) << "nobody holds it";
    const std::string socket_path = (dir / "socket").string();
    // ready carries one byte from the child (1 if it holds the lock and listens, 0 otherwise);
    // done keeps the child alive until the parent has checked.
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = fork();
    if (child == 0) {
        FolderLock lock(dir, name);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zero-initialised, so copying without a terminator still leaves the path
        // terminated.
        socket_path.copy(address.sun_path, socket_path.size());
        const bool bound = lock.state() == State::Held &&
                           ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                           ::listen(fd, 1) == 0;
        const char byte = bound ? 1 : 0;
        [[maybe_unused]] ssize_t ignored = ::write(ready[1], &byte, 1);
        char wait = 0;
        ignored = ::read(done[0], &wait, 1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1);
    EXPECT_EQ(FolderLock::holder_sockets(dir), std::vector<std::string>{socket_path});
    // A path that is not the locked folder has no holder, so its list is empty.
    EXPECT_EQ(FolderLock::holder_sockets(dir / "socket"), std::vector<std::string>{})
        << "only the folder's holder";
    ASSERT_EQ(::write(done[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Once the child has exited nobody holds the folder, and holder_sockets finds nothing.
    EXPECT_EQ(FolderLock::holder_sockets(dir), std::vector<std::string>{});
    for (const int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
}

using tovalo::testing::as_ordinary_account;

TEST_F(Lock, AFolderThatMayNotBeWrittenHasNoLock)
{
    // The folder is left readable and enterable but not writable; the check runs through
    // as_ordinary_account, whose boolean result is asserted.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    EXPECT_TRUE(
        as_ordinary_account([&] { return FolderLock(dir, name).state() == State::Unavailable; }));
}

TEST_F(Lock, AnotherAccountSharingTheFolderMeetsTheSameLock)
{
    // Acting as a second account needs root, so without it the test is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs two accounts";
    // Everyone may use the folder, so the other account can reach the same lock.
    fs::permissions(dir, fs::perms::all);
    auto holder = std::make_unique<FolderLock>(dir, name);
    ASSERT_EQ(holder->state(), State::Held);
    EXPECT_TRUE(as_ordinary_account([&] {
        // The other account meets the lock as HeldElsewhere but is given none of the holder's
        // sockets.
        return FolderLock(dir, name).state() == State::HeldElsewhere &&
               FolderLock::holder_sockets(dir).empty();
    }));
    holder.reset();
    EXPECT_TRUE(as_ordinary_account([&] { return FolderLock(dir, name).state() == State::Held; }));
}

TEST_F(Lock, TheFolderIsLockedFromItsTakingToItsEnd)
{
    tovalo::testing::CallLog log;
    {
        FolderLock holder(dir, name);
        ASSERT_EQ(holder.state(), State::Held);
    }
    // The logged calls name the folder by its canonical path, so the filter uses that spelling.
    const std::string folder = fs::canonical(dir).string();
    std::vector<std::string> order;
    for (const std::string& call : log.calls()) {
        if (call.starts_with("flock " + folder) || call == "close " + folder)
            order.push_back(call);
    }
    // The folder is locked once at the start and closed at the end, with no other flock or close
    // on it in between.
    EXPECT_EQ(order, (std::vector<std::string>{"flock " + folder + " lock", "close " + folder}));
}
#endif
