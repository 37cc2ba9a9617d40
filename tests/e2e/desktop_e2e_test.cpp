// The real program on the desktops people have: real window managers, with and
// without a compositor, a terminal the user works in beside the note, a dark
// platform theme, no display at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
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
using tovalo::e2e::WindowGeometry;
using tovalo::e2e::XSession;
using WindowManager = XSession::WindowManager;

namespace {

std::string plans_json(const std::vector<std::string>& texts)
{
    std::string json = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        json += (i ? ",\n" : "\n");
        json += "  {\n    \"text\": \"" + texts[i] + "\",\n    \"done\": false\n  }";
    }
    return json + (texts.empty() ? "]" : "\n]");
}

// What a window manager needs for the note: the session and the program in it.
class Note {
public:
    explicit Note(WindowManager window_manager)
        : session(std::make_unique<XSession>(800, 600, window_manager))
    {
        if (session->ok())
            app = session->install_program();
    }

    bool start(const std::string& plans = {}, const std::vector<std::string>& env = {})
    {
        if (!plans.empty())
            std::ofstream(app / "plans.json", std::ios::binary) << plans;
        // The pointer rests away from the window before the program appears.
        if (!session->move_pointer(100, 100))
            return false;
        session->start_program_with(app / "tovalo", env);
        return session->wait_geometry(COLLAPSED, 20s);
    }

    // Onto the crayfish, as a hand moves the pointer.
    bool expand()
    {
        if (!session->glide_pointer(772, 114) || !session->wait_geometry(EXPANDED, 3s))
            return false;
        std::this_thread::sleep_for(100ms); // let it paint before its pixels are read
        return true;
    }

    Snapshot shot()
    {
        std::optional<Snapshot> s;
        wait_until([&] { return (s = session->snapshot()).has_value(); }, 2s);
        return s.value_or(Snapshot{});
    }
    static int sx(int x) { return EXPANDED.x + x; }
    static int sy(int y) { return EXPANDED.y + y; }
    // Into the input field, left of the blue add button.
    bool click_entry()
    {
        const Box add = shot().find(Rgb{0x1a, 0x73, 0xe8});
        return !add.empty() && session->click(sx(add.left - 80), sy(add.cy()));
    }

    std::string plans() const { return read_file(app / "plans.json"); }
    bool wait_plans(const std::string& content)
    {
        return wait_until([&] { return plans() == content; }, 3s);
    }

    std::unique_ptr<XSession> session;
    fs::path app;
};

class Desktop : public ::testing::TestWithParam<WindowManager> {
protected:
    void SetUp() override
    {
        note = std::make_unique<Note>(GetParam());
        ASSERT_TRUE(note->session->ok()) << "no X server or window manager";
        session = note->session.get();
    }

    // The terminal the user works in, beside the note, with the keyboard.
    void open_terminal()
    {
        typed_file = session->temp_dir() / "typed";
        ASSERT_TRUE(session->start_terminal(typed_file));
        std::this_thread::sleep_for(300ms); // mapped and painted before it is clicked
        ASSERT_TRUE(click_terminal());
    }
    bool click_terminal() { return session->click(150, 380); }
    // A line typed now reaches the terminal, not the note.
    void expect_keyboard_in_terminal(const std::string& line)
    {
        const std::string before = read_file(typed_file);
        ASSERT_TRUE(session->type(line));
        ASSERT_TRUE(session->key("Return"));
        EXPECT_TRUE(wait_until([&] { return read_file(typed_file) == before + line + "\n"; }, 3s))
            << "the terminal got \"" << read_file(typed_file) << "\"";
    }

