// The Windows program, unpacked from the ZIP a Windows user gets, run under Wine
// in Xvfb and driven as on Linux. `make test` runs it with TOVALO_WINDOWS_ZIP
// (the archive) and TOVALO_WINEPREFIX (a Wine prefix made already); without
// them, as under plain ctest, it is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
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

    // Plans as Windows' own editors write them: CR LF, two-space indentation.
    static std::string crlf(const std::vector<std::string>& texts)
    {
        std::string out = "[";
        for (std::size_t i = 0; i < texts.size(); ++i)
            out += std::string(i ? "," : "") + "\r\n  {\r\n    \"text\": \"" + texts[i] +
                   "\",\r\n    \"done\": false\r\n  }";
        return out + (texts.empty() ? "]" : "\r\n]");
    }

    // Types a plan and Return, then waits for the file to hold these plans.
    bool add_and_wait(const std::string& text, const std::vector<std::string>& plans,
                      std::chrono::seconds deadline)
    {
        return session->type(text) && session->key("Return") &&
               wait_until([&] { return read_file(folder / "plans.json") == crlf(plans); },
                          deadline);
    }

    // The file holds these plans, a scanner holds the file (without delete
    // sharing) past the session's end, a plan is typed, and the user logs off:
    // Windows asks every program, then ends them. The holder's process.
    pid_t log_off_with_a_plan_unsaved(const std::vector<std::string>& plans,
                                      const std::string& text)
    {
        std::ofstream(folder / "plans.json", std::ios::binary) << crlf(plans);
        start();
        const pid_t holding = hold_plans(600000).value_or(0);
        expand_into_field();
        EXPECT_TRUE(session->type(text) && session->key("Return"));
        session->run_command_to_exit({WINE, "wineboot", "-e"}, 60s, env);
        EXPECT_TRUE(session->wait_program_exit(60s).has_value())
            << "still running after the session";
        return holding;
    }

    // The account's Run key, as `reg export` writes it.
    std::string run_key()
    {
        const fs::path exported = session->temp_dir() / "run.reg";
        fs::remove(exported);
        session->run_command_to_exit({WINE, "reg", "export",
                                      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                      "Z:" + exported.string(), "/y"},
                                     60s, env);
        return reg_file_text(exported);
    }
    // This program's value in it: named for the folder, the quoted path of
    // tovalo.exe in the folder with the Chinese name, as .reg files escape it.
    bool has_run_value(const std::string& key) const
    {
        const std::string line =
            "=\"\\\"Z:" +
            std::regex_replace((folder / "tovalo.exe").string(), std::regex("/"), "\\\\") +
            "\\\"\"";
        return key.find("\"tovalo-") != std::string::npos && key.find(line) != std::string::npos;
    }
    // A right-click on the crayfish beside the open panel, then the menu's
    // first item, 开机时自动启动.
    bool open_menu_and_choose_first()
    {
        if (!session->glide_pointer(772, 114) || !session->wait_geometry(EXPANDED, 5s) ||
            !session->glide_pointer(445, 305))
            return false;
        if (!session->xdotool({"click", "3"}))
            return false;
        std::optional<tovalo::e2e::WindowGeometry> menu;
        wait_until([&] { return (menu = session->menu_geometry()).has_value(); }, 10s);
        return menu && session->click(menu->x + 30, menu->y + 11);
    }

    // A path as Windows programs are given it (Wine's drive Z: is the root).
    static std::string windows_path(const fs::path& path) { return "Z:" + path.string(); }

    // Another process holds the plan file without delete sharing for this long,
    // as a virus scanner or an indexer does: its process, once it holds it.
    // None where make test built no holder.
    // Alone: nobody may even read it meanwhile.
    std::optional<pid_t> hold_plans(int ms, bool alone = false)
    {
        const char* holder = std::getenv("TOVALO_FILE_HOLDER");
        if (!holder)
            return std::nullopt;
        std::vector<std::string> command = env;
        command.insert(command.end(),
                       {WINE, holder, windows_path(folder / "plans.json"), std::to_string(ms)});
        if (alone)
            command.push_back("alone");
        const pid_t holding = session->start_another("/usr/bin/env", command);
        EXPECT_TRUE(wait_until([&] { return fs::exists(folder / "plans.json.held"); }, 30s))
            << "the holder never held it";
        return holding;
    }

    // --- In a Wine virtual desktop ------------------------------------------------
    // There Wine decides which window is active and gets the keys, as Windows
    // does (in a plain X server the keys go to whatever lies under the pointer).
    // The desktop fills the X screen, so that its coordinates are the screen's.
    std::vector<std::string> in_desktop(const std::vector<std::string>& command) const
    {
        std::vector<std::string> argv = env;
        argv.insert(argv.end(), {WINE, "explorer", "/desktop=tovalo,800x600"});
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    }

    // The recorder's window at 20,300 beside the note, the window the user
    // works in; false when it did not come up.
    bool start_recorder()
    {
        const char* recorder = std::getenv("TOVALO_KEYBOARD_RECORDER");
        if (!recorder)
            return false;
        state_file = session->temp_dir() / "desktop.txt";
        session->start_another("/usr/bin/env",
                               in_desktop({windows_path(recorder), windows_path(state_file)}));
        return wait_until([&] { return state("foreground") == "Recorder"; }, 60s);
    }

    // One line of what the recorder sees: foreground, tovalo or typed.
    std::string state(const std::string& name) const
    {
        std::istringstream lines(read_file(state_file));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(name + "="))
                return line.substr(name.size() + 1);
        return {};
    }

    static std::string placed(const tovalo::e2e::WindowGeometry& g)
    {
        return std::to_string(g.x) + " " + std::to_string(g.y) + " " + std::to_string(g.width) +
               " " + std::to_string(g.height) + " 1";
    }

    bool wait_note(const tovalo::e2e::WindowGeometry& g, std::chrono::milliseconds deadline)
    {
        return wait_until([&] { return state("tovalo") == placed(g); }, deadline);
    }

    void start_in_desktop()
    {
        session->start_another("/usr/bin/env", in_desktop({windows_path(folder / "tovalo.exe")}));
        ASSERT_TRUE(wait_note(COLLAPSED, 60s)) << "never showed collapsed: " << state("tovalo");
    }

    // Whether a process of the note runs: Wine names each by its Windows path.
    static bool note_running() { return program_running("tovalo.exe"); }
    // Whether a process of this Windows program (its file name, lower case) runs
    // in this test's Wine prefix: another test run beside this one may run the
    // same program in a prefix of its own.
    static bool program_running(const std::string& name)
    {
        const std::string ours = "WINEPREFIX=" + std::string(std::getenv("TOVALO_WINEPREFIX"));
        for (const auto& entry : fs::directory_iterator("/proc")) {
            // A process that ends while it is read fails the read (ESRCH), which
            // the stream reports by an exception: that one runs no longer.
            std::string program, environment;
            try {
                program = read_file(entry.path() / "cmdline");
                environment = read_file(entry.path() / "environ");
            } catch (const std::exception&) {
                continue;
            }
            std::istringstream variables(environment);
            bool in_prefix = false;
            for (std::string variable; std::getline(variables, variable, '\0');)
                in_prefix = in_prefix || variable == ours;
            if (!in_prefix)
                continue;
            program = program.substr(0, program.find('\0'));
            std::transform(program.begin(), program.end(), program.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (program.ends_with(name))
                return true;
        }
        return false;
    }

    // Where this colour shows in that part of the screen, relative to it, once
    // it is painted there; empty if it never is.
    Box colour_on_screen(Rgb colour, const tovalo::e2e::WindowGeometry& area)
    {
        Box found;
        wait_until(
            [&] {
                const auto shot = session->screen(area.x, area.y, area.width, area.height);
                if (shot)
                    found = shot->find(colour);
                return !found.empty();
            },
            5s);
        return found;
    }

    // Onto the tab, then a click into the field, seen on the screen.
    void expand_into_field_in_desktop()
    {
        ASSERT_TRUE(session->glide_pointer(772, 114));
        ASSERT_TRUE(wait_note(EXPANDED, 10s)) << state("tovalo");
        const Box add = colour_on_screen(Rgb{0x1a, 0x73, 0xe8}, EXPANDED);
        ASSERT_FALSE(add.empty()) << "no add button on the panel";
        ASSERT_TRUE(session->click(EXPANDED.x + add.left - 80, EXPANDED.y + add.cy()));
        ASSERT_TRUE(wait_until([&] { return state("foreground") == "Tovalo"; }, 5s))
            << state("foreground");
    }

    std::unique_ptr<XSession> session;
    fs::path folder;
    std::vector<std::string> env;
    fs::path state_file;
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
    if (!hold_plans(3000))
        return;
    ASSERT_TRUE(session->type("later"));
    ASSERT_TRUE(session->key("Return"));
    // Saved once the holder lets go, by the program's own tries.
    EXPECT_TRUE(wait_until(
        [&] {
            return read_file(file) == crlf({"a", "theirs", "mine", "later"});
        },
        15s))
        << read_file(file);
    EXPECT_FALSE(fs::exists(folder / "plans.json.held"));
}

