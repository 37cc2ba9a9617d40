// The Windows program, unpacked from the ZIP a Windows user gets, run under Wine
// in Xvfb and driven as on Linux. `make test` runs it with TOVALO_WINDOWS_ZIP
// (the archive) and TOVALO_WINEPREFIX (a Wine prefix made already); without
// them, as under plain ctest, it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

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

constexpr const char* WINE = "/usr/lib/wine/wine64";

class WindowsProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* zip = std::getenv("TOVALO_WINDOWS_ZIP");
        const char* prefix = std::getenv("TOVALO_WINEPREFIX");
        if (!zip || !prefix)
            GTEST_SKIP() << "no Windows build to run (make test builds one with Qt for MinGW)";
        session = std::make_unique<XSession>(800, 600, false);
        ASSERT_TRUE(session->ok()) << "no X server";
        // Unpacked into a fresh folder, as a user would.
        // A folder with a Chinese name: GetModuleFileNameW and every path after it.
        const fs::path unpacked = session->temp_dir() / "下载的程序";
        fs::create_directories(unpacked);
        ASSERT_TRUE(session->run(
            {"sh", "-c", "cd \"$0\" && cmake -E tar xf \"$1\"", unpacked.string(), zip}));
        folder = unpacked / "tovalo";
        ASSERT_TRUE(fs::exists(folder / "tovalo.exe"));
        // Wine's settings stay out of the user's home; no Wayland for Wine.
        env = {"WINEPREFIX=" + std::string(prefix), "WINEDEBUG=-all", "WAYLAND_DISPLAY="};
    }

    void TearDown() override
    {
        if (session) {
            session->stop_program();
            session->run_command_to_exit({"/usr/lib/wine/wineserver", "-k"}, 10s, env);
        }
    }

    std::vector<std::string> program() const { return {WINE, (folder / "tovalo.exe").string()}; }

    // What Windows keeps of the window's layered style and colour key.
    std::string layered_state()
    {
        const char* probe = std::getenv("TOVALO_LAYERED_PROBE");
        if (!probe)
            return "no probe";
        const fs::path out = session->temp_dir() / "probe.txt";
        fs::remove(out);
        session->run_command_to_exit(
            {"sh", "-c", "exec \"$1\" \"$2\" > \"$0\"", out.string(), WINE, probe}, 60s, env);
        return read_file(out);
    }

    void start()
    {
        ASSERT_TRUE(session->move_pointer(100, 300));
        session->start_command(program(), env);
        // Wine starts slowly on a busy machine.
        ASSERT_TRUE(session->wait_geometry(COLLAPSED, 60s)) << "never showed collapsed";
    }

    // Onto the tab as a hand goes, then a click into the input field.
    void expand_into_field()
    {
        ASSERT_TRUE(session->glide_pointer(772, 114));
        ASSERT_TRUE(session->wait_geometry(EXPANDED, 5s));
        std::this_thread::sleep_for(300ms);
        std::optional<Snapshot> shot;
        ASSERT_TRUE(wait_until([&] { return (shot = session->snapshot()).has_value(); }, 2s));
        const Box add = shot->find(Rgb{0x1a, 0x73, 0xe8});
        ASSERT_FALSE(add.empty()) << "no add button on the panel";
        ASSERT_TRUE(session->click(EXPANDED.x + add.left - 80, EXPANDED.y + add.cy()));
    }

    // The tab's pixels: the crayfish, with the desktop (Xvfb's black) around it,
    // never the magenta key colour.
    void expect_see_through_tab()
    {
        int crayfish = 0, background = 0, key = 0;
        EXPECT_TRUE(wait_until(
            [&] {
                const auto tab = session->screen(744, 70, 56, 88);
                if (!tab)
                    return false;
                crayfish = background = key = 0;
                for (const Rgb& p : tab->pixels) {
                    key += p == Rgb{255, 0, 255} ? 1 : 0;
                    crayfish += p == Rgb{0xe4, 0x57, 0x2e} ? 1 : 0;
                    background += p == Rgb{0, 0, 0} ? 1 : 0;
                }
                return crayfish > 100 && key == 0;
            },
            5s))
            << crayfish << " crayfish pixels, " << key << " of the key colour";
        EXPECT_GT(background, 56 * 88 / 3);
    }

    std::unique_ptr<XSession> session;
    fs::path folder;
    std::vector<std::string> env;
};

} // namespace