    // The screen left of the tab's column, where the panel stands when out.
    std::optional<Snapshot> panel_area() { return session->screen(400, 0, 344, 600); }
    // Nothing of the panel stays on the screen once it is back: no pixel of the
    // area shows a colour of the panel's that it did not show before. (Mutter
    // dithers its desktop background anew at each repaint: the pixels
    // themselves are not the same twice.)
    void expect_no_leftovers(const Snapshot& before)
    {
        const Rgb panel_colours[] = {
            {0xf8, 0xfa, 0xfd}, // the panel's background
            {0x1a, 0x73, 0xe8}, // the add button
            {0xe8, 0xf0, 0xfe}, // the clear button
            {0x6b, 0x72, 0x80}, // the hint line
        };
        Box left;
        const bool clean = wait_until(
            [&] {
                const auto now = panel_area();
                if (!now)
                    return false;
                left = {1 << 20, 1 << 20, -1, -1};
                for (int y = 0; y < now->height; ++y) {
                    for (int x = 0; x < now->width; ++x) {
                        const Rgb p = now->at(x, y);
                        if (p == before.at(x, y) ||
                            std::find(std::begin(panel_colours), std::end(panel_colours), p) ==
                                std::end(panel_colours))
                            continue;
                        left = {std::min(left.left, x), std::min(left.top, y),
                                std::max(left.right, x), std::max(left.bottom, y)};
                    }
                }
                return left.empty();
            },
            2s);
        EXPECT_TRUE(clean) << "panel pixels left at " << 400 + left.left << "," << left.top
                           << " to " << 400 + left.right << "," << left.bottom;
    }

    std::unique_ptr<Note> note;
    XSession* session = nullptr;
    fs::path typed_file;
};

// A test's name for the window manager it runs under.
std::string window_manager_name(const ::testing::TestParamInfo<WindowManager>& info)
{
    switch (info.param) {
    case WindowManager::Openbox:
        return "Openbox";
    case WindowManager::Xfwm4:
        return "Xfwm4Compositing";
    case WindowManager::KWin:
        return "KWin";
    case WindowManager::Mutter:
        return "Mutter";
    case WindowManager::Bare:
        break;
    }
    return "Bare";
}

} // namespace

TEST_P(Desktop, AClickOnTheCrayfishLeavesThePanelOutAndTheProgramRunning)
{
    ASSERT_TRUE(note->start());
    // The hand comes to rest on the crayfish and clicks: the panel has slid out
    // and × now stands where the crayfish's head was.
    ASSERT_TRUE(note->expand());
    ASSERT_TRUE(session->button(true));
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(session->button(false));
    // A double-click too.
    std::this_thread::sleep_for(80ms);
    ASSERT_TRUE(session->button(true));
    ASSERT_TRUE(session->button(false));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(session->program_running()) << "the click closed the program";
    EXPECT_EQ(session->geometry(), EXPANDED);

    // Aimed at × on purpose, it closes the program at once.
    ASSERT_TRUE(session->glide_pointer(700, 200));
    const Box cross = note->shot().find(Rgb{0x5f, 0x63, 0x68}, Box{300, 0, 399, 120});
    ASSERT_FALSE(cross.empty());
    ASSERT_TRUE(session->click(Note::sx(cross.cx()), Note::sy(cross.cy())));
    EXPECT_EQ(session->wait_program_exit(3s), 0);
}

TEST_P(Desktop, ASlowDoubleClickOnTheCrayfishLeavesTheProgramRunning)
{
    ASSERT_TRUE(note->start());
    // The hand rests a while, then double-clicks slowly: the second press comes
    // more than half a second after the panel stopped, on the × that came
    // under the pointer.
    ASSERT_TRUE(note->expand()); // out, and 100 ms more
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(session->button(true));
    ASSERT_TRUE(session->button(false));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(session->button(true));
    ASSERT_TRUE(session->button(false));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(session->program_running()) << "the double-click closed the program";
    EXPECT_EQ(session->geometry(), EXPANDED);
}

TEST_P(Desktop, EscGivesTheKeyboardBackToTheWindowThatHadIt)
{
    ASSERT_TRUE(note->start());
    open_terminal();
    ASSERT_TRUE(note->expand());
    ASSERT_TRUE(note->click_entry());
    ASSERT_TRUE(session->type("buy milk"));
    ASSERT_TRUE(session->key("Return"));
    ASSERT_TRUE(note->wait_plans(plans_json({"buy milk"})));
    ASSERT_TRUE(session->key("Escape"));
    ASSERT_TRUE(session->wait_geometry(COLLAPSED, 2s));
    expect_keyboard_in_terminal("ls -l");
    EXPECT_EQ(note->plans(), plans_json({"buy milk"}));
}

