// Other accounts that may write the program's folder (a 1777 folder, or one open
// to everyone), and the rules around them: nothing they put there runs, locks
// out the lock or is written through; new files honour the umask; a second
// start always finds the running copy; a hand-edited file loses nothing unseen.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tovalo::e2e::Box;
using tovalo::e2e::COLLAPSED;
using tovalo::e2e::EXPANDED;
using tovalo::e2e::read_file;
using tovalo::e2e::Rgb;
using tovalo::e2e::Snapshot;
using tovalo::e2e::wait_until;
using tovalo::e2e::XSession;

namespace {

constexpr uid_t A = 65534; // the user
constexpr uid_t B = 65533; // another account on the same machine

void write_file(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

void own(const fs::path& path, uid_t account)
{
    ASSERT_EQ(::lchown(path.c_str(), account, account), 0) << path;
}

class Neighbours : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run the program as two accounts";
        session = std::make_unique<XSession>(800, 600, false);
        ASSERT_TRUE(session->ok()) << "no X server";
        // Others may pass through the session's folder to theirs.
        fs::permissions(session->temp_dir(),
                        fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
        for (const uid_t account : {A, B}) {
            const fs::path runtime = session->temp_dir() / ("runtime-" + std::to_string(account));
            fs::create_directories(runtime);
            own(runtime, account);
            fs::permissions(runtime, fs::perms::owner_all);
        }
    }

    // The environment of an account's own session.
    std::vector<std::string> env_of(uid_t account) const
    {
        return {"HOME=/nonexistent",
                "XDG_RUNTIME_DIR=" +
                    (session->temp_dir() / ("runtime-" + std::to_string(account))).string()};
    }

    // The program in a folder of these permissions, owned by this account.
    fs::path install(fs::perms permissions, uid_t owner)
    {
        const fs::path installed = session->install_program();
        folder = session->temp_dir() / "shared";
        fs::rename(installed, folder);
        fs::permissions(folder, permissions);
        own(folder, owner);
        return folder;
    }

    void start_as(uid_t account, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> env = env_of(account);
        env.insert(env.end(), extra.begin(), extra.end());
        ASSERT_TRUE(session->move_pointer(100, 300));
        session->start_program_with(folder / "tovalo", env, account);
        ASSERT_TRUE(session->wait_geometry(COLLAPSED, 15s)) << session->program_log();
    }

    void expand()
    {
        ASSERT_TRUE(session->glide_pointer(772, 114));
        ASSERT_TRUE(session->wait_geometry(EXPANDED, 3s));
        std::this_thread::sleep_for(100ms);
    }

    // Types a plan into the field of the panel that is out, and Return.
    void add_plan(const std::string& text)
    {
        std::optional<Snapshot> s;
        ASSERT_TRUE(wait_until([&] { return (s = session->snapshot()).has_value(); }, 2s));
        const Box add = s->find(Rgb{0x1a, 0x73, 0xe8});
        ASSERT_FALSE(add.empty());
        ASSERT_TRUE(session->click(EXPANDED.x + add.left - 80, EXPANDED.y + add.cy()));
        ASSERT_TRUE(session->type(text));
        ASSERT_TRUE(session->key("Return"));
    }

    bool wait_file(const fs::path& path, const std::string& content)
    {
        return wait_until([&] { return read_file(path) == content; }, 3s);
    }

    std::unique_ptr<XSession> session;
    fs::path folder;
};

std::string one_plan(const std::string& text)
{
    return "[\n  {\n    \"text\": \"" + text + "\",\n    \"done\": false\n  }\n]";
}

} // namespace