TEST_F(WindowsProgram, TheMenuOnTheTabPutsTheProgramInTheRunKeyAndTakesItOut)
{
    start();
    EXPECT_FALSE(has_run_value(run_key()));
    ASSERT_TRUE(open_menu_and_choose_first());
    std::string key;
    EXPECT_TRUE(wait_until([&] { return has_run_value(key = run_key()); }, 30s)) << key;
    ASSERT_TRUE(session->glide_pointer(600, 400));
    ASSERT_TRUE(open_menu_and_choose_first());
    EXPECT_TRUE(wait_until([&] { return !has_run_value(key = run_key()); }, 30s)) << key;
}

TEST_F(WindowsProgram, StartAtLoginTickedThroughTheShortNameIsOneValueOfTheLongPath)
{
    const char* short_path = std::getenv("TOVALO_SHORT_PATH");
    if (!short_path)
        GTEST_SKIP() << "no short path program (make test builds one)";
    const fs::path spelled = session->temp_dir() / "short.txt";
    session->run_command_to_exit(
        {WINE, short_path, windows_path(folder / "tovalo.exe"), windows_path(spelled)}, 60s, env);
    const std::string short_exe = read_file(spelled);
    ASSERT_FALSE(short_exe.empty());
    ASSERT_EQ(short_exe.find("下载的程序"), std::string::npos) << "no 8.3 name: " << short_exe;

    // Ticked in a copy started through the short name, as an old shortcut does.
    ASSERT_TRUE(session->move_pointer(100, 300));
    session->start_command({WINE, short_exe}, env);
    ASSERT_TRUE(session->wait_geometry(COLLAPSED, 60s)) << "never showed collapsed";
    ASSERT_TRUE(open_menu_and_choose_first());
    std::string key;
    EXPECT_TRUE(wait_until([&] { return has_run_value(key = run_key()); }, 30s))
        << "not the long path: " << key;
    session->stop_program();
    ASSERT_TRUE(wait_until([&] { return !note_running(); }, 30s));

    // Started through the long path, the tick is its own: the menu's choice
    // now takes it out, and no value of this program is left by either name
    // (the Wine prefix may keep other folders' values, of earlier runs).
    start();
    ASSERT_TRUE(open_menu_and_choose_first());
    const std::string short_line = std::regex_replace(short_exe, std::regex("\\\\"), "\\\\");
    EXPECT_TRUE(wait_until(
        [&] {
            key = run_key();
            return !has_run_value(key) && key.find(short_line) == std::string::npos;
        },
        30s))
        << key;
}

