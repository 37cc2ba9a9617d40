// Start at login, driven as a hand does it: the note's menu on the tab ticks
// 开机时自动启动, the entry it writes starts the program as a desktop session
// does (`gio launch`), and unticking removes it. The program folder's name is
// one of the awkward ones people give, which the entry must quote.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "app/login_entry.h"
#include "x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tovalo::e2e::COLLAPSED;
using tovalo::e2e::EXPANDED;
using tovalo::e2e::read_file;
using tovalo::e2e::wait_until;
using tovalo::e2e::WindowGeometry;
using tovalo::e2e::XSession;

namespace {

// The crayfish in the tab strip of the open window, beside the panel.
constexpr int STRIP_CRAYFISH_X = 445;
constexpr int STRIP_CRAYFISH_Y = 305;
// Half the height of a menu item (Fusion, the program's 9-point font).
constexpr int ITEM_HALF = 11;

// Processes running this very executable, found by what /proc says they run.
std::vector<pid_t> processes_of(const fs::path& exe)
{
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) == exe)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

class LoginStartE2e : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        x = std::make_unique<XSession>(800, 600, false);
        ASSERT_TRUE(x->ok());
        folder = x->temp_dir() / "notes" / fs::path(reinterpret_cast<const char8_t*>(GetParam()));
        fs::create_directories(folder);
        fs::copy_file(TOVALO_BINARY, folder / "tovalo");
        fs::copy(TOVALO_ASSETS, folder / "assets", fs::copy_options::recursive);
        exe = folder / "tovalo";
        config = x->temp_dir() / "config";
        env = {"XDG_CONFIG_HOME=" + config.string()};
        entry = config / "autostart" / (tovalo::login_entry::name_for(folder) + ".desktop");
    }
    void TearDown() override
    {
        // A copy started by the entry is no child of this test: ended by its id.
        for (const pid_t pid : processes_of(exe))
            ::kill(pid, SIGKILL);
        x.reset();
    }

    // Right-click on the crayfish beside the open panel; the menu's geometry.
    std::optional<WindowGeometry> open_menu()
    {
        if (!x->glide_pointer(772, 114) || !x->wait_geometry(EXPANDED, 5s) ||
            !x->glide_pointer(STRIP_CRAYFISH_X, STRIP_CRAYFISH_Y) || !x->xdotool({"click", "3"}))
            return std::nullopt;
        std::optional<WindowGeometry> menu;
        wait_until([&] { return (menu = x->menu_geometry()).has_value(); }, 5s);
        return menu;
    }
    bool choose_first(const WindowGeometry& menu)
    {
        return x->click(menu.x + 30, menu.y + ITEM_HALF);
    }
    bool choose_last(const WindowGeometry& menu)
    {
        return x->click(menu.x + 30, menu.y + menu.height - ITEM_HALF);
    }

    std::unique_ptr<XSession> x;
    fs::path folder, exe, config, entry;
    std::vector<std::string> env;
};

} // namespace

TEST_P(LoginStartE2e, TickedInTheMenuTheEntryStartsTheNoteAndUntickedItIsGone)
{
    ASSERT_TRUE(x->move_pointer(100, 300));
    x->start_program_with(exe, env);
    ASSERT_TRUE(x->wait_geometry(COLLAPSED, 20s));

    auto menu = open_menu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(x->geometry() == EXPANDED) << "the menu keeps the panel out";
    ASSERT_TRUE(choose_first(*menu)); // 开机时自动启动
    ASSERT_TRUE(wait_until([&] { return fs::exists(entry); }, 5s));
    const std::string text = read_file(entry);
    EXPECT_TRUE(tovalo::login_entry::starts(text, exe.string())) << text;
    EXPECT_EQ(x->run_command_to_exit({"desktop-file-validate", entry.string()}, 20s), 0);

    // 退出 ends the program as × does: status 0, its lock gone.
    menu = open_menu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(choose_last(*menu));
    EXPECT_EQ(x->wait_program_exit(10s), 0);
    EXPECT_EQ(x->visible_windows(), 0);

    // As a desktop session starts it at login.
    ASSERT_TRUE(x->move_pointer(100, 300));
    EXPECT_EQ(x->run_command_to_exit({"gio", "launch", entry.string()}, 20s, env), 0)
        << read_file(x->temp_dir() / "gio.log") << text;
    ASSERT_TRUE(x->wait_geometry(COLLAPSED, 20s)) << "the note appears";
    ASSERT_EQ(processes_of(exe).size(), 1u);

    // Unticked in that copy's menu: the entry is gone.
    menu = open_menu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(choose_first(*menu));
    EXPECT_TRUE(wait_until([&] { return !fs::exists(entry); }, 5s));
    for (const pid_t pid : processes_of(exe))
        ::kill(pid, SIGTERM);
    EXPECT_TRUE(wait_until([&] { return processes_of(exe).empty(); }, 10s));
}

// A space, Chinese, each quote, '$', '%', '\\', a backtick, the shell's
// separators and patterns, a leading '-', and '=' with '%', which env alone
// would take for a variable.
INSTANTIATE_TEST_SUITE_P(Folders, LoginStartE2e,
                         ::testing::Values("我的 便签 100%", "a b", "中文", "q\"q", "s'q", "d$x",
                                           "p%c", "b\\s", "b`t", ";&|", "#~*?[]", "-lead",
                                           "eq=a%b"));
