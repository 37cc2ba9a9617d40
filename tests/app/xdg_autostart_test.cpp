/*
 * Tests XdgAutostart against a private config tree per test, with program paths holding spaces,
 * percent signs, quotes and non-ASCII text. set_enabled writes or removes .desktop entries in the
 * autostart folder and enabled() reads them back. An entry counts by the program its Exec line
 * starts, not by its file name, so an entry left by a moved folder or written by hand counts only
 * for its own path. Other tests cover a folder that cannot be made, reported as a failure, and how
 * the account's folder follows XDG_CONFIG_HOME.
 */
#include "app/xdg_autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <stdlib.h>
#include <unistd.h>

#include "app/login_entry.h"

namespace fs = std::filesystem;
using tovalo::XdgAutostart;

namespace {

// A private config folder, and program folders in it whose paths a desktop
// entry must quote.
class XdgAutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs and separate tests out of each other's
        // folders.
        root = fs::temp_directory_path() /
               ("tovalo-autostart-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run under the same name left behind.
        fs::remove_all(root);
        fs::create_directories(root);
        // The autostart folder itself is not created: one test expects it absent and another puts
        // a file in its place.
        folder = root / "config" / "autostart";
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path program(const char* name) const
    {
        // Read as char8_t so the path takes the name as UTF-8 whatever the narrow encoding is.
        return root / fs::path(std::u8string(reinterpret_cast<const char8_t*>(name))) / "tovalo";
    }
    XdgAutostart autostart_of(const fs::path& exe) const
    {
        return XdgAutostart(folder, exe, exe.parent_path() / "assets" / "mascot_crayfish_72.png");
    }
    static std::string read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Called only once the folder exists, as directory_iterator throws on a missing one.
    std::size_t entries() const
    {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(folder))
            n += e.path().extension() == ".desktop";
        return n;
    }

    fs::path root;
    fs::path folder;
};

} // namespace

TEST_F(XdgAutostartTest, OnWritesOneEntryForThisFolderAndOffRemovesIt)
{
    const fs::path exe = program("我的 计划 100% \"引号\"");
    XdgAutostart autostart = autostart_of(exe);
    EXPECT_FALSE(autostart.enabled()); // no folder yet

    ASSERT_FALSE(autostart.set_enabled(true));
    EXPECT_TRUE(autostart.enabled());
    const std::string text = read(autostart.entry_file());
    const std::u8string exe_text = exe.u8string();
    // Parsing the written entry back must give the exact UTF-8 path, so the quoting survives the
    // round trip.
    EXPECT_EQ(tovalo::login_entry::started_program(text),
              std::string(exe_text.begin(), exe_text.end()));
    EXPECT_EQ(autostart.entry_file().filename(),
              tovalo::login_entry::name_for(exe.parent_path()) + ".desktop");
    // A second on overwrites the same file rather than adding one.
    ASSERT_FALSE(autostart.set_enabled(true)); // again: still one entry
    EXPECT_EQ(entries(), 1u);

    ASSERT_FALSE(autostart.set_enabled(false));
    EXPECT_FALSE(autostart.enabled());
    EXPECT_EQ(entries(), 0u);
}

TEST_F(XdgAutostartTest, AMovedOrCopiedFoldersEntryIsNotOnForTheNewPlace)
{
    XdgAutostart before = autostart_of(program("notes"));
    ASSERT_FALSE(before.set_enabled(true));

    // The folder moved (or was copied): the old entry still names the old path.
    XdgAutostart after = autostart_of(program("notes moved"));
    // The old entry names the old path, so it does not count for the new place.
    EXPECT_FALSE(after.enabled());
    ASSERT_FALSE(after.set_enabled(true));
    EXPECT_TRUE(after.enabled());
    EXPECT_EQ(entries(), 2u);

    // Off removes only this folder's entry; the copy's stays on.
    ASSERT_FALSE(after.set_enabled(false));
    EXPECT_FALSE(after.enabled());
    EXPECT_TRUE(before.enabled());
    EXPECT_EQ(entries(), 1u);
}

TEST_F(XdgAutostartTest, AnyEntryThatStartsThisExecutableCountsAndGoesWhenOff)
{
    const fs::path exe = program("notes");
    fs::create_directories(folder);
    // As the menu entry script writes it, and one switched off in a session's settings.
    std::ofstream(folder / "tovalo.desktop")
        << "[Desktop Entry]\nType=Application\nExec=\"" << exe.string() << "\"\n";
    // An entry for another program must survive off.
    std::ofstream(folder / "other.desktop") << "[Desktop Entry]\nExec=/usr/bin/xterm\n";
    XdgAutostart autostart = autostart_of(exe);
    // Written by hand under another file name, this entry still counts because its Exec starts
    // this executable.
    EXPECT_TRUE(autostart.enabled());
    ASSERT_FALSE(autostart.set_enabled(false));
    EXPECT_FALSE(fs::exists(folder / "tovalo.desktop"));
    EXPECT_TRUE(fs::exists(folder / "other.desktop"));

    // Hidden=true marks the entry off even though its Exec matches.
    std::ofstream(autostart.entry_file())
        << "[Desktop Entry]\nExec=\"" << exe.string() << "\"\nHidden=true\n";
    EXPECT_FALSE(autostart.enabled());
    ASSERT_FALSE(autostart.set_enabled(true)); // written again, on
    EXPECT_TRUE(autostart.enabled());
}

TEST_F(XdgAutostartTest, AFolderThatCannotBeWrittenIsReported)
{
    // A file where the folder should be: nothing can be made in it, even by root.
    fs::create_directories(folder.parent_path());
    // A regular file at the folder's path makes creating the folder fail.
    std::ofstream(folder) << "not a folder";
    XdgAutostart autostart = autostart_of(program("notes"));
    const auto failure = autostart.set_enabled(true);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->code, 0);
    // The failure carries the error code and the path that could not be made.
    EXPECT_EQ(failure->place, folder.string());
    EXPECT_FALSE(autostart.enabled());
}

TEST(XdgAutostart, TheAccountsFolderFollowsXdgConfigHome)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The null pointer, not an empty string, records that the variable was unset.
    const std::string saved = config ? config : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(XdgAutostart::account_folder(), fs::path("/tmp/cfg/autostart"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
    ::setenv("HOME", "/home/u", 1);
    // A relative XDG_CONFIG_HOME falls back to HOME/.config/autostart.
    EXPECT_EQ(XdgAutostart::account_folder(), fs::path("/home/u/.config/autostart"));
    config ? ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}