TEST_F(Neighbours, AQtConfOrAPluginPutBesideTheProgramNeverRuns)
{
    install(fs::perms::all | fs::perms::sticky_bit, 0);
    // Another account's plugin folder, a qt.conf that points Qt at it, and the
    // same plugin where Qt used to look beside the program.
    // The plugin offers an input method the user's environment names (as
    // QT_IM_MODULE=fcitx does where no such plugin is installed).
    const fs::path theirs = session->temp_dir() / "their-plugins";
    fs::create_directories(theirs / "platforminputcontexts");
    // Qt's own plugins too, so that the program still starts there.
    for (const auto& entry : fs::directory_iterator(QT_PLUGINS)) {
        if (entry.path().filename() != "platforminputcontexts")
            fs::create_directory_symlink(entry.path(), theirs / entry.path().filename());
    }
    fs::copy_file(MARKER_PLUGIN, theirs / "platforminputcontexts" / "libmarker.so");
    for (const fs::path& p :
         {theirs, theirs / "platforminputcontexts", theirs / "platforminputcontexts/libmarker.so"})
        own(p, B);
    // Each case puts its own files there: one left over from another case
    // would hide what this one tries.
    struct Case {
        const char* name;
        std::function<void()> put;
    };
    const Case cases[] = {
        {"a qt.conf naming their plugin folder",
         [&] {
             write_file(folder / "qt.conf", "[Paths]\nPlugins=" + theirs.string() + "\n");
             own(folder / "qt.conf", B);
         }},
        {"their plugin in the program's folder",
         [&] {
             fs::create_directories(folder / "platforminputcontexts");
             fs::copy_file(MARKER_PLUGIN, folder / "platforminputcontexts" / "libmarker.so");
             own(folder / "platforminputcontexts", B);
             own(folder / "platforminputcontexts/libmarker.so", B);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.put();
        const fs::path marker = folder / "their-code-ran";
        fs::remove(marker);
        start_as(A, {"TOVALO_TEST_MARKER=" + marker.string(), "QT_IM_MODULE=tovalo-test-im"});
        expand();
        add_plan("buy milk"); // the field has asked for its input method
        EXPECT_TRUE(wait_file(folder / "plans.json", one_plan("buy milk")));
        EXPECT_FALSE(fs::exists(marker)) << "another account's plugin ran as the user";
        session->stop_program();
        fs::remove(folder / "plans.json");
        fs::remove(folder / "qt.conf");
        fs::remove_all(folder / "platforminputcontexts");
    }
}

TEST_F(Neighbours, ALockFileRemovedWhileRunningLetsNoSecondCopyIn)
{
    install(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec,
            A);
    start_as(A);
    EXPECT_FALSE(fs::exists(folder / "plans.json.lock")) << "nothing of the lock in the folder";
    // The lock file in the account's runtime directory, removed as a clean-up would.
    const fs::path runtime = session->temp_dir() / ("runtime-" + std::to_string(A));
    int removed = 0;
    for (const auto& entry : fs::directory_iterator(runtime)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("tovalo-") && name.ends_with(".lock"))
            removed += fs::remove(entry.path());
    }
    ASSERT_EQ(removed, 1);
    // A second start finds the running copy all the same and brings it out.
    EXPECT_EQ(session->run_to_exit(folder / "tovalo", 10s, env_of(A), A), 0);
    EXPECT_TRUE(session->wait_geometry(EXPANDED, 3s));
    EXPECT_EQ(session->visible_windows(), 1);
}

TEST_F(Neighbours, AnotherAccountsEntryAtTheLocksNameLetsNoSecondCopyIn)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
    };
    const Case cases[] = {
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
        {"a link", [&](const fs::path& p) { fs::create_symlink(session->temp_dir() / "x", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(session->temp_dir() / "shared");
        install(fs::perms::all | fs::perms::sticky_bit, 0);
        c.plant(folder / "plans.json.lock");
        own(folder / "plans.json.lock", B);
        // The other account runs a copy of its own there; the user's start
        // cannot reach it and says so, and never runs beside it.
        session->start_program_with(folder / "tovalo", env_of(B), B);
        ASSERT_TRUE(session->wait_geometry(COLLAPSED, 15s)) << session->program_log();
        EXPECT_EQ(session->run_to_exit(folder / "tovalo", 15s, env_of(A), A), 1);
        EXPECT_EQ(session->visible_windows(), 1);
        session->stop_program();
    }
}

TEST_F(Neighbours, AnotherAccountsLinkAsThePlanFileIsSetAsideAndNeverWrittenThrough)
{
    install(fs::perms::all, B); // everyone may add, remove and rename there
    const fs::path private_notes = session->temp_dir() / "runtime-65534" / "notes.txt";
    write_file(private_notes, "the user's private notes");
    own(private_notes, A);
    const fs::path nowhere = session->temp_dir() / "runtime-65534" / "made-through-a-link";
    for (const fs::path& target : {private_notes, nowhere}) {
        SCOPED_TRACE(target.filename().string());
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with("plans.json"))
                fs::remove(entry.path());
        }
        fs::create_symlink(target, folder / "plans.json");
        own(folder / "plans.json", B);
        start_as(A);
        expand();
        add_plan("buy milk");
        EXPECT_TRUE(wait_file(folder / "plans.json", one_plan("buy milk")));
        EXPECT_FALSE(fs::is_symlink(folder / "plans.json"));
        EXPECT_EQ(read_file(private_notes), "the user's private notes");
        EXPECT_FALSE(fs::exists(nowhere));
        int set_aside = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            set_aside += entry.path().filename().string().starts_with("plans.json.unreadable-") &&
                         fs::is_symlink(entry.symlink_status());
        EXPECT_EQ(set_aside, 1);
        session->stop_program();
    }
}