TEST_P(Desktop, ClickingAnotherWindowSendsThePanelBackAfterADragOrEscAndANewHover)
{
    ASSERT_TRUE(note->start());
    open_terminal();
    const auto before = panel_area();
    ASSERT_TRUE(before);

    // A drag along the edge by the header, then a click into the terminal.
    ASSERT_TRUE(note->expand());
    ASSERT_TRUE(session->glide_pointer(Note::sx(200), Note::sy(20)));
    ASSERT_TRUE(session->button(true));
    ASSERT_TRUE(session->glide_pointer(Note::sx(200), Note::sy(50)));
    ASSERT_TRUE(session->button(false));
    const WindowGeometry dragged{400, 100, 400, 460};
    ASSERT_TRUE(session->wait_geometry(dragged, 2s));
    ASSERT_TRUE(click_terminal());
    EXPECT_TRUE(session->wait_geometry({744, 100, 56, 88}, 3s)) << "the panel stuck out";
    expect_no_leftovers(*before);
    expect_keyboard_in_terminal("after the drag");

    // Esc, a new hover, then a click into the terminal.
    ASSERT_TRUE(session->glide_pointer(772, 144));
    ASSERT_TRUE(session->wait_geometry(dragged, 3s));
    ASSERT_TRUE(note->click_entry());
    ASSERT_TRUE(session->key("Escape"));
    ASSERT_TRUE(session->wait_geometry({744, 100, 56, 88}, 2s));
    ASSERT_TRUE(session->glide_pointer(772, 144));
    ASSERT_TRUE(session->wait_geometry(dragged, 3s));
    ASSERT_TRUE(click_terminal());
    EXPECT_TRUE(session->wait_geometry({744, 100, 56, 88}, 3s)) << "the panel stuck out";
    expect_no_leftovers(*before);
    expect_keyboard_in_terminal("after esc");
}

TEST_P(Desktop, ADoubleClickOnDeleteDeletesThePlanItWasAimedAt)
{
    ASSERT_TRUE(note->start(plans_json({"first", "second", "third"})));
    ASSERT_TRUE(note->expand());
    ASSERT_TRUE(session->glide_pointer(Note::sx(200), Note::sy(300)));
    // The first row's red 删除, below the toolbar.
    const Snapshot s = note->shot();
    const Box clear = s.find(Rgb{0xe8, 0xf0, 0xfe});
    const Box first_delete =
        s.find(Rgb{0xd9, 0x30, 0x25}, Box{200, clear.bottom + 1, 399, clear.bottom + 60});
    ASSERT_FALSE(first_delete.empty());
    ASSERT_TRUE(session->glide_pointer(Note::sx(first_delete.cx()), Note::sy(first_delete.cy())));
    for (int click = 0; click < 2; ++click) {
        ASSERT_TRUE(session->button(true));
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(session->button(false));
        std::this_thread::sleep_for(60ms);
    }
    ASSERT_TRUE(note->wait_plans(plans_json({"second", "third"})));
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(note->plans(), plans_json({"second", "third"}));
}