TEST_F(WindowsProgram,
       EscGivesTheKeyboardBackToTheWindowThatHadItBeforeAClickIntoTheNoteAndAltF4Quits)
{
    if (!start_recorder())
        GTEST_SKIP() << "no keyboard recorder (make test builds one)";
    start_in_desktop();
    if (HasFatalFailure())
        return;
    // The user works in the window beside the note.
    ASSERT_TRUE(session->click(200, 420));
    ASSERT_TRUE(wait_until([&] { return state("foreground") == "Recorder"; }, 5s));
    ASSERT_TRUE(session->type("ab"));
    ASSERT_TRUE(wait_until([&] { return state("typed") == "ab"; }, 5s)) << state("typed");

    // A click activates the note before the press reaches it.
    expand_into_field_in_desktop();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(session->type("plan one"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(
        wait_until([&] { return read_file(folder / "plans.json") == crlf({"plan one"}); }, 5s))
        << read_file(folder / "plans.json");
    ASSERT_TRUE(session->key("Escape"));
    EXPECT_TRUE(wait_until([&] { return state("foreground") == "Recorder"; }, 5s))
        << "the keyboard stayed with " << state("foreground");
    EXPECT_TRUE(wait_note(COLLAPSED, 5s)) << state("tovalo");
    ASSERT_TRUE(session->type("cd"));
    EXPECT_TRUE(wait_until([&] { return state("typed") == "abcd"; }, 5s)) << state("typed");

    // So with a click on the crayfish of the panel that is out.
    ASSERT_TRUE(session->glide_pointer(772, 114));
    ASSERT_TRUE(wait_note(EXPANDED, 5s)) << state("tovalo");
    const Box crayfish = colour_on_screen(
        Rgb{0xe4, 0x57, 0x2e}, {EXPANDED.x, EXPANDED.y, COLLAPSED.width, EXPANDED.height});
    ASSERT_FALSE(crayfish.empty()) << "no crayfish on the panel";
    ASSERT_TRUE(session->click(EXPANDED.x + crayfish.cx(), EXPANDED.y + crayfish.cy()));
    ASSERT_TRUE(wait_until([&] { return state("foreground") == "Tovalo"; }, 5s))
        << state("foreground");
    ASSERT_TRUE(session->key("Escape"));
    EXPECT_TRUE(wait_until([&] { return state("foreground") == "Recorder"; }, 5s))
        << "the keyboard stayed with " << state("foreground");
    EXPECT_TRUE(wait_note(COLLAPSED, 5s)) << state("tovalo");
    ASSERT_TRUE(session->type("ef"));
    EXPECT_TRUE(wait_until([&] { return state("typed") == "abcdef"; }, 5s)) << state("typed");

    // The note no longer holds the keyboard: out on the pointer, back once it leaves.
    ASSERT_TRUE(session->glide_pointer(772, 114));
    EXPECT_TRUE(wait_note(EXPANDED, 5s)) << state("tovalo");
    ASSERT_TRUE(session->glide_pointer(200, 420));
    EXPECT_TRUE(wait_note(COLLAPSED, 5s)) << state("tovalo");

    // Alt+F4 closes it as x does: the program ends, its lock goes, and the next
    // start shows the tab again.
    expand_into_field_in_desktop();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(session->key("alt+F4"));
    EXPECT_TRUE(wait_until([&] { return !note_running(); }, 10s)) << state("tovalo");
    EXPECT_FALSE(fs::exists(folder / "plans.json.lock"));
    EXPECT_TRUE(wait_until([&] { return state("tovalo") == "none"; }, 5s)) << state("tovalo");
    start_in_desktop();
}

TEST_F(WindowsProgram, WithThePanelInAndNoOtherWindowKeysReachNoneOfItsElements)
{
    const fs::path file = folder / "plans.json";
    std::ofstream(file, std::ios::binary) << crlf({"a"});
    if (!start_recorder())
        GTEST_SKIP() << "no keyboard recorder (make test builds one)";
    start_in_desktop();
    if (HasFatalFailure())
        return;
    expand_into_field_in_desktop();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(session->type("half"));
    // The program the user came from ends meanwhile: a bare desktop.
    session->run_command_to_exit({WINE, "taskkill", "/f", "/im", "keyboard_recorder.exe"}, 30s,
                                 env);
    ASSERT_TRUE(wait_until([&] { return !program_running("keyboard_recorder.exe"); }, 10s));
    ASSERT_TRUE(note_running());
    ASSERT_TRUE(session->key("Escape"));
    // Back in: the blue 新增 is off the screen.
    EXPECT_TRUE(wait_until(
        [&] {
            const auto shot =
                session->screen(EXPANDED.x, EXPANDED.y, EXPANDED.width - 60, EXPANDED.height);
            return shot && shot->find(Rgb{0x1a, 0x73, 0xe8}).empty();
        },
        5s));
    for (const char* key : {"Tab", "shift+Tab", "space", "Tab", "h", "i", "Return"})
        ASSERT_TRUE(session->key(key)) << key;
    EXPECT_FALSE(wait_until([&] { return !note_running(); }, 2s)) << "a key pressed the hidden ×";
    EXPECT_EQ(read_file(file), crlf({"a"})) << "a key added a plan on the hidden panel";

    // A second start brings it out as ever, ready to type.
    ASSERT_TRUE(session->glide_pointer(100, 300));
    std::vector<std::string> second_start{"/usr/bin/env"};
    for (const std::string& argument : in_desktop({windows_path(folder / "tovalo.exe")}))
        second_start.push_back(argument);
    EXPECT_EQ(session->run_command_to_exit(second_start, 60s), 0);
    EXPECT_FALSE(colour_on_screen(Rgb{0x1a, 0x73, 0xe8}, EXPANDED).empty());
    EXPECT_TRUE(add_and_wait(" done", {"a", "half done"}, 5s)) << read_file(file);
}

TEST_F(WindowsProgram,
       PlansNotepadSavedWithAByteOrderMarkLoadAndTheFolderSpelledInUpperCaseIsOneFolder)
{
    // Notepad's "UTF-8 with BOM": the plans are there, and the next save writes
    // them without the mark.
    const fs::path file = folder / "plans.json";
    std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF" + crlf({"已有的计划"});
    start();
    expand_into_field();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(session->type("mine"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until(
        [&] {
            return read_file(file) == crlf({"已有的计划", "mine"});
        },
        5s))
        << read_file(file);
    ASSERT_TRUE(session->key("Escape"));
    ASSERT_TRUE(session->wait_geometry(COLLAPSED, 5s));

    // A shortcut that spells the folder in upper case reaches the running copy.
    std::string upper = windows_path(folder / "tovalo.exe");
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
        return c == '/' ? '\\' : static_cast<char>(std::toupper(c));
    });
    ASSERT_TRUE(session->glide_pointer(100, 300));
    EXPECT_EQ(session->run_command_to_exit({WINE, upper}, 60s, env), 0) << upper;
    EXPECT_TRUE(session->wait_geometry(EXPANDED, 5s));
    EXPECT_EQ(session->visible_windows(), 1);
}

TEST_F(WindowsProgram, TheSessionsEndKeepsAPlanThatCouldNotBeSavedForTheNextStart)
{
    if (!std::getenv("TOVALO_FILE_HOLDER"))
        GTEST_SKIP() << "no file holder (make test builds one)";
    const fs::path file = folder / "plans.json";
    const pid_t holding = log_off_with_a_plan_unsaved({"a"}, "late");
    if (HasFailure() || holding <= 0)
        return;
    EXPECT_EQ(read_file(file), crlf({"a"}));
    // Where the plans wait is said in words a Windows user can read.
    const std::string log = read_file(session->temp_dir() / "wine64.log");
    EXPECT_NE(log.find("计划已暂存到"), std::string::npos) << log;
    EXPECT_NE(log.find("下载的程序"), std::string::npos) << log;

    // The scanner lets go; the next start saves the plan into the file.
    ::kill(holding, SIGKILL);
    start();
    EXPECT_TRUE(wait_until(
        [&] {
            return read_file(file) == crlf({"a", "late"});
        },
        15s))
        << read_file(file);
}

TEST_F(WindowsProgram, ASessionsEndThatIsCalledOffKeepsThePlanAndTheNoteGoesOn)
{
    const char* query = std::getenv("TOVALO_SESSION_QUERY");
    if (!std::getenv("TOVALO_FILE_HOLDER") || !query)
        GTEST_SKIP() << "no file holder or session query (make test builds them)";
    // The rescue files of the account's data folder that hold this text.
    const auto rescued = [&](const std::string& text) {
        int found = 0;
        std::error_code none;
        const fs::path users = fs::path(std::getenv("TOVALO_WINEPREFIX")) / "drive_c" / "users";
        for (const auto& user : fs::directory_iterator(users, none)) {
            const fs::path data = user.path() / "AppData" / "Local" / "tovalo";
            for (const auto& file : fs::directory_iterator(data, none)) {
                // Not the memory of versions beside them, which holds plan texts too.
                if (file.path().filename().string().starts_with("rescue-"))
                    found += read_file(file.path()).find(text) != std::string::npos ? 1 : 0;
            }
        }
        return found;
    };
    const fs::path file = folder / "plans.json";
    std::ofstream(file, std::ios::binary) << crlf({"a"});
    start();
    const pid_t holding = *hold_plans(600000);
    expand_into_field();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(session->type("asked"));
    ASSERT_TRUE(session->key("Return"));

    // Windows asks before logging off; another program refuses, and the
    // session goes on. The plan waits in the rescue file meanwhile.
    const fs::path answer = session->temp_dir() / "answer.txt";
    EXPECT_EQ(
        session->run_command_to_exit(
            {"sh", "-c", "exec \"$1\" \"$2\" > \"$0\"", answer.string(), WINE, query}, 60s, env),
        0);
    EXPECT_EQ(read_file(answer), "1\r\n");
    EXPECT_EQ(rescued("asked"), 1);
    EXPECT_TRUE(session->program_running());

    // The scanner lets go; the next save writes every plan, and the rescue,
    // now needless, goes: the next start brings nothing old back.
    ::kill(holding, SIGKILL);
    ASSERT_TRUE(session->type("more"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until(
        [&] {
            return read_file(file) == crlf({"a", "asked", "more"});
        },
        15s))
        << read_file(file);
    EXPECT_TRUE(wait_until([&] { return rescued("asked") == 0; }, 5s));
}

TEST_F(WindowsProgram, AFileNobodyMayReadForAWhileIsNoEmptyListNorADamagedFile)
{
    if (!std::getenv("TOVALO_FILE_HOLDER"))
        GTEST_SKIP() << "no file holder (make test builds one)";
    const fs::path file = folder / "plans.json";
    std::ofstream(file, std::ios::binary) << crlf({"a", "b"});
    const auto nothing_set_aside = [&] {
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_EQ(e.path().filename().string().find("unreadable"), std::string::npos)
                << e.path();
    };
    // A start while a sync client or a backup holds it, read sharing refused.
    ASSERT_TRUE(hold_plans(8000, true));
    start();
    ASSERT_TRUE(session->glide_pointer(772, 114));
    ASSERT_TRUE(session->wait_geometry(EXPANDED, 5s));
    // No plan row, so the only red on the panel is the count line's word.
    Box red;
    EXPECT_TRUE(wait_until(
        [&] {
            const auto shot = session->snapshot();
            return shot && !(red = shot->find(Rgb{0xd9, 0x30, 0x25})).empty();
        },
        5s))
        << "no red word: the empty list passes for the file's";
    expand_into_field();
    if (HasFatalFailure())
        return;
    // The holder lets go: the plans are read, the plan typed meanwhile joins them.
    EXPECT_TRUE(add_and_wait("mine", {"a", "b", "mine"}, 40s)) << read_file(file);
    nothing_set_aside();

    // Held again while the note runs, over several of its tries: the save
    // waits, and the file is never taken for a damaged one.
    ASSERT_TRUE(hold_plans(5000, true));
    EXPECT_TRUE(add_and_wait("later", {"a", "b", "mine", "later"}, 40s)) << read_file(file);
    EXPECT_FALSE(fs::exists(folder / "plans.json.held"));
    nothing_set_aside();
}

TEST_F(WindowsProgram, APlanRescuedAtTheSessionsEndAndTakenBackWhileTheFileIsHeldComesOnce)
{
    if (!std::getenv("TOVALO_FILE_HOLDER"))
        GTEST_SKIP() << "no file holder (make test builds one)";
    const fs::path file = folder / "plans.json";
    const pid_t holding = log_off_with_a_plan_unsaved({"a", "b"}, "late");
    if (HasFailure() || holding <= 0)
        return;
    ::kill(holding, SIGKILL);
    fs::remove(folder / "plans.json.held"); // a killed holder leaves its mark

    // The next start finds the file held without read sharing: the rescue is
    // taken back before the file can be read, and once it can, every plan is
    // there once.
    ASSERT_TRUE(hold_plans(6000, true));
    start();
    EXPECT_TRUE(wait_until(
        [&] {
            return read_file(file) == crlf({"a", "b", "late"});
        },
        40s))
        << read_file(file);
    // A later save adds nothing again.
    expand_into_field();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(add_and_wait("next", {"a", "b", "late", "next"}, 10s)) << read_file(file);
}

TEST_F(WindowsProgram, NoFileOfTheArchiveCarriesDebugSections)
{
    // The symbols stay beside the build, each program and library naming its own.
    int binaries = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (!name.ends_with(".exe") && !name.ends_with(".dll"))
            continue;
        ++binaries;
        const fs::path listing = session->temp_dir() / "sections.txt";
        session->run_command_to_exit({"sh", "-c",
                                      "exec x86_64-w64-mingw32-objdump -h \"$1\" > \"$0\"",
                                      listing.string(), e.path().string()},
                                     30s);
        const std::string sections = read_file(listing);
        EXPECT_NE(sections.find("file format"), std::string::npos) << name << ": " << sections;
        EXPECT_EQ(sections.find(" .debug_"), std::string::npos)
            << name << " carries debug sections";
        EXPECT_NE(sections.find(" .gnu_debuglink"), std::string::npos) << name;
    }
    EXPECT_GE(binaries, 5);
}