TEST_F(WindowsProgram, RunsFromItsArchiveSeeThroughSlidesSavesAndComesOutOnASecondStart)
{
    start();
    expect_see_through_tab();
    const std::string keyed = "layered=1 key=ff00ff colorkey=1\r\n"; // a console line
    EXPECT_EQ(layered_state(), keyed) << "after the first paint";

    expand_into_field();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(session->type("buy milk"));
    ASSERT_TRUE(session->key("Return"));
    // Beside the program, with Windows' line endings.
    EXPECT_TRUE(wait_until(
        [&] {
            return read_file(folder / "plans.json") ==
                   "[\r\n  {\r\n    \"text\": \"buy milk\",\r\n    \"done\": false\r\n  }\r\n]";
        },
        5s))
        << read_file(folder / "plans.json");

    ASSERT_TRUE(session->key("Escape"));
    ASSERT_TRUE(session->wait_geometry(COLLAPSED, 5s));
    expect_see_through_tab(); // the key colour held through the slides
    EXPECT_EQ(layered_state(), keyed) << "after a slide out and back";

    // A second start, as from a shortcut key, brings the running copy out.
    ASSERT_TRUE(session->glide_pointer(100, 300));
    EXPECT_EQ(session->run_command_to_exit(program(), 60s, env), 0);
    EXPECT_TRUE(session->wait_geometry(EXPANDED, 5s));
    EXPECT_EQ(session->visible_windows(), 1);
}

TEST_F(WindowsProgram, AnotherWritersPlansAndAFileHeldOpenByAScannerLoseNothing)
{
    const fs::path file = folder / "plans.json";
    const auto crlf = [](const std::vector<std::string>& texts) {
        std::string out = "[";
        for (std::size_t i = 0; i < texts.size(); ++i)
            out += std::string(i ? "," : "") + "\r\n  {\r\n    \"text\": \"" + texts[i] +
                   "\",\r\n    \"done\": false\r\n  }";
        return out + (texts.empty() ? "]" : "\r\n]");
    };
    std::ofstream(file, std::ios::binary) << crlf({"a"});
    start();
    // Another program saves the file in place while the note runs.
    std::this_thread::sleep_for(500ms);
    std::ofstream(file, std::ios::binary) << crlf({"a", "theirs"});
    expand_into_field();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(session->type("mine"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until(
        [&] {
            return read_file(file) == crlf({"a", "theirs", "mine"});
        },
        5s))
        << read_file(file);

    // A scanner holds the file, without delete sharing, for three seconds: the
    // save waits and is tried again, by itself, until it goes through.
    const char* holder = std::getenv("TOVALO_FILE_HOLDER");
    if (!holder)
        return;
    std::vector<std::string> command = env;
    command.insert(command.end(), {WINE, holder, "Z:" + file.string(), "3000"});
    session->start_another("/usr/bin/env", command);
    const fs::path held = folder / "plans.json.held";
    ASSERT_TRUE(wait_until([&] { return fs::exists(held); }, 30s)) << "the holder never held it";
    ASSERT_TRUE(session->type("later"));
    ASSERT_TRUE(session->key("Return"));
    // Saved once the holder lets go, by the program's own tries.
    EXPECT_TRUE(wait_until(
        [&] {
            return read_file(file) == crlf({"a", "theirs", "mine", "later"});
        },
        15s))
        << read_file(file);
    EXPECT_FALSE(fs::exists(held));
}

namespace {

// A .reg file as `reg export` writes it (UTF-16LE), in UTF-8.
std::string reg_file_text(const fs::path& file)
{
    const std::string bytes = read_file(file);
    std::string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) { // past the byte-order mark
        const unsigned c =
            static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xc0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            text += static_cast<char>(0xe0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            text += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return text;
}

} // namespace

TEST_F(WindowsProgram, TheMenuOnTheTabPutsTheProgramInTheRunKeyAndTakesItOut)
{
    start();
    const fs::path exported = session->temp_dir() / "run.reg";
    const auto run_key = [&] {
        fs::remove(exported);
        session->run_command_to_exit({WINE, "reg", "export",
                                      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                      "Z:" + exported.string(), "/y"},
                                     60s, env);
        return reg_file_text(exported);
    };
    // This program's line: its value named for the folder, the quoted path of
    // tovalo.exe in the folder with the Chinese name, as .reg files escape it.
    const std::string line =
        "=\"\\\"Z:" +
        std::regex_replace((folder / "tovalo.exe").string(), std::regex("/"), "\\\\") + "\\\"\"";
    const auto has_value = [&](const std::string& key) {
        return key.find("\"tovalo-") != std::string::npos && key.find(line) != std::string::npos;
    };
    EXPECT_FALSE(has_value(run_key()));

    // A right-click on the crayfish beside the open panel, then the menu's first item.
    const auto open_menu_and_choose_first = [&] {
        if (!session->glide_pointer(772, 114) || !session->wait_geometry(EXPANDED, 5s) ||
            !session->glide_pointer(445, 305))
            return false;
        if (!session->xdotool({"click", "3"}))
            return false;
        std::optional<tovalo::e2e::WindowGeometry> menu;
        wait_until([&] { return (menu = session->menu_geometry()).has_value(); }, 10s);
        return menu && session->click(menu->x + 30, menu->y + 11);
    };
    ASSERT_TRUE(open_menu_and_choose_first());
    std::string key;
    EXPECT_TRUE(wait_until([&] { return has_value(key = run_key()); }, 30s)) << line << "\n" << key;
    ASSERT_TRUE(session->glide_pointer(600, 400));
    ASSERT_TRUE(open_menu_and_choose_first());
    EXPECT_TRUE(wait_until([&] { return !has_value(key = run_key()); }, 30s)) << key;
}