TEST_P(Desktop, AClickOnTheCrayfishAfterAnEditNeverClosesTheProgram)
{
    ASSERT_TRUE(note->start(plans_json({"buy milk"})));
    open_terminal();
    struct Ending {
        const char* name;
        std::function<bool()> end;
    };
    const Ending endings[] = {
        {"Return", [&] { return session->key("Return"); }},
        {"Esc", [&] { return session->key("Escape"); }},
        {"a click into the field", [&] { return note->click_entry(); }},
    };
    for (const Ending& ending : endings) {
        // The click comes as the panel slides out, or once × stands under the hand.
        for (const auto rest : {0ms, 150ms}) {
            SCOPED_TRACE(std::string(ending.name) + ", clicked after " +
                         std::to_string(rest.count()) + " ms");
            ASSERT_TRUE(note->expand());
            const Snapshot s = note->shot();
            const Box clear = s.find(Rgb{0xe8, 0xf0, 0xfe});
            const std::vector<Box> rows = s.runs_in_column(72, Rgb{255, 255, 255}, 20);
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [&](const Box& b) { return b.top > clear.bottom; });
            ASSERT_NE(row, rows.end());
            // A double-click on the plan's text, as a hand gives it, then the edit ends.
            ASSERT_TRUE(session->click(Note::sx(150), Note::sy(row->cy())));
            std::this_thread::sleep_for(80ms);
            ASSERT_TRUE(session->button(true));
            ASSERT_TRUE(session->button(false));
            std::this_thread::sleep_for(200ms);
            ASSERT_TRUE(ending.end());
            std::this_thread::sleep_for(100ms);
            // Away, into the terminal: the panel slides back.
            ASSERT_TRUE(click_terminal());
            ASSERT_TRUE(session->wait_geometry(COLLAPSED, 3s)) << "the panel stuck out";
            // Onto the crayfish, and a click there, held a moment.
            ASSERT_TRUE(session->glide_pointer(772, 114));
            std::this_thread::sleep_for(rest);
            ASSERT_TRUE(session->button(true));
            std::this_thread::sleep_for(150ms);
            ASSERT_TRUE(session->button(false));
            std::this_thread::sleep_for(300ms);
            ASSERT_TRUE(session->program_running())
                << "the click on the crayfish closed the program";
            ASSERT_TRUE(click_terminal());
            ASSERT_TRUE(session->wait_geometry(COLLAPSED, 3s)) << "the panel stuck out";
        }
    }
    EXPECT_EQ(note->plans(), plans_json({"buy milk"}));
}

TEST_P(Desktop, ShiftReturnInAnEditBreaksTheLineWithALineFeed)
{
    ASSERT_TRUE(note->start(plans_json({"buy milk"})));
    open_terminal();
    ASSERT_TRUE(note->expand());
    const Snapshot s = note->shot();
    const Box clear = s.find(Rgb{0xe8, 0xf0, 0xfe});
    const std::vector<Box> rows = s.runs_in_column(72, Rgb{255, 255, 255}, 20);
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const Box& b) { return b.top > clear.bottom; });
    ASSERT_NE(row, rows.end());
    ASSERT_TRUE(session->click(Note::sx(150), Note::sy(row->cy())));
    std::this_thread::sleep_for(80ms);
    ASSERT_TRUE(session->button(true));
    ASSERT_TRUE(session->button(false));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(session->key("ctrl+End"));
    ASSERT_TRUE(session->key("shift+Return"));
    ASSERT_TRUE(session->type("and eggs"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(note->wait_plans(plans_json({"buy milk\\nand eggs"}))) << note->plans();
}

TEST_P(Desktop, AClickOnTheCrayfishTakesTheKeysForANewPlanUntilTheUserWorksElsewhere)
{
    ASSERT_TRUE(note->start());
    open_terminal();
    for (const std::string plan : {"buy milk", "call mum"}) {
        SCOPED_TRACE(plan);
        ASSERT_TRUE(session->glide_pointer(772, 114));
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(session->button(true));
        std::this_thread::sleep_for(30ms);
        ASSERT_TRUE(session->button(false));
        ASSERT_TRUE(session->type(plan));
        ASSERT_TRUE(session->key("Return"));
        EXPECT_TRUE(note->wait_plans(plan == "buy milk" ? plans_json({"buy milk"})
                                                        : plans_json({"buy milk", "call mum"})))
            << note->plans();
        // Back to work in the terminal: the panel goes, and the keys go there.
        ASSERT_TRUE(click_terminal());
        EXPECT_TRUE(session->wait_geometry(COLLAPSED, 3s)) << "the panel stuck out";
        expect_keyboard_in_terminal("ls");
    }
}

INSTANTIATE_TEST_SUITE_P(X11, Desktop,
                         ::testing::Values(WindowManager::Openbox, WindowManager::Xfwm4,
                                           WindowManager::KWin, WindowManager::Mutter),
                         window_manager_name);

// The note that ends while it holds the keyboard gives it back first, as Esc
// does: the next line goes on into the terminal beside it. These window
// managers keep Alt+F4 for themselves, and the note is none of their windows:
// Alt+F4 ends the note all the same, and closes nothing else, the terminal
// beside it least of all.
class Ending : public Desktop {};

TEST_P(Ending, EndingWithTheKeyboardGivesItBackAndAltF4ClosesOnlyTheNote)
{
    struct Case {
        const char* name;
        std::function<bool()> end;
        bool ends; // the note ends
    };
    const Case cases[] = {
        {"×",
         [&] {
             const Box cross = note->shot().find(Rgb{0x5f, 0x63, 0x68}, Box{300, 0, 399, 120});
             return !cross.empty() && session->click(Note::sx(cross.cx()), Note::sy(cross.cy()));
         },
         true},
        // The menu by a right-click on the crayfish in the open tab, then its last item.
        {"退出 by the keys",
         [&] {
             return session->glide_pointer(445, 305) && session->xdotool({"click", "3"}) &&
                    wait_until([&] { return session->menu_geometry().has_value(); }, 5s) &&
                    session->key("Up") && session->key("Return");
         },
         true},
        {"Alt+F4", [&] { return session->key("alt+F4"); }, true},
    };
    open_terminal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(note->start());
        ASSERT_TRUE(click_terminal());
        ASSERT_TRUE(note->expand());
        ASSERT_TRUE(note->click_entry());
        ASSERT_TRUE(session->type("buy milk"));
        ASSERT_TRUE(session->key("Return"));
        ASSERT_TRUE(note->wait_plans(plans_json({"buy milk"})));
        ASSERT_TRUE(c.end());
        if (c.ends) {
            ASSERT_TRUE(session->wait_program_exit(10s).has_value()) << "the note did not end";
        } else {
            std::this_thread::sleep_for(1s); // whatever the window manager makes of it
            ASSERT_TRUE(click_terminal());
        }
        // ASCII: xdotool types other characters through a keymap changed on the fly.
        expect_keyboard_in_terminal("echo after way " + std::to_string(&c - cases));
        session->stop_program();
        fs::remove(note->app / "plans.json");
    }
}