TEST_F(Neighbours, NewFilesHonourTheUmask)
{
    install(fs::perms::owner_all, A);
    const mode_t old = ::umask(077); // the program inherits it
    start_as(A);
    ::umask(old);
    expand();
    add_plan("buy milk");
    ASSERT_TRUE(wait_file(folder / "plans.json", one_plan("buy milk")));
    struct stat plans {};
    ASSERT_EQ(::stat((folder / "plans.json").c_str(), &plans), 0);
    EXPECT_EQ(plans.st_mode & 0777, 0600u);
}

TEST_F(Neighbours, ASecondStartFindsTheRunningCopyWhateverTheRuntimeDirectory)
{
    const fs::path squatted = "/tmp/runtime-nobody";
    if (fs::exists(squatted))
        GTEST_SKIP() << squatted << " exists already";
    const fs::path long_runtime = session->temp_dir() / ("runtime-" + std::string(110, 'x'));
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::function<void()> set_up;
    };
    const Case cases[] = {
        {"no XDG_RUNTIME_DIR, /tmp/runtime-<user> made first by another account",
         {"XDG_RUNTIME_DIR="},
         [&] {
             fs::create_directory(squatted);
             fs::permissions(squatted, fs::perms::all);
             own(squatted, B);
         }},
        {"an XDG_RUNTIME_DIR too long for a socket",
         {"XDG_RUNTIME_DIR=" + long_runtime.string()},
         [&] {
             fs::create_directory(long_runtime);
             own(long_runtime, A);
             fs::permissions(long_runtime, fs::perms::owner_all);
         }},
    };
    install(fs::perms::owner_all, A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set_up();
        start_as(A, c.env);
        std::vector<std::string> env = env_of(A);
        env.insert(env.end(), c.env.begin(), c.env.end());
        EXPECT_EQ(session->run_to_exit(folder / "tovalo", 10s, env, A), 0);
        EXPECT_TRUE(session->wait_geometry(EXPANDED, 3s)) << "the running copy did not come out";
        session->stop_program();
        std::error_code ignored;
        fs::remove_all(squatted, ignored);
    }
}

TEST_F(Neighbours, AHandEditedFileKeepsWhatTheRulesSkipInACopy)
{
    install(fs::perms::owner_all, A);
    const std::string hand_edited =
        R"([{"text":"call mum"}, "a bare string", 42, {"done":true,"note":"no text"}])";
    write_file(folder / "plans.json", hand_edited);
    own(folder / "plans.json", A);
    start_as(A);
    expand();
    add_plan("buy milk");
    ASSERT_TRUE(wait_file(folder / "plans.json",
                          "[\n  {\n    \"text\": \"call mum\",\n    \"done\": false\n  },\n"
                          "  {\n    \"text\": \"buy milk\",\n    \"done\": false\n  }\n]"));
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("plans.json.skipped-"))
            copies.push_back(entry.path());
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_file(copies[0]), hand_edited);
}

TEST_F(Neighbours, ACopyStartedWhileItsFolderWasReadOnlyIsFoundOnceTheFolderIsWritable)
{
    // Root's folder, read-only for the user: no lock can be taken beside the plans.
    install(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec,
            0);
    start_as(A);
    // The folder becomes the user's to write: a later start could take the lock
    // there, yet finds the copy that runs.
    own(folder, A);
    EXPECT_EQ(session->run_to_exit(folder / "tovalo", 10s, env_of(A), A), 0)
        << session->program_log();
    EXPECT_TRUE(session->wait_geometry(EXPANDED, 3s)) << "the running copy did not come out";
    EXPECT_EQ(session->visible_windows(), 1);
}