INSTANTIATE_TEST_SUITE_P(X11, Ending,
                         ::testing::Values(WindowManager::Openbox, WindowManager::Xfwm4,
                                           WindowManager::KWin),
                         window_manager_name);

// The panel looks the same whatever the platform theme says: a dark GTK theme,
// or another style asked for by name.
TEST(Look, EveryPlatformThemeShowsTheLightPanel)
{
    const std::string plans =
        R"([{"text":"buy milk","done":false},{"text":"call mum","done":true}])";
    const auto panel = [&](const std::vector<std::string>& env) {
        Note note(WindowManager::Bare);
        EXPECT_TRUE(note.session->ok());
        EXPECT_TRUE(note.start(plans, env));
        EXPECT_TRUE(note.expand());
        return note.shot();
    };
    const Snapshot light = panel({});
    ASSERT_FALSE(light.pixels.empty());
    const std::vector<std::string> themes[] = {
        {"QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=Adwaita:dark"},
        {"QT_STYLE_OVERRIDE=windows"},
    };
    for (const auto& env : themes) {
        SCOPED_TRACE(env.front());
        const Snapshot themed = panel(env);
        ASSERT_EQ(themed.pixels.size(), light.pixels.size());
        int differ = 0;
        for (std::size_t i = 0; i < light.pixels.size(); ++i)
            differ += light.pixels[i] == themed.pixels[i] ? 0 : 1;
        EXPECT_EQ(differ, 0) << "pixels unlike the light panel";
    }
}

TEST(Start, WithoutADisplaySaysSoInOneLineAndEndsWithStatus1)
{
    Note note(WindowManager::Bare);
    ASSERT_TRUE(note.session->ok());
    for (const std::string display : {"", ":9999"}) {
        SCOPED_TRACE("DISPLAY=" + display);
        fs::remove(note.session->temp_dir() / "tovalo.log");
        EXPECT_EQ(note.session->run_to_exit(note.app / "tovalo", 10s,
                                            {"DISPLAY=" + display, "WAYLAND_DISPLAY="}),
                  1);
        EXPECT_EQ(note.session->program_log(),
                  "tovalo: 找不到可用的显示，无法启动。No display found: cannot start.\n");
        EXPECT_FALSE(fs::exists(note.app / "plans.json.lock"));
    }
}
