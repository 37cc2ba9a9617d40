// The real program in a real X server, with and without a window manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include <csignal>
#include <sys/inotify.h>
#include <unistd.h>

#include "app/folder_lock.h"
#include "plans/plan_file.h"
#include "plans/plan_store.h"
#include "x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tovalo::e2e::Box;
using tovalo::e2e::Clock;
using tovalo::e2e::COLLAPSED;
using tovalo::e2e::EXPANDED;
using tovalo::e2e::read_file;
using tovalo::e2e::Rgb;
using tovalo::e2e::Snapshot;
using tovalo::e2e::wait_until;
using tovalo::e2e::WindowGeometry;
using tovalo::e2e::XSession;

namespace {

// Every geometry a slide between the rest geometries may show on 800 x 600.
std::set<std::tuple<int, int, int>> slide_geometries()
{
    std::set<std::tuple<int, int, int>> all;
    const int expanding[][3] = {{744, 56, 88},   {712, 88, 120},  {680, 120, 152}, {648, 152, 184},
                                {616, 184, 216}, {584, 216, 248}, {552, 248, 280}, {520, 280, 312},
                                {488, 312, 344}, {456, 344, 376}, {424, 376, 408}, {400, 400, 440},
                                {400, 400, 460}};
    const int collapsing[][3] = {{432, 368, 428}, {464, 336, 396}, {496, 304, 364}, {528, 272, 332},
                                 {560, 240, 300}, {592, 208, 268}, {624, 176, 236}, {656, 144, 204},
                                 {688, 112, 172}, {720, 80, 140},  {744, 56, 108}};
    for (const auto& g : expanding)
        all.insert({g[0], g[1], g[2]});
    for (const auto& g : collapsing)
        all.insert({g[0], g[1], g[2]});
    return all;
}

// The window has a geometry other than this one. A moment in which the server
// gives no answer (another client's windows come and go) is no move.
bool moved_from(XSession& session, const WindowGeometry& g)
{
    const auto now = session.geometry();
    return now && *now != g;
}

std::string one_plan(const std::string& text, bool done);

class Window : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        session = std::make_unique<XSession>(800, 600, GetParam());
        ASSERT_TRUE(session->ok()) << "no X server";
        app = session->install_program();
    }

    void start(const std::string& plans_json = {})
    {
        if (!plans_json.empty())
            std::ofstream(app / "plans.json", std::ios::binary) << plans_json;
        // The pointer rests away from the window before the program appears.
        ASSERT_TRUE(session->move_pointer(100, 300));
        session->start_program(app / "tovalo");
        ASSERT_TRUE(session->wait_geometry(COLLAPSED, 15s)) << "never showed collapsed";
    }

    // An ordinary account's environment, with its own runtime folder: the
    // program is started as it with start_program_with(..., NOBODY).
    static constexpr uid_t NOBODY = 65534;
    std::vector<std::string> ordinary_account_env()
    {
        const fs::path runtime = session->temp_dir() / "runtime-nobody";
        fs::create_directories(runtime);
        EXPECT_EQ(::chown(runtime.c_str(), NOBODY, NOBODY), 0);
        fs::permissions(runtime, fs::perms::owner_all);
        return {"HOME=/nonexistent", "XDG_RUNTIME_DIR=" + runtime.string()};
    }

    // Onto the tab, as a hand moves the pointer.
    void expand()
    {
        ASSERT_TRUE(session->glide_pointer(772, 114));
        ASSERT_TRUE(session->wait_geometry(EXPANDED, 3s));
        // Let the panel paint before anyone reads its pixels.
        std::this_thread::sleep_for(50ms);
    }

    // Where things are on the expanded panel, found by their colours.
    Snapshot shot()
    {
        std::optional<Snapshot> s;
        wait_until([&] { return (s = session->snapshot()).has_value(); }, 2s);
        return s.value_or(Snapshot{});
    }
    static Box add_button(const Snapshot& s) { return s.find(Rgb{0x1a, 0x73, 0xe8}); }
    static Box clear_button(const Snapshot& s) { return s.find(Rgb{0xe8, 0xf0, 0xfe}); }
    // The plan rows: white bands in the list, below the toolbar.
    static std::vector<Box> rows(const Snapshot& s)
    {
        const int list_top = clear_button(s).bottom;
        std::vector<Box> found;
        for (const Box& run : s.runs_in_column(72, Rgb{255, 255, 255}, 20)) {
            if (run.top > list_top)
                found.push_back(run);
        }
        return found;
    }
    // Screen position of a point of the expanded window.
    static int sx(int x) { return EXPANDED.x + x; }
    static int sy(int y) { return EXPANDED.y + y; }

    void click_entry()
    {
        const Box add = add_button(shot());
        ASSERT_FALSE(add.empty());
        ASSERT_TRUE(session->click(sx(add.left - 80), sy(add.cy())));
    }

    // Onto the row's text as a hand goes, two clicks, then the new text: the
    // whole text is selected, so typing replaces it. The edit stays open.
    void open_edit(const Box& row, const std::string& text)
    {
        ASSERT_TRUE(session->click(sx(150), sy(row.cy())));
        std::this_thread::sleep_for(80ms);
        ASSERT_TRUE(session->button(true));
        ASSERT_TRUE(session->button(false));
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(session->type(text));
    }
    // And Return keeps it.
    void edit_by_double_click(const Box& row, const std::string& text)
    {
        open_edit(row, text);
        ASSERT_TRUE(session->key("Return"));
    }
    // The header's ×, found by its grey.
    static Box close_button(const Snapshot& s)
    {
        return s.find(Rgb{0x5f, 0x63, 0x68}, Box{300, 0, 399, 120});
    }

    // The count line's red "· 未保存": the file lags behind the list.
    bool shows_unsaved()
    {
        const Snapshot s = shot();
        const Box clear = clear_button(s);
        return !clear.empty() &&
               !s.find(Rgb{0xd9, 0x30, 0x25}, Box{clear.right, clear.top, 399, clear.bottom})
                    .empty();
    }

    // Into the field, a plan and Return: the file holds it alone.
    void add_in_entry(const std::string& text)
    {
        click_entry();
        ASSERT_TRUE(session->type(text));
        ASSERT_TRUE(session->key("Return"));
        ASSERT_TRUE(wait_file(one_plan(text, false)));
    }
    std::string plans_file() { return read_file(app / "plans.json"); }
    bool wait_file(const std::string& content)
    {
        return wait_until([&] { return plans_file() == content; }, 3s);
    }

    std::unique_ptr<XSession> session;
    fs::path app;
};

std::string one_plan(const std::string& text, bool done)
{
    return "[\n  {\n    \"text\": \"" + text + "\",\n    \"done\": " + (done ? "true" : "false") +
           "\n  }\n]";
}

} // namespace

TEST_P(Window, FirstShowsCollapsedAtTheRightEdge)
{
    start();
    EXPECT_EQ(session->geometry(), COLLAPSED);
    EXPECT_EQ(session->visible_windows(), 1);
    EXPECT_FALSE(fs::exists(app / "plans.json")); // nothing is written at start
}

TEST_P(Window, TheKeyColourAroundTheCrayfishIsSeeThrough)
{
    start();
    int crayfish = 0, background = 0, key = 0;
    const bool painted = wait_until(
        [&] {
            const auto tab = session->screen(744, 70, 56, 88);
            if (!tab)
                return false;
            crayfish = background = key = 0;
            for (const Rgb& p : tab->pixels) {
                key += p == Rgb{255, 0, 255} ? 1 : 0;
                crayfish += p == Rgb{0xe4, 0x57, 0x2e} ? 1 : 0; // the shell
                background += p == Rgb{0, 0, 0} ? 1 : 0;        // Xvfb's black root window
            }
            return crayfish > 100;
        },
        3s);
    ASSERT_TRUE(painted) << "the crayfish never showed";
    EXPECT_EQ(key, 0) << "the key colour shows";
    EXPECT_GT(background, 56 * 88 / 3);
}

TEST_P(Window, StartsAsUsualWithoutItsPictures)
{
    fs::remove_all(app / "assets");
    start();
    // A plain coloured strip, once painted.
    EXPECT_TRUE(wait_until(
        [&] {
            const auto tab = session->screen(744, 70, 56, 88);
            return tab && std::all_of(tab->pixels.begin(), tab->pixels.end(), [](const Rgb& p) {
                       return p == Rgb{0x8a, 0xb4, 0xf8};
                   });
        },
        3s));
    expand();
}

TEST_P(Window, SlidesOutOnEntryAndBackAfterTheDelayThroughExactGeometries)
{
    start();
    const auto allowed = slide_geometries();
    std::set<std::tuple<int, int, int>> seen;
    const auto watch_until = [&](const WindowGeometry& target) {
        return wait_until(
            [&] {
                const auto g = session->geometry();
                if (!g)
                    return false;
                seen.insert({g->x, g->width, g->height});
                EXPECT_EQ(g->y, 70);
                EXPECT_EQ(g->x + g->width, 800); // right edge on the screen's edge
                return *g == target;
            },
            3s);
    };
    ASSERT_TRUE(session->glide_pointer(772, 114));
    ASSERT_TRUE(watch_until(EXPANDED));

    // The clock starts just before the pointer crosses the panel's left edge: the
    // glide up to there may take long on a loaded machine.
    ASSERT_TRUE(session->glide_pointer(404, 300));
    const auto left = Clock::now();
    ASSERT_TRUE(session->glide_pointer(390, 300));
    ASSERT_TRUE(wait_until([&] { return moved_from(*session, EXPANDED); }, 3s));
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - left);
    EXPECT_GE(delay.count(), 650);
    EXPECT_LE(delay.count(), 1200);
    ASSERT_TRUE(watch_until(COLLAPSED));
    for (const auto& [x, width, height] : seen) {
        EXPECT_TRUE(allowed.contains({x, width, height}))
            << "geometry " << x << "," << width << "," << height << " is no step of the slide";
    }
}

// Every way out of the panel slides it back: through the see-through strip beside
// the crayfish, across the crayfish, over the top and the bottom edge.
static void exits_slide_back(XSession& session, bool pictures)
{
    struct Exit {
        const char* name;
        int from_x, from_y, to_x, to_y;
    };
    // The crayfish stands at y 256 to 343 of the screen in the tab's strip (x 400 to 455).
    const Exit exits[] = {
        {"left through the strip above the crayfish", 600, 150, 390, 150},
        {"left through the strip below the crayfish", 600, 450, 390, 450},
        {"left across the crayfish", 600, 300, 390, 300},
        {"up", 600, 100, 600, 64},
        {"down", 600, 500, 600, 536},
    };
    for (const Exit& e : exits) {
        if (!pictures && e.to_x == 600)
            continue; // without pictures only the strip differs
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(session.glide_pointer(772, 114));
        ASSERT_TRUE(session.wait_geometry(EXPANDED, 3s));
        ASSERT_TRUE(session.glide_pointer(e.from_x, e.from_y));
        ASSERT_TRUE(session.glide_pointer(e.to_x, e.to_y));
        const auto left = Clock::now();
        ASSERT_TRUE(wait_until([&] { return moved_from(session, EXPANDED); }, 3s))
            << "never slid back";
        const auto delay =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - left);
        // Wall time on a shared machine: only "not at once" is checked here; the
        // exact delay is the virtual clock tests'.
        EXPECT_GE(delay.count(), 500);
        EXPECT_LE(delay.count(), 1200);
        ASSERT_TRUE(session.wait_geometry(COLLAPSED, 2s));
        // Back out of the way of the tab's path before the next round.
        ASSERT_TRUE(session.glide_pointer(700, 300));
    }
}

TEST_P(Window, EveryWayOutSlidesBack)
{
    start();
    exits_slide_back(*session, true);
}

TEST_P(Window, EveryWayOutSlidesBackWithoutPictures)
{
    fs::remove_all(app / "assets");
    start();
    exits_slide_back(*session, false);
}

TEST_P(Window, EscStaysBackUnderARestingPointerUntilItMovesOntoTheTab)
{
    start();
    // Over the panel, over the crayfish, and where the tab will stand.
    const int rests[][2] = {{600, 300}, {550, 100}, {428, 300}, {700, 500}, {772, 114}};
    for (const auto& r : rests) {
        SCOPED_TRACE(testing::Message() << "resting at " << r[0] << "," << r[1]);
        expand();
        click_entry();
        ASSERT_TRUE(session->glide_pointer(r[0], r[1]));
        std::this_thread::sleep_for(100ms);
        session->drain_events();
        ASSERT_TRUE(session->key("Escape"));
        int last_x = EXPANDED.x;
        const bool back = wait_until(
            [&] {
                const auto g = session->geometry();
                if (!g)
                    return false;
                EXPECT_GE(g->x, last_x) << "the slide turned round";
                last_x = g->x;
                return *g == COLLAPSED;
            },
            2s);
        ASSERT_TRUE(back);
        EXPECT_FALSE(wait_until([&] { return moved_from(*session, COLLAPSED); }, 1s))
            << "came out again under a resting pointer";
        // Only moving onto the tab brings it out again. Esc gave the keyboard
        // back, so leaving is what sends it back now.
        ASSERT_TRUE(session->glide_pointer(775, 110));
        ASSERT_TRUE(session->wait_geometry(EXPANDED, 3s));
        ASSERT_TRUE(session->glide_pointer(300, 300));
        ASSERT_TRUE(session->wait_geometry(COLLAPSED, 3s));
        ASSERT_TRUE(session->glide_pointer(700, 300));
    }
}

TEST_P(Window, StaysOutWhileThePointerWandersOverThePanel)
{
    start();
    expand();
    const Snapshot s = shot();
    const Box add = add_button(s);
    const Box clear = clear_button(s);
    const int points[][2] = {{200, 30},
                             {330, 30},
                             {add.cx(), add.cy()},
                             {150, add.cy()},
                             {clear.cx(), clear.cy()},
                             {200, 300},
                             {390, 300},
                             {60, 230},
                             {120, 440},
                             {370, 30}};
    const auto end = Clock::now() + 3s;
    for (int i = 0; Clock::now() < end; ++i) {
        const auto& p = points[i % std::size(points)];
        ASSERT_TRUE(session->glide_pointer(sx(p[0]), sy(p[1])));
        std::this_thread::sleep_for(80ms);
        ASSERT_EQ(session->geometry(), EXPANDED) << "slid back at point " << p[0] << "," << p[1];
    }
    ASSERT_TRUE(session->glide_pointer(100, 300));
    EXPECT_TRUE(session->wait_geometry(COLLAPSED, 3s));
}

TEST_P(Window, ComingBackWithinHalfASecondKeepsItOut)
{
    start();
    expand();
    ASSERT_TRUE(session->glide_pointer(390, 300));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(session->glide_pointer(sx(200), sy(300)));
    // Well past the 700 ms of the first leave: still out.
    EXPECT_FALSE(wait_until([&] { return moved_from(*session, EXPANDED); }, 1500ms));
}

TEST_P(Window, KeepsOutWhileTheFieldHasTheFocusAndEscSendsItBackAtOnce)
{
    start();
    expand();
    click_entry();
    ASSERT_TRUE(session->type("milk"));
    ASSERT_TRUE(session->glide_pointer(100, 300));
    EXPECT_FALSE(wait_until([&] { return moved_from(*session, EXPANDED); }, 1500ms));
    const auto pressed = Clock::now();
    ASSERT_TRUE(session->key("Escape"));
    ASSERT_TRUE(wait_until([&] { return moved_from(*session, EXPANDED); }, 2s));
    EXPECT_LT(Clock::now() - pressed, 400ms);
    EXPECT_TRUE(session->wait_geometry(COLLAPSED, 2s));
    EXPECT_FALSE(fs::exists(app / "plans.json")); // Esc adds nothing
}

TEST_P(Window, SlidesBackOnceAnotherProgramTakesTheFocusFromTheField)
{
    start();
    // Another program's window, away from the panel.
    session->start_another("xmessage", {"-geometry", "200x80+20+400", "another program"});
    ASSERT_TRUE(wait_until([&] { return session->visible_windows() == 1; }, 5s));
    std::this_thread::sleep_for(300ms); // let it map and paint before it is clicked
    expand();
    click_entry();
    ASSERT_TRUE(session->type("milk"));
    ASSERT_TRUE(session->glide_pointer(100, 300));
    EXPECT_FALSE(wait_until([&] { return moved_from(*session, EXPANDED); }, 1200ms));
    // Into the other program: under openbox a click gives it the focus; without
    // a window manager the focus is handed to it directly.
    ASSERT_TRUE(GetParam() ? session->click(60, 470)
                           : session->xdotool({"search", "--onlyvisible", "--class", "Xmessage",
                                               "windowfocus", "--sync"}));
    const auto clicked = Clock::now();
    ASSERT_TRUE(wait_until([&] { return moved_from(*session, EXPANDED); }, 3s));
    const auto delay =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clicked);
    // 120 ms for the focus to settle, then 700; exactly so on the virtual clock.
    EXPECT_GE(delay.count(), 650);
    EXPECT_LE(delay.count(), 1500);
    EXPECT_TRUE(session->wait_geometry(COLLAPSED, 2s));
}

TEST_P(Window, DragsAlongTheEdgeWithinItsBounds)
{
    start();
    expand();
    ASSERT_TRUE(session->glide_pointer(sx(200), sy(20)));
    ASSERT_TRUE(session->button(true));
    ASSERT_TRUE(session->glide_pointer(sx(200), 10));
    EXPECT_TRUE(session->wait_geometry({400, 0, 400, 460}, 2s));
    ASSERT_TRUE(session->glide_pointer(sx(200), 590));
    EXPECT_TRUE(session->wait_geometry({400, 100, 400, 460}, 2s));
    ASSERT_TRUE(session->button(false));
    // The press gave the program the focus, so only Esc sends the panel back; the
    // tab stays at the height the drag left.
    ASSERT_TRUE(session->key("Escape"));
    EXPECT_TRUE(session->wait_geometry({744, 100, 56, 88}, 3s));
}

TEST_P(Window, DragsByTheCrayfishInTheTab)
{
    start();
    expand();
    // The crayfish stands at the middle of the tab's strip, 44 pixels each way.
    ASSERT_TRUE(session->glide_pointer(428, 300));
    ASSERT_TRUE(session->button(true));
    ASSERT_TRUE(session->glide_pointer(428, 250));
    EXPECT_TRUE(session->wait_geometry({400, 20, 400, 460}, 2s));
    ASSERT_TRUE(session->glide_pointer(428, 280));
    EXPECT_TRUE(session->wait_geometry({400, 50, 400, 460}, 2s));
    ASSERT_TRUE(session->button(false));
    EXPECT_FALSE(wait_until([&] { return moved_from(*session, {400, 50, 400, 460}); }, 1s));
}

TEST_P(Window, AddTickDeleteClearAndClose)
{
    start();
    expand();
    add_in_entry("buy milk");
    if (HasFatalFailure())
        return;

    // A second plan through the add button.
    ASSERT_TRUE(session->type("  call mum  "));
    const Box add = add_button(shot());
    ASSERT_TRUE(session->click(sx(add.cx()), sy(add.cy())));
    const std::string two_open = "[\n  {\n    \"text\": \"buy milk\",\n    \"done\": false\n  },\n"
                                 "  {\n    \"text\": \"call mum\",\n    \"done\": false\n  }\n]";
    ASSERT_TRUE(wait_file(two_open));

    // Tick the first plan.
    std::vector<Box> r;
    ASSERT_TRUE(wait_until([&] { return (r = rows(shot())).size() == 2; }, 2s));
    ASSERT_TRUE(session->click(sx(84), sy(r[0].cy())));
    const std::string first_done = "[\n  {\n    \"text\": \"buy milk\",\n    \"done\": true\n  },\n"
                                   "  {\n    \"text\": \"call mum\",\n    \"done\": false\n  }\n]";
    ASSERT_TRUE(wait_file(first_done));

    // Delete the second plan with its own button.
    ASSERT_TRUE(wait_until([&] { return (r = rows(shot())).size() == 2; }, 2s));
    const Snapshot s = shot();
    const Box red = s.find(Rgb{0xd9, 0x30, 0x25}, Box{200, r[1].top, 399, r[1].bottom});
    ASSERT_FALSE(red.empty());
    ASSERT_TRUE(session->click(sx(red.cx()), sy(red.cy())));
    ASSERT_TRUE(wait_file(one_plan("buy milk", true)));

    // Clear completed: the list is empty.
    const Box clear = clear_button(shot());
    ASSERT_TRUE(session->click(sx(clear.cx()), sy(clear.cy())));
    ASSERT_TRUE(wait_file("[]"));
    EXPECT_EQ(session->geometry(), EXPANDED);

    // The close button ends the program at once, with success.
    const Box cross = close_button(shot());
    ASSERT_FALSE(cross.empty());
    ASSERT_TRUE(session->click(sx(cross.cx()), sy(cross.cy())));
    EXPECT_EQ(session->wait_program_exit(3s), 0);
    EXPECT_EQ(plans_file(), "[]");
}

TEST_P(Window, ADoubleClickOnAPlanEditsItInPlace)
{
    start(one_plan("buy milk", false));
    expand();
    std::vector<Box> r;
    ASSERT_TRUE(wait_until([&] { return (r = rows(shot())).size() == 1; }, 2s));
    edit_by_double_click(r[0], "buy bread");
    ASSERT_TRUE(wait_file(one_plan("buy bread", false))) << plans_file();
    EXPECT_EQ(session->geometry(), EXPANDED) << "an edit keeps the panel out";
}

// However the program ends, a plan's text being edited in place is kept, as
// leaving the field keeps it: the file holds the new text afterwards.
TEST_P(Window, EveryWayTheProgramEndsKeepsAnOpenEdit)
{
    // The crayfish in the open panel's tab strip, where a right-click opens the menu.
    constexpr int CRAYFISH_X = 445, CRAYFISH_Y = 305;
    const auto open_menu = [&]() -> std::optional<WindowGeometry> {
        if (!session->glide_pointer(CRAYFISH_X, CRAYFISH_Y) || !session->xdotool({"click", "3"}))
            return std::nullopt;
        std::optional<WindowGeometry> menu;
        wait_until([&] { return (menu = session->menu_geometry()).has_value(); }, 5s);
        return menu;
    };
    struct Case {
        const char* name;
        std::function<bool()> end;
    };
    const Case cases[] = {
        {"×",
         [&] {
             const Box cross = close_button(shot());
             return !cross.empty() && session->click(sx(cross.cx()), sy(cross.cy()));
         }},
        {"退出 by the mouse",
         [&] {
             const auto menu = open_menu();
             return menu && session->click(menu->x + 30, menu->y + menu->height - 11);
         }},
        {"退出 by the keys",
         [&] { return open_menu() && session->key("Up") && session->key("Return"); }},
        {"Alt+F4", [&] { return session->key("alt+F4"); }},
        {"a window manager's close", [&] { return session->close_window(); }},
        {"SIGTERM", [&] { return session->signal_program(SIGTERM); }},
        {"SIGINT", [&] { return session->signal_program(SIGINT); }},
        {"SIGHUP", [&] { return session->signal_program(SIGHUP); }},
        // Last: the session goes with it.
        {"the X server going away",
         [&] {
             session->end_server();
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(one_plan("buy milk", false));
        expand();
        std::vector<Box> r;
        ASSERT_TRUE(wait_until([&] { return (r = rows(shot())).size() == 1; }, 2s));
        open_edit(r[0], "buy bread");
        if (HasFatalFailure())
            return;
        std::this_thread::sleep_for(100ms); // the last key reaches the field
        ASSERT_EQ(plans_file(), one_plan("buy milk", false)) << "the edit is still open";
        ASSERT_TRUE(c.end());
        EXPECT_TRUE(session->wait_program_exit(15s).has_value()) << "still running";
        EXPECT_EQ(plans_file(), one_plan("buy bread", false)) << session->program_log();
    }
}

TEST_P(Window, CtrlZAfterClearCompletedBringsThePlansAndTheFileBack)
{
    const std::string three = "[\n  {\n    \"text\": \"a\",\n    \"done\": true\n  },\n"
                              "  {\n    \"text\": \"b\",\n    \"done\": false\n  },\n"
                              "  {\n    \"text\": \"c\",\n    \"done\": true\n  }\n]";
    start(three);
    expand();
    const Box clear = clear_button(shot());
    ASSERT_FALSE(clear.empty());
    ASSERT_TRUE(session->click(sx(clear.cx()), sy(clear.cy())));
    ASSERT_TRUE(wait_file(one_plan("b", false)));
    // Off the button, whose pressed colour would hide it from the snapshot.
    ASSERT_TRUE(session->glide_pointer(sx(200), sy(30)));
    ASSERT_TRUE(wait_until([&] { return rows(shot()).size() == 1; }, 2s));
    ASSERT_TRUE(session->key("ctrl+z"));
    ASSERT_TRUE(wait_file(three)) << plans_file();
    EXPECT_TRUE(wait_until([&] { return rows(shot()).size() == 3; }, 2s));
    ASSERT_TRUE(session->key("ctrl+shift+z"));
    EXPECT_TRUE(wait_file(one_plan("b", false)));
}

TEST_P(Window, TheEighthPlanAddedComesIntoView)
{
    std::string seven = "[";
    for (int i = 1; i <= 7; ++i)
        seven += std::string(i > 1 ? "," : "") + "{\"text\":\"plan " + std::to_string(i) + "\"}";
    start(seven + "]");
    expand();
    std::vector<Box> before;
    ASSERT_TRUE(wait_until([&] { return !(before = rows(shot())).empty(); }, 2s));
    click_entry();
    ASSERT_TRUE(session->type("plan 8"));
    ASSERT_TRUE(session->key("Return"));
    ASSERT_TRUE(wait_until([&] { return plans_file().find("plan 8") != std::string::npos; }, 3s));
    // The list moved: its last row stands whole at the bottom of the panel,
    // where the top of the list stood before.
    std::vector<Box> after;
    ASSERT_TRUE(wait_until([&] { return (after = rows(shot())) != before; }, 2s));
    ASSERT_FALSE(after.empty());
    const Box last = after.back();
    // The viewport ends 12 pixels above the panel's bottom; a row wholly in view
    // keeps its 4-pixel margin below it, where a cut-off one reaches the end.
    EXPECT_LE(last.bottom, EXPANDED.height - 12 - 1 - 4) << "cut off at the bottom";
    EXPECT_GT(last.bottom - last.top, 20) << "a whole row";
    EXPECT_NE(after.front().top, before.front().top);
}

TEST_P(Window, TypingAfterAClickOnThePanelsBackgroundNeverPressesClose)
{
    start();
    expand();
    // Beside the title: no element there, only the panel.
    ASSERT_TRUE(session->click(sx(160), sy(58)));
    ASSERT_TRUE(session->type("call mum"));
    ASSERT_TRUE(session->key("Return"));
    ASSERT_TRUE(session->key("space"));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(session->program_running()) << "a key pressed the focused ×";
    EXPECT_EQ(session->geometry(), EXPANDED) << "the window holds the focus: it stays out";
    // Tab from there starts at the field.
    ASSERT_TRUE(session->key("Tab"));
    ASSERT_TRUE(session->type("buy milk"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_file(one_plan("buy milk", false))) << plans_file();
}

TEST_P(Window, ASaveKeepsWhatTheUserSetOnTheFile)
{
    const fs::path file = app / "plans.json";
    const fs::path synced = session->temp_dir() / "synced";
    const std::string one = one_plan("a", false);
    const std::string two = "[\n  {\n    \"text\": \"a\",\n    \"done\": false\n  },\n"
                            "  {\n    \"text\": \"b\",\n    \"done\": false\n  }\n]";
    const auto write = [](const fs::path& p, const std::string& text, fs::perms mode) {
        std::ofstream(p, std::ios::binary) << text;
        fs::permissions(p, mode);
    };
    constexpr auto rw_private = fs::perms::owner_read | fs::perms::owner_write;
    constexpr auto rw_shared = rw_private | fs::perms::group_read | fs::perms::others_read;
    constexpr auto read_only =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    struct Case {
        const char* name;
        std::function<void()> set_up;
        bool saved;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a private file stays private", [&] { write(file, one, rw_private); }, true,
         [&] { EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, rw_private); }},
        {"a link is saved through",
         [&] {
             write(synced / "plans.json", one, rw_shared);
             fs::create_symlink(synced / "plans.json", file);
         },
         true,
         [&] {
             EXPECT_TRUE(fs::is_symlink(file));
             EXPECT_EQ(read_file(synced / "plans.json"), two);
         }},
        {"a hard link stays one file",
         [&] {
             write(file, one, rw_shared);
             fs::create_hard_link(file, synced / "also.json");
         },
         true,
         [&] {
             EXPECT_EQ(fs::hard_link_count(file), 2u);
             EXPECT_EQ(read_file(synced / "also.json"), two);
         }},
        {"a read-only file is not replaced", [&] { write(file, one, read_only); }, false,
         [&] { EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, read_only); }},
        {"a stray name blocks nothing",
         [&] {
             write(file, one, rw_shared);
             fs::create_directory(app / "plans.json.saving");
         },
         true, [&] { EXPECT_TRUE(fs::is_directory(app / "plans.json.saving")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(synced);
        c.set_up();
        start();
        expand();
        click_entry();
        ASSERT_TRUE(session->type("b"));
        ASSERT_TRUE(session->key("Return"));
        if (c.saved) {
            EXPECT_TRUE(wait_file(two)) << plans_file();
            EXPECT_FALSE(shows_unsaved());
        } else {
            EXPECT_TRUE(wait_until([&] { return shows_unsaved(); }, 3s)) << "no red 未保存";
            EXPECT_EQ(plans_file(), one);
            EXPECT_EQ(rows(shot()).size(), 2u) << "the list still shows the change";
        }
        c.check();
        session->stop_program();
        std::error_code ignored;
        fs::remove_all(synced, ignored);
        for (const auto& entry : fs::directory_iterator(app))
            if (entry.path().filename().string().starts_with("plans.json"))
                fs::remove_all(entry.path(), ignored);
        // What could not be saved was kept for the next start: a fresh one here.
        fs::remove_all(session->temp_dir() / "data", ignored);
    }
}

TEST_P(Window, AnEnormousPlanComesOutAtOnceAndIsKeptWhole)
{
    // A pasted essay without a single space, a million characters long.
    const std::string essay(1000000, 'x');
    start("[{\"text\":\"" + essay + "\"}]");
    ASSERT_TRUE(session->glide_pointer(772, 114));
    EXPECT_TRUE(session->wait_geometry(EXPANDED, 3s));
    click_entry();
    ASSERT_TRUE(session->type("b"));
    ASSERT_TRUE(session->key("Return"));
    const std::string both = "[\n  {\n    \"text\": \"" + essay +
                             "\",\n    \"done\": false\n  },\n"
                             "  {\n    \"text\": \"b\",\n    \"done\": false\n  }\n]";
    EXPECT_TRUE(wait_file(both)) << "the text must be saved whole";
}

TEST_P(Window, RewritesACraftedPlanFileExactlyAfterOneChange)
{
    start(R"([{"done": 1, "text": "  first  ", "extra": [1, 2]}, {"text": " "},)"
          "\n"
          R"( {"text": 42}])");
    expand();
    std::vector<Box> r;
    ASSERT_TRUE(wait_until([&] { return (r = rows(shot())).size() == 2; }, 2s));
    ASSERT_TRUE(session->click(sx(84), sy(r[1].cy()))); // tick "42"
    EXPECT_TRUE(wait_file("[\n  {\n    \"text\": \"first\",\n    \"done\": true\n  },\n"
                          "  {\n    \"text\": \"42\",\n    \"done\": true\n  }\n]"));
}

TEST_P(Window, KeepsItsPlansBesideTheExecutableWhenStartedThroughALink)
{
    const fs::path elsewhere = session->temp_dir() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_symlink(app / "tovalo", elsewhere / "tovalo-link");
    ASSERT_TRUE(session->move_pointer(100, 300));
    session->start_program(elsewhere / "tovalo-link");
    ASSERT_TRUE(session->wait_geometry(COLLAPSED, 15s));
    expand();
    click_entry();
    ASSERT_TRUE(session->type("x"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_file(one_plan("x", false)));
    EXPECT_FALSE(fs::exists(elsewhere / "plans.json"));
}

TEST_P(Window, TypesChineseIntoTheField)
{
    if (GetParam())
        GTEST_SKIP() << "xdotool loses CJK characters now and then under openbox";
    start();
    expand();
    click_entry();
    // xdotool maps each of these characters to a spare key code for a moment: slow
    // typing leaves the program time to read each mapping before the next.
    ASSERT_TRUE(session->type("买牛奶", 120));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_file(one_plan("买牛奶", false)));
}

TEST_P(Window, TypesChineseThroughARealInputMethod)
{
    const auto im_env = session->start_input_method(20s);
    ASSERT_TRUE(im_env) << "fcitx5 did not come up";
    ASSERT_TRUE(session->move_pointer(100, 300));
    session->start_program_with(app / "tovalo", *im_env);
    ASSERT_TRUE(session->wait_geometry(COLLAPSED, 15s));
    expand();
    click_entry();
    ASSERT_TRUE(wait_until([&] { return session->input_method_state({"-n"}) == "pinyin"; }, 10s))
        << "pinyin is not active in the field";
    ASSERT_TRUE(session->type("nihao", 60));
    // Composing: the candidate window is up; the panel stays out when the pointer leaves.
    ASSERT_TRUE(session->glide_pointer(300, 300));
    EXPECT_FALSE(wait_until([&] { return moved_from(*session, EXPANDED); }, 1500ms));
    ASSERT_TRUE(session->key("space"));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_file(one_plan("你好", false))) << plans_file();
}

TEST_P(Window, ASecondStartShowsTheRunningCopyAndEnds)
{
    start();
    const auto started = Clock::now();
    EXPECT_EQ(session->run_to_exit(app / "tovalo", 10s), 0);
    EXPECT_LT(Clock::now() - started, 3s);
    EXPECT_TRUE(session->wait_geometry(EXPANDED, 3s)) << "the running copy did not slide out";
    EXPECT_EQ(session->visible_windows(), 1);
    EXPECT_TRUE(session->program_running());

    // A copy that crashed leaves nothing that blocks the next start.
    session->kill_program();
    ASSERT_TRUE(wait_until([&] { return session->visible_windows() == 0; }, 3s));
    session->start_program(app / "tovalo");
    EXPECT_TRUE(session->wait_geometry(COLLAPSED, 15s));
    EXPECT_EQ(session->visible_windows(), 1);
}

TEST_P(Window, ASecondStartFromAnotherEnvironmentStillFindsTheRunningCopy)
{
    start();
    // Another HOME, TMPDIR and runtime directory, as a terminal or a service may give.
    const fs::path other = session->temp_dir() / "other";
    fs::create_directories(other / "runtime");
    fs::permissions(other / "runtime", fs::perms::owner_all);
    EXPECT_EQ(session->run_to_exit(app / "tovalo", 10s,
                                   {"HOME=" + other.string(), "TMPDIR=" + other.string(),
                                    "XDG_RUNTIME_DIR=" + (other / "runtime").string()}),
              0);
    EXPECT_TRUE(session->wait_geometry(EXPANDED, 3s)) << "the running copy did not slide out";
    EXPECT_EQ(session->visible_windows(), 1);
}

TEST_P(Window, ASecondStartThatCannotReachTheRunningCopySaysSoAndFails)
{
    // A copy that holds the lock and never answers, as a hung one would.
    tovalo::FolderLock hung(app, "");
    ASSERT_EQ(hung.state(), tovalo::FolderLock::State::Held);
    session->start_program(app / "tovalo");
    EXPECT_EQ(session->wait_program_exit(10s), 1);
    EXPECT_NE(session->program_log().find("无法联系到它"), std::string::npos)
        << session->program_log();
    EXPECT_EQ(session->visible_windows(), 0);
}

TEST_P(Window, AStopRemovesTheLockAndTheSocket)
{
    const fs::path runtime = session->temp_dir() / "runtime";
    start();
    const auto ours = [&](bool socket) {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(runtime)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("tovalo-"))
                count +=
                    socket ? entry.is_socket() : entry.is_regular_file() && name.ends_with(".lock");
        }
        return count;
    };
    // The socket for later starts comes a moment after the tab's map.
    EXPECT_TRUE(wait_until([&] { return ours(true) == 1; }, 5s)) << "the socket";
    EXPECT_EQ(ours(false), 1) << "the lock, in the account's runtime directory";
    // SIGTERM, as a logout or a service manager sends it.
    ASSERT_TRUE(session->signal_program(SIGTERM));
    EXPECT_EQ(session->wait_program_exit(5s), 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(runtime))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << "nothing left behind";
    // And the next start runs as usual.
    session->start_program(app / "tovalo");
    EXPECT_TRUE(session->wait_geometry(COLLAPSED, 15s));
}

// The folder may be synced to other computers: a start, a use and a quit
// create, change and remove nothing in it but plans.json (written through a
// temporary file of its own beside it).
TEST_P(Window, AStartAUseAndAQuitTouchNothingInTheFolderButThePlanFile)
{
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, app.c_str(),
                                  IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                      IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF),
              0);
    start();
    expand();
    add_in_entry("buy milk");
    if (HasFatalFailure())
        return;
    // A second start asks the running copy to come out.
    EXPECT_EQ(session->run_to_exit(app / "tovalo", 10s), 0);
    ASSERT_TRUE(session->signal_program(SIGTERM));
    EXPECT_EQ(session->wait_program_exit(5s), 0);

    std::set<std::string> touched;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            touched.insert(event->len ? std::string(event->name) : std::string("(the folder)"));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    for (const std::string& name : touched)
        EXPECT_TRUE(name == "plans.json" || tovalo::PlanStore::is_temp_name(name, "plans.json"))
            << "touched: " << name;
    std::set<std::string> listing;
    for (const auto& entry : fs::directory_iterator(app))
        listing.insert(entry.path().filename().string());
    EXPECT_EQ(listing, (std::set<std::string>{"assets", "plans.json", "tovalo"}));
}

// The running copy is told to stop (a logout, a service manager) just as three
// more starts come in: never two copies at once, and nothing left behind in
// the account's runtime directory once all have ended.
TEST(QuittingHolder, ThreeStartsWhileTheRunningCopyStopsNeverMakeTwoCopies)
{
    const char* asked = std::getenv("TOVALO_QUIT_RACE_ROUNDS");
    const int rounds = asked ? std::atoi(asked) : 20;
    XSession session(800, 600, false);
    ASSERT_TRUE(session.ok()) << "no X server";
    const fs::path app = session.install_program();
    const fs::path runtime = session.temp_dir() / "runtime";
    // Left unreaped, for the session to stop: ended is a zombie.
    const auto running = [](pid_t pid) {
        std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t name_end = stat.rfind(')');
        return name_end != std::string::npos && name_end + 2 < stat.size() &&
               stat[name_end + 2] != 'Z';
    };
    int doubled = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        session.start_program(app / "tovalo");
        ASSERT_TRUE(session.wait_geometry(COLLAPSED, 15s)) << session.program_log();
        ASSERT_TRUE(session.signal_program(SIGTERM));
        std::vector<pid_t> starts;
        for (int i = 0; i < 3; ++i)
            starts.push_back(session.start_another(app / "tovalo"));
        // Watched until every start has ended or settled as the one that runs.
        int most = 0;
        std::vector<pid_t> left;
        const auto settled = Clock::now() + 8s;
        while (Clock::now() < settled) {
            most = std::max(most, session.visible_windows());
            left.clear();
            for (const pid_t pid : starts)
                if (running(pid))
                    left.push_back(pid);
            if (!session.program_running() && left.size() <= 1 &&
                (left.empty() || session.visible_windows() == 1) && Clock::now() > settled - 5s)
                break;
        }
        EXPECT_LE(most, 1) << "two windows at once";
        EXPECT_LE(left.size(), 1u) << "two copies at once";
        doubled += most > 1 || left.size() > 1;
        for (const pid_t pid : left)
            ::kill(pid, SIGTERM);
        ASSERT_TRUE(
            wait_until([&] { return std::none_of(left.begin(), left.end(), running); }, 5s));
        ASSERT_TRUE(wait_until([&] { return !session.program_running(); }, 5s));
    }
    EXPECT_EQ(doubled, 0) << "of " << rounds << " rounds";
    std::vector<std::string> left_behind;
    for (const auto& entry : fs::directory_iterator(runtime))
        if (entry.path().filename().string().starts_with("tovalo-"))
            left_behind.push_back(entry.path().filename().string());
    EXPECT_EQ(left_behind, std::vector<std::string>{});
}

TEST_P(Window, AnOrdinaryAccountInAFolderItMayNotWriteRunsOneCopyAndSaysChangesAreUnsaved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start the program as another account";
    // The program installed by root, as under Program Files: others may run it, not write there.
    fs::permissions(session->temp_dir(), fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
    const std::vector<std::string> env = ordinary_account_env();

    ASSERT_TRUE(session->move_pointer(100, 300));
    session->start_program_with(app / "tovalo", env, NOBODY);
    ASSERT_TRUE(session->wait_geometry(COLLAPSED, 15s)) << session->program_log();
    EXPECT_EQ(session->run_to_exit(app / "tovalo", 10s, env, NOBODY), 0);
    EXPECT_TRUE(session->wait_geometry(EXPANDED, 3s)) << "the running copy did not slide out";
    EXPECT_EQ(session->visible_windows(), 1);

    click_entry();
    ASSERT_TRUE(session->type("call mum"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until([&] { return shows_unsaved(); }, 3s))
        << "no red 未保存 beside the count";
    EXPECT_EQ(rows(shot()).size(), 1u) << "the plan stays on screen";
    EXPECT_FALSE(fs::exists(app / "plans.json"));
}

TEST_P(Window, TheArchiveRunsWhereverItIsUnpackedAndKeepsItsPlansThere)
{
    const fs::path unpacked = session->temp_dir() / "somewhere else";
    fs::create_directories(unpacked);
    const std::string untar =
        "tar -xzf '" + std::string(TOVALO_ARCHIVE) + "' -C '" + unpacked.string() + "'";
    ASSERT_EQ(std::system(untar.c_str()), 0) << "no archive: " << TOVALO_ARCHIVE;
    const fs::path folder = unpacked / "tovalo";
    for (const char* file :
         {"tovalo", "assets/mascot_crayfish_peek.png", "assets/mascot_crayfish_72@2x.png",
          "install-desktop-entry.sh", "README.txt"})
        EXPECT_TRUE(fs::exists(folder / file)) << file;
    // Stripped, its symbols kept beside the build, which the program names.
    const std::string sections = "objdump -h '" + (folder / "tovalo").string() + "'";
    FILE* pipe = ::popen(sections.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listed;
    for (char buffer[4096]; std::fgets(buffer, sizeof buffer, pipe);)
        listed += buffer;
    ::pclose(pipe);
    EXPECT_EQ(listed.find(" .debug_"), std::string::npos) << listed;
    EXPECT_NE(listed.find(" .gnu_debuglink"), std::string::npos) << listed;
    ASSERT_TRUE(session->move_pointer(100, 300));
    session->start_program(folder / "tovalo");
    ASSERT_TRUE(session->wait_geometry(COLLAPSED, 15s));
    expand();
    click_entry();
    ASSERT_TRUE(session->type("buy milk"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until(
        [&] { return read_file(folder / "plans.json") == one_plan("buy milk", false); }, 3s));
    EXPECT_FALSE(fs::exists(app / "plans.json"));
}

TEST_P(Window, CopiesInTwoDirectoriesRunSideBySide)
{
    start();
    const fs::path second = session->temp_dir() / "second";
    fs::create_directories(second);
    fs::copy_file(app / "tovalo", second / "tovalo");
    session->start_another(second / "tovalo");
    EXPECT_TRUE(wait_until([&] { return session->visible_windows() == 2; }, 10s));
    EXPECT_EQ(session->geometry(), COLLAPSED); // the first was not disturbed
}

TEST_P(Window, RunsAsAnX11ClientInAWaylandSessionWithXWayland)
{
    // Qt would go for Wayland here, and fail: there is no Wayland server.
    ASSERT_TRUE(session->move_pointer(100, 300));
    session->start_program_with(app / "tovalo",
                                {"WAYLAND_DISPLAY=wayland-tovalo-test", "XDG_SESSION_TYPE=wayland",
                                 "QT_QPA_PLATFORM=wayland"});
    EXPECT_TRUE(session->wait_geometry(COLLAPSED, 15s));
    expand();
}

// The program at the common scaling settings: pictures painted for the scale,
// the see-through edge exact in device pixels.
class Scaled : public ::testing::TestWithParam<double> {};

TEST_P(Scaled, TheCrayfishHasNoKeyColouredFringe)
{
    const double scale = GetParam();
    XSession session(1600, 1200, false);
    ASSERT_TRUE(session.ok());
    const fs::path app = session.install_program();
    ASSERT_TRUE(session.move_pointer(100, 300));
    session.start_program_with(app / "tovalo", {"QT_SCALE_FACTOR=" + std::to_string(scale)});
    std::optional<WindowGeometry> g;
    ASSERT_TRUE(wait_until([&] { return (g = session.geometry()) && g->width < 200; }, 15s));
    const auto device = [&](int logical) { return static_cast<int>(std::lround(logical * scale)); };
    EXPECT_EQ(g->width, device(56));
    // Qt rounds the logical screen (1066.7 wide at 150 %): within a device pixel.
    EXPECT_NEAR(g->x + g->width, 1600, 1) << "at the right edge";

    // Near the key colour: what an edge pixel blended with #ff00ff looks like.
    const auto near_key = [](const Rgb& p) { return p.r > 160 && p.b > 160 && p.g < 120; };
    const auto check = [&](const char* state, int x, int y, int width, int height) {
        SCOPED_TRACE(state);
        int fringe = 0, shell = 0;
        const bool painted = wait_until(
            [&] {
                const auto shot = session.screen(x, y, std::min(width, 1600 - x), height);
                if (!shot)
                    return false;
                fringe = shell = 0;
                for (const Rgb& p : shot->pixels) {
                    fringe += near_key(p) ? 1 : 0;
                    shell += p == Rgb{0xe4, 0x57, 0x2e} ? 1 : 0;
                }
                return shell > 0;
            },
            3s);
        EXPECT_TRUE(painted) << "no crayfish";
        EXPECT_EQ(fringe, 0) << "pixels near the key colour are shown";
        // The whole crayfish: about as much shell as at 1x (290 pixels), times the area.
        EXPECT_GT(shell, static_cast<int>(250 * scale * scale));
    };
    check("collapsed", g->x, g->y, g->width, g->height);

    ASSERT_TRUE(session.glide_pointer(g->x + g->width / 2, g->y + g->height / 2));
    std::optional<WindowGeometry> out;
    ASSERT_TRUE(
        wait_until([&] { return (out = session.geometry()) && out->width == device(400); }, 3s));
    check("expanded", out->x, out->y, device(56), out->height);
}

INSTANTIATE_TEST_SUITE_P(X11, Scaled, ::testing::Values(1.0, 1.25, 1.5, 2.0),
                         [](const auto& param_info) {
                             return "At" + std::to_string(static_cast<int>(param_info.param * 100));
                         });

// The screen changing under the running program, on a server whose RandR can
// change its resolution.
class ScreenChange : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        session = std::make_unique<XSession>(800, 600, GetParam(), XSession::Server::Xephyr);
        ASSERT_TRUE(session->ok()) << "no nested X server";
        app = session->install_program();
        ASSERT_TRUE(session->move_pointer(100, 300));
        session->start_program(app / "tovalo");
        ASSERT_TRUE(session->wait_geometry(COLLAPSED, 15s));
    }
    std::unique_ptr<XSession> session;
    fs::path app;
};

TEST_P(ScreenChange, TheWindowFollowsTheResolutionCollapsedOrExpanded)
{
    // Larger: x at the new right edge, y kept.
    ASSERT_TRUE(session->resize_screen(1024, 768));
    EXPECT_TRUE(session->wait_geometry({968, 70, 56, 88}, 3s)) << "not at the new right edge";

    // Out, then smaller while it is out: it stays out, at the new edge.
    ASSERT_TRUE(session->glide_pointer(996, 114));
    ASSERT_TRUE(session->wait_geometry({624, 70, 400, 460}, 3s));
    ASSERT_TRUE(session->glide_pointer(800, 200));
    ASSERT_TRUE(session->resize_screen(640, 480));
    // 480 high: the expanded window is clamped as a drag is, to 480 - 460 - 40.
    EXPECT_TRUE(session->wait_geometry({240, -20, 400, 460}, 3s));
    EXPECT_EQ(session->visible_windows(), 1);

    // Back to the first size: -20 is above the screen's top now, so 0; and it
    // slides back as usual once the pointer leaves.
    ASSERT_TRUE(session->resize_screen(800, 600));
    EXPECT_TRUE(session->wait_geometry({400, 0, 400, 460}, 3s));
    ASSERT_TRUE(session->glide_pointer(100, 300));
    EXPECT_TRUE(session->wait_geometry({744, 0, 56, 88}, 3s));
    EXPECT_TRUE(session->program_running());
}

INSTANTIATE_TEST_SUITE_P(X11, ScreenChange, ::testing::Values(false, true),
                         [](const auto& param_info) {
                             return param_info.param ? std::string("WithOpenbox")
                                                     : std::string("WithoutWindowManager");
                         });

INSTANTIATE_TEST_SUITE_P(X11, Window, ::testing::Values(false, true), [](const auto& param_info) {
    return param_info.param ? std::string("WithOpenbox") : std::string("WithoutWindowManager");
});

namespace {

std::string json(const tovalo::PlanList& plans)
{
    return tovalo::serialize_plans(plans, "\n");
}

// Another program writing plans.json, the ways editors and sync clients do.
struct Writer {
    const char* name;
    std::function<void(const fs::path&, const std::string&)> write;
};

const Writer WRITERS[] = {
    {"in place, as an editor saves",
     [](const fs::path& f, const std::string& c) { std::ofstream(f, std::ios::binary) << c; }},
    {"a new version renamed over it, as a sync client does",
     [](const fs::path& f, const std::string& c) {
         const fs::path temp = f.parent_path() / ".plans.json.sync-part";
         std::ofstream(temp, std::ios::binary) << c;
         fs::rename(temp, f);
     }},
    {"deleted, then written again a moment later",
     [](const fs::path& f, const std::string& c) {
         fs::remove(f);
         std::this_thread::sleep_for(300ms);
         std::ofstream(f, std::ios::binary) << c;
     }},
    {"in two pieces, a moment apart",
     [](const fs::path& f, const std::string& c) {
         std::ofstream out(f, std::ios::binary);
         out << c.substr(0, c.size() / 2) << std::flush;
         std::this_thread::sleep_for(150ms);
         out << c.substr(c.size() / 2);
     }},
};

} // namespace

class SharedFile : public Window {
protected:
    // chattr +i: a folder that takes no new file, even from root, until -i.
    bool make_immutable(bool on)
    {
        return session->run_command_to_exit({"chattr", on ? "+i" : "-i", app.string()}, 5s) ==
               std::optional<int>(0);
    }
    // The note shows plan a, its folder takes no new file (left so), and a plan
    // typed now stays unsaved. Skipped where chattr +i does not work.
    void add_unsaved(const std::string& text)
    {
        if (!make_immutable(true))
            GTEST_SKIP() << "chattr +i does not work on " << app;
        make_immutable(false);
        start(json({{"a", false}}));
        expand();
        ASSERT_TRUE(make_immutable(true));
        click_entry();
        ASSERT_TRUE(session->type(text));
        ASSERT_TRUE(session->key("Return"));
        EXPECT_TRUE(wait_until([&] { return shows_unsaved(); }, 3s)) << "no red 未保存";
    }
    // The list shows this many rows, within a second and a margin.
    bool shows_rows(std::size_t count)
    {
        return wait_until([&] { return rows(shot()).size() == count; }, 3s);
    }
    void exercise(const Writer& writer)
    {
        SCOPED_TRACE(writer.name);
        const fs::path file = app / "plans.json";
        start(json({{"a", false}}));
        // While the panel is hidden: they add a plan; it is there when the
        // panel comes out, and a plan typed here joins it.
        writer.write(file, json({{"a", false}, {"t1", false}}));
        expand();
        ASSERT_TRUE(shows_rows(2)) << "their plan is not shown";
        click_entry();
        ASSERT_TRUE(session->type("m1"));
        ASSERT_TRUE(session->key("Return"));
        ASSERT_TRUE(wait_file(json({{"a", false}, {"t1", false}, {"m1", false}}))) << plans_file();
        ASSERT_TRUE(shows_rows(3)); // its own change on screen before theirs comes

        // While it is out: they tick a plan and add one; then 删除 here.
        writer.write(file, json({{"a", true}, {"t1", false}, {"m1", false}, {"t2", false}}));
        ASSERT_TRUE(shows_rows(4));
        std::vector<Box> r = rows(shot());
        const Box red = shot().find(Rgb{0xd9, 0x30, 0x25}, Box{200, r[2].top, 399, r[2].bottom});
        ASSERT_FALSE(red.empty());
        ASSERT_TRUE(session->click(sx(red.cx()), sy(red.cy())));
        ASSERT_TRUE(wait_file(json({{"a", true}, {"t1", false}, {"t2", false}}))) << plans_file();
        ASSERT_TRUE(shows_rows(3));

        // They edit a plan and add one; a tick here.
        writer.write(file, json({{"a", true}, {"t1 again", false}, {"t2", false}, {"t3", false}}));
        ASSERT_TRUE(shows_rows(4));
        r = rows(shot());
        ASSERT_TRUE(session->click(sx(84), sy(r[2].cy())));
        ASSERT_TRUE(
            wait_file(json({{"a", true}, {"t1 again", false}, {"t2", true}, {"t3", false}})))
            << plans_file();

        // They remove a plan; an edit here, by a double-click on the text.
        writer.write(file, json({{"a", true}, {"t1 again", false}, {"t2", true}}));
        ASSERT_TRUE(shows_rows(3));
        r = rows(shot());
        edit_by_double_click(r[1], "edited");
        ASSERT_TRUE(wait_file(json({{"a", true}, {"edited", false}, {"t2", true}})))
            << plans_file();
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(app))
            names.push_back(e.path().filename().string());
        for (const std::string& name : names)
            EXPECT_EQ(name.find("unreadable"), std::string::npos)
                << "set aside: " << name << ": " << read_file(app / name);
    }
};

TEST_P(Window, APlanFileTheAccountMayNotReadYetIsNoEmptyListAndShowsOnceItMay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start the program as another account";
    // The account's own folder and file, closed to it for a moment (a restore,
    // a sync client, a permission set wrong and put right).
    fs::permissions(session->temp_dir(),
                    fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    ASSERT_EQ(::chown(app.c_str(), NOBODY, NOBODY), 0);
    const fs::path file = app / "plans.json";
    const std::string theirs = json({{"a", false}, {"b", true}});
    std::ofstream(file, std::ios::binary) << theirs;
    ASSERT_EQ(::chown(file.c_str(), NOBODY, NOBODY), 0);
    fs::permissions(file, fs::perms::none);
    const std::vector<std::string> env = ordinary_account_env();

    ASSERT_TRUE(session->move_pointer(100, 300));
    session->start_program_with(app / "tovalo", env, NOBODY);
    ASSERT_TRUE(session->wait_geometry(COLLAPSED, 15s)) << session->program_log();
    expand();
    EXPECT_TRUE(wait_until([&] { return shows_unsaved(); }, 3s))
        << "no red word beside the count"; // the red of 未保存, saying it cannot be read yet
    EXPECT_EQ(rows(shot()).size(), 0u);
    click_entry();
    ASSERT_TRUE(session->type("mine"));
    ASSERT_TRUE(session->key("Return"));
    ASSERT_TRUE(wait_until([&] { return rows(shot()).size() == 1u; }, 3s));

    // Readable again: its plans show by themselves, the plan typed meanwhile
    // joins them, and nothing was set aside.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(wait_until(
        [&] {
            return plans_file() == json({{"a", false}, {"b", true}, {"mine", false}});
        },
        10s))
        << plans_file();
    EXPECT_TRUE(wait_until([&] { return rows(shot()).size() == 3u; }, 3s));
    EXPECT_TRUE(wait_until([&] { return !shows_unsaved(); }, 3s));
    for (const auto& e : fs::directory_iterator(app))
        EXPECT_EQ(e.path().filename().string().find("unreadable"), std::string::npos) << e.path();
}

TEST_P(Window, WithThePanelInKeysOnTheOnlyWindowReachNoneOfItsElements)
{
    const std::string plans = json({{"a", false}});
    start(plans);
    expand();
    click_entry();
    ASSERT_TRUE(session->type("half"));
    ASSERT_TRUE(session->key("Escape"));
    ASSERT_TRUE(session->wait_geometry(COLLAPSED, 2s));
    // The note the only window: the keyboard is on it, as a window manager
    // leaves it there with no other window to give it to.
    ASSERT_TRUE(session->xdotool({"windowfocus", "--sync", std::to_string(session->window_id())}));
    for (const char* key : {"Tab", "shift+Tab", "space", "Tab", "h", "i", "Return", "shift+Tab",
                            "shift+Tab", "space"})
        ASSERT_TRUE(session->key(key)) << key;
    EXPECT_FALSE(wait_until([&] { return !session->program_running(); }, 1s))
        << "a key pressed the hidden ×";
    EXPECT_EQ(plans_file(), plans) << "a key added or ticked a plan on the hidden panel";
    EXPECT_EQ(session->geometry(), COLLAPSED);

    // A hover brings it out as ever, with the text left in the field.
    ASSERT_TRUE(session->glide_pointer(772, 114));
    ASSERT_TRUE(session->wait_geometry(EXPANDED, 3s));
    click_entry();
    ASSERT_TRUE(session->type(" done"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_file(json({{"a", false}, {"half done", false}}))) << plans_file();
}

TEST_P(SharedFile, AnEditorSavingInPlaceIsShownAndKept)
{
    exercise(WRITERS[0]);
}

TEST_P(SharedFile, ASyncClientRenamingANewVersionOverItIsShownAndKept)
{
    exercise(WRITERS[1]);
}

TEST_P(SharedFile, AFileDeletedAndWrittenAgainIsNoEmptyList)
{
    exercise(WRITERS[2]);
}

TEST_P(SharedFile, AFileWrittenInPiecesIsReadOnceWholeAndNeverSetAside)
{
    exercise(WRITERS[3]);
}

namespace {
// The rescue files in the account's data folder, not the memory of versions beside them.
std::vector<fs::path> rescue_files(const fs::path& data)
{
    std::vector<fs::path> files;
    std::error_code none;
    for (const auto& file : fs::directory_iterator(data, none)) {
        if (file.path().filename().string().starts_with("rescue-"))
            files.push_back(file.path());
    }
    return files;
}
} // namespace

TEST_P(SharedFile, AFailedSaveIsTriedAgainByItselfAndAQuitWhileUnsavedKeepsThePlans)
{
    add_unsaved("b");
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(make_immutable(false));
    // No key, no click: the next try saves it.
    EXPECT_TRUE(wait_until(
        [&] {
            return plans_file() == json({{"a", false}, {"b", false}});
        },
        5s))
        << plans_file();
    EXPECT_TRUE(wait_until([&] { return !shows_unsaved(); }, 2s));

    // Unsaved at the end: kept in the account's own data folder, and back at
    // the next start in this folder.
    ASSERT_TRUE(make_immutable(true));
    ASSERT_TRUE(session->type("c"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until([&] { return shows_unsaved(); }, 3s));
    session->stop_program();
    ASSERT_TRUE(make_immutable(false));
    EXPECT_EQ(plans_file(), json({{"a", false}, {"b", false}}));
    const fs::path rescue_dir = session->temp_dir() / "data" / "tovalo";
    ASSERT_TRUE(fs::exists(rescue_dir)) << session->program_log();
    EXPECT_NE(session->program_log().find(rescue_dir.string()), std::string::npos)
        << "says where: " << session->program_log();
    start();
    EXPECT_TRUE(wait_file(json({{"a", false}, {"b", false}, {"c", false}}))) << plans_file();
    EXPECT_TRUE(wait_until([&] { return rescue_files(rescue_dir).empty(); }, 3s))
        << "the rescue stays after it was saved";
}

TEST_P(SharedFile, TheXServerGoingAwayKeepsWhatCouldNotBeSaved)
{
    add_unsaved("gone");
    if (IsSkipped() || HasFatalFailure())
        return;

    // The session ends under the program without a word: its X server goes.
    session->end_server();
    EXPECT_TRUE(session->wait_program_exit(20s).has_value()) << "still running without a display";
    ASSERT_TRUE(make_immutable(false));
    EXPECT_EQ(plans_file(), json({{"a", false}}));
    const fs::path rescue_dir = session->temp_dir() / "data" / "tovalo";
    std::string rescued;
    for (const fs::path& file : rescue_files(rescue_dir))
        rescued += read_file(file);
    EXPECT_NE(rescued.find("\"gone\""), std::string::npos) << session->program_log();
    EXPECT_NE(session->program_log().find(rescue_dir.string()), std::string::npos)
        << "says where: " << session->program_log();
}

INSTANTIATE_TEST_SUITE_P(X11, SharedFile, ::testing::Values(false, true),
                         [](const auto& param_info) {
                             return param_info.param ? std::string("WithOpenbox")
                                                     : std::string("WithoutWindowManager");
                         });

namespace {

// What a command prints, for the few whose output names something (a loop device).
std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

} // namespace

// The program's folder where people keep it: FAT, exFAT and NTFS sticks and a
// network folder over ssh, each through its FUSE client, as many desktops mount them.
class Places : public Window {
protected:
    void TearDown() override
    {
        session->stop_program();
        for (auto it = _undo.rbegin(); it != _undo.rend(); ++it)
            (*it)();
        _undo.clear();
    }

    // Mounts a file system of this kind on a fresh folder; nothing, and why in
    // why, where this machine cannot.
    std::optional<fs::path> mount(const std::string& kind, std::string& why)
    {
        const fs::path base = session->temp_dir() / ("place-" + kind);
        const fs::path point = base / "mnt";
        fs::create_directories(point);
        if (!fs::exists("/dev/fuse")) {
            why = "no /dev/fuse";
            return std::nullopt;
        }
        const auto run = [&](const std::vector<std::string>& argv) {
            return session->run_command_to_exit(argv, 30s) == std::optional<int>(0);
        };
        const std::string image = (base / "stick.img").string();
        bool mounted = false;
        if (kind == "fat") {
            mounted = run({"truncate", "-s", "64M", image}) && run({"mkfs.vfat", image}) &&
                      run({"fusefat", "-o", "rw+", image, point.string()});
        } else if (kind == "exfat") {
            if (!fs::exists("/dev/loop-control")) {
                why = "no loop devices";
                return std::nullopt;
            }
            if (run({"truncate", "-s", "64M", image}) && run({"mkfs.exfat", image})) {
                const std::string loop = output_of("losetup -f --show " + image);
                if (!loop.empty()) {
                    _undo.push_back([loop] { output_of("losetup -d " + loop); });
                    mounted = run({"mount.exfat-fuse", loop, point.string()});
                }
            }
        } else if (kind == "ntfs") {
            mounted = run({"truncate", "-s", "64M", image}) && run({"mkntfs", "-F", "-Q", image}) &&
                      run({"ntfs-3g", image, point.string()});
        } else if (kind == "sshfs") {
            mounted = start_ssh_server(base) && mount_share(base, point);
        }
        if (!mounted) {
            why = "could not mount " + kind + " here";
            return std::nullopt;
        }
        _undo.push_back([point] { output_of("fusermount -u -z " + point.string() + " 2>&1"); });
        return point;
    }

    // The program copied there as a file manager copies it: with the modes the
    // file system gives (FAT has none to set), executable where it keeps modes.
    fs::path install_on(const fs::path& place)
    {
        const fs::path folder = place / "tovalo";
        const auto copy = [](const fs::path& from, const fs::path& to) {
            std::ifstream in(from, std::ios::binary);
            std::ofstream(to, std::ios::binary) << in.rdbuf();
        };
        fs::create_directories(folder / "assets");
        copy(app / "tovalo", folder / "tovalo");
        std::error_code unsupported;
        fs::permissions(folder / "tovalo", fs::perms::owner_exec, fs::perm_options::add,
                        unsupported);
        for (const auto& picture : fs::directory_iterator(app / "assets"))
            copy(picture.path(), folder / "assets" / picture.path().filename());
        return folder;
    }

    // Started, then started again: the panel comes out with the field ready.
    void start_ready(const fs::path& folder)
    {
        // Away from the window (xdotool's --sync waits for a motion that never
        // comes when the pointer is there already).
        if (session->pointer() != std::pair{100, 300}) {
            ASSERT_TRUE(session->move_pointer(100, 300));
        }
        session->start_program(folder / "tovalo");
        ASSERT_TRUE(session->wait_geometry(COLLAPSED, 20s)) << session->program_log();
        ASSERT_EQ(session->run_to_exit(folder / "tovalo", 10s), 0);
        ASSERT_TRUE(session->wait_geometry(EXPANDED, 3s));
    }

    bool wait_plans(const fs::path& folder, const tovalo::PlanList& plans)
    {
        return wait_until([&] { return read_file(folder / "plans.json") == json(plans); }, 5s);
    }

    // The program on a file system of this kind, started and out with its field
    // ready; the test is skipped where none can be mounted.
    void ready_on(const std::string& kind, fs::path& place, fs::path& folder)
    {
        std::string why;
        const auto mounted = mount(kind, why);
        if (!mounted)
            GTEST_SKIP() << why;
        place = *mounted;
        folder = install_on(place);
        start_ready(folder);
    }

    void works_as_on_a_local_disk(const std::string& kind)
    {
        fs::path place, folder;
        ready_on(kind, place, folder);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(session->type("buy milk"));
        ASSERT_TRUE(session->key("Return"));
        ASSERT_TRUE(wait_plans(folder, {{"buy milk", false}})) << session->program_log();
        ASSERT_TRUE(session->type("call mum"));
        ASSERT_TRUE(session->key("Return"));
        ASSERT_TRUE(wait_plans(folder, {{"buy milk", false}, {"call mum", false}}));
        // Tab: 新增, 清除已完成, the first plan's box; Space ticks it.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(session->key("Tab"));
        ASSERT_TRUE(session->key("space"));
        ASSERT_TRUE(wait_plans(folder, {{"buy milk", true}, {"call mum", false}}));
        // On to the second plan's 删除.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(session->key("Tab"));
        ASSERT_TRUE(session->key("space"));
        ASSERT_TRUE(wait_plans(folder, {{"buy milk", true}}));
        EXPECT_FALSE(shows_unsaved());
        session->stop_program();
        // Again: the plans are there, and a second start finds the first.
        start_ready(folder);
        EXPECT_EQ(rows(shot()).size(), 1u);
        EXPECT_EQ(read_file(folder / "plans.json"), json({{"buy milk", true}}));
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "tovalo" || name == "assets" || name == "plans.json")
                << "left behind: " << name;
        }
        session->stop_program();
    }

    // The network folder mounted by mount("sshfs") mounted once more, as
    // another computer mounts the same share.
    std::optional<fs::path> mount_share_again()
    {
        const fs::path base = session->temp_dir() / "place-sshfs";
        const fs::path point = base / "mnt-other";
        fs::create_directories(point);
        if (!mount_share(base, point))
            return std::nullopt;
        _undo.push_back([point] { output_of("fusermount -u -z " + point.string() + " 2>&1"); });
        return point;
    }

private:
    static constexpr int SSH_PORT = 42622;

    bool mount_share(const fs::path& base, const fs::path& point)
    {
        return session->run_command_to_exit(
                   {"sshfs", "-p", std::to_string(SSH_PORT), "-o",
                    "IdentityFile=" + (base / "key").string(), "-o", "StrictHostKeyChecking=no",
                    "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
                    "root@127.0.0.1:" + (base / "remote").string(), point.string()},
                   30s) == std::optional<int>(0);
    }

    // sshd on the loopback address alone, with a throwaway host key and a key
    // of the session's own.
    bool start_ssh_server(const fs::path& base)
    {
        fs::create_directories(base / "remote");
        fs::create_directories("/run/sshd"); // sshd's privilege separation wants it
        const auto key = [&](const std::string& name) {
            return session->run_command_to_exit({"ssh-keygen", "-q", "-t", "ed25519", "-N", "",
                                                 "-f", (base / name).string()},
                                                10s) == std::optional<int>(0);
        };
        if (!key("host") || !key("key"))
            return false;
        fs::copy_file(base / "key.pub", base / "authorized");
        std::ofstream(base / "sshd_config")
            << "Port " << SSH_PORT << "\nListenAddress 127.0.0.1\nHostKey "
            << (base / "host").string() << "\nAuthorizedKeysFile " << (base / "authorized").string()
            << "\nPermitRootLogin prohibit-password\nStrictModes no\nUsePAM no\nPidFile "
            << (base / "sshd.pid").string() << "\nSubsystem sftp internal-sftp\n";
        if (session->run_command_to_exit({"/usr/sbin/sshd", "-f", (base / "sshd_config").string(),
                                          "-E", (base / "sshd.log").string()},
                                         10s) != std::optional<int>(0))
            return false;
        const fs::path pid = base / "sshd.pid";
        _undo.push_back([pid] {
            if (const int p = std::atoi(read_file(pid).c_str()); p > 0)
                ::kill(p, SIGTERM);
        });
        return wait_until([&] { return fs::exists(pid); }, 5s);
    }

    std::vector<std::function<void()>> _undo;
};

TEST_P(Places, AFatStickWorksAsALocalDisk)
{
    works_as_on_a_local_disk("fat");
}

TEST_P(Places, AnExFatStickWorksAsALocalDisk)
{
    works_as_on_a_local_disk("exfat");
}

TEST_P(Places, AnNtfsStickWorksAsALocalDisk)
{
    works_as_on_a_local_disk("ntfs");
}

TEST_P(Places, ANetworkFolderOverSshWorksAsALocalDisk)
{
    works_as_on_a_local_disk("sshfs");
}

TEST_P(Places, AStickPulledOutUnderTheNoteGetsNothingWrittenIntoItsMountPoint)
{
    fs::path place, folder;
    ready_on("fat", place, folder);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(session->type("buy milk"));
    ASSERT_TRUE(session->key("Return"));
    ASSERT_TRUE(wait_plans(folder, {{"buy milk", false}}));
    // Pulled out: the path is the bare mount point on the local disk now.
    output_of("fusermount -u -z " + place.string());
    ASSERT_TRUE(wait_until([&] { return !fs::exists(folder); }, 5s));
    ASSERT_TRUE(session->type("call mum"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until([&] { return shows_unsaved(); }, 5s)) << "no red 未保存";
    fs::create_directories(folder); // even where a folder of that name turns up again
    ASSERT_TRUE(session->type("one more"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until([&] { return shows_unsaved(); }, 5s));
    EXPECT_TRUE(fs::is_empty(folder)) << "a save went to another folder at the path";
    EXPECT_EQ(session->geometry(), EXPANDED);
}

TEST_P(Places, AHungShareLeavesTheNoteAnsweringAndItsChangeIsSavedOnceItResumes)
{
    std::string why;
    const auto place = mount("fat", why);
    if (!place)
        GTEST_SKIP() << why;
    // The plans on the stick, the program on the local disk: a program whose
    // own code lies on a hung stick would wait for its pages.
    std::ofstream(*place / "plans.json", std::ios::binary) << json({{"a", false}});
    fs::create_symlink(*place / "plans.json", app / "plans.json");
    start_ready(app);
    const std::string server =
        output_of("pgrep -f 'fusefat.*" + (place->parent_path() / "stick.img").string() + "'");
    ASSERT_FALSE(server.empty()) << "no fusefat process";
    const pid_t fusefat = std::atoi(server.c_str());
    ASSERT_EQ(::kill(fusefat, SIGSTOP), 0);
    ASSERT_TRUE(session->type("b"));
    ASSERT_TRUE(session->key("Return"));
    // The note still answers the keys and the pointer while the save waits.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(session->key("Escape"));
    EXPECT_TRUE(session->wait_geometry(COLLAPSED, 3s)) << "Esc went unanswered";
    ASSERT_TRUE(session->glide_pointer(772, 114));
    EXPECT_TRUE(session->wait_geometry(EXPANDED, 3s)) << "the pointer went unanswered";
    ::kill(fusefat, SIGCONT);
    EXPECT_TRUE(wait_plans(*place, {{"a", false}, {"b", false}}));
    EXPECT_TRUE(wait_until([&] { return !shows_unsaved(); }, 3s));
}

TEST_P(Places, ASecondStartAfterTheStickWasMountedAgainFindsTheRunningCopy)
{
    fs::path place, folder;
    ready_on("fat", place, folder);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(session->key("Escape"));
    ASSERT_TRUE(session->wait_geometry(COLLAPSED, 3s));
    // Its server dies, and the stick is mounted again at the same place: the
    // folder's lock, taken on the old mount, holds nothing on the new one.
    const std::string image = (place.parent_path() / "stick.img").string();
    output_of("pkill -KILL -f 'fusefat.*" + image + "'");
    output_of("fusermount -u -z " + place.string() + " 2>&1");
    ASSERT_EQ(session->run_command_to_exit({"fusefat", "-o", "rw+", image, place.string()}, 30s),
              std::optional<int>(0));
    ASSERT_TRUE(fs::exists(folder / "tovalo"));
    EXPECT_EQ(session->run_to_exit(folder / "tovalo", 20s), 0) << session->program_log();
    EXPECT_TRUE(session->wait_geometry(EXPANDED, 3s)) << "the running copy did not come out";
    EXPECT_EQ(session->visible_windows(), 1);
}

TEST_P(Places, TwoComputersOnOneNetworkFolderKeepEveryPlanTypedOnEither)
{
    fs::path place, folder;
    ready_on("sshfs", place, folder);
    if (IsSkipped() || HasFatalFailure())
        return;
    // The other computer: the same share mounted again, its own screen and
    // its own account's runtime directory. The folder's lock holds per mount,
    // so a copy runs there too.
    const auto other = mount_share_again();
    ASSERT_TRUE(other) << "could not mount the share again";
    XSession work(800, 600, false);
    ASSERT_TRUE(work.ok());
    const fs::path work_folder = *other / "tovalo";
    work.start_program(work_folder / "tovalo");
    ASSERT_TRUE(work.wait_geometry(COLLAPSED, 20s)) << work.program_log();
    ASSERT_EQ(work.run_to_exit(work_folder / "tovalo", 10s), 0);
    ASSERT_TRUE(work.wait_geometry(EXPANDED, 3s));
    EXPECT_EQ(session->visible_windows(), 1);
    // Typed on one, then on the other, which has not seen it: both kept.
    ASSERT_TRUE(session->type("home 1"));
    ASSERT_TRUE(session->key("Return"));
    ASSERT_TRUE(wait_plans(folder, {{"home 1", false}}));
    ASSERT_TRUE(work.type("work 1"));
    ASSERT_TRUE(work.key("Return"));
    EXPECT_TRUE(wait_plans(folder, {{"home 1", false}, {"work 1", false}}))
        << read_file(folder / "plans.json");
    ASSERT_TRUE(session->type("home 2"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_plans(folder, {{"home 1", false}, {"work 1", false}, {"home 2", false}}))
        << read_file(folder / "plans.json");
    work.stop_program();
}

INSTANTIATE_TEST_SUITE_P(X11, Places, ::testing::Values(false),
                         [](const auto&) { return std::string("WithoutWindowManager"); });

// Two computers sharing plans through a synced folder: each runs the note on
// its own copy of the folder, and a sync client copies a changed plans.json to
// the other side by renaming a new version over it.
TEST(TwoComputers, EveryPlanTypedOnEitherSurvivesASyncedFolder)
{
    XSession home(800, 600, false), work(800, 600, false);
    ASSERT_TRUE(home.ok() && work.ok()) << "no X server";
    const fs::path home_app = home.install_program(), work_app = work.install_program();
    std::atomic<bool> stop = false;
    std::thread sync_client([&] {
        std::string synced;
        const auto copy = [](const fs::path& to, const std::string& content) {
            const fs::path part = to.parent_path() / ".plans.json.sync-part";
            std::ofstream(part, std::ios::binary) << content;
            fs::rename(part, to);
        };
        while (!stop) {
            const std::string a = read_file(home_app / "plans.json");
            const std::string b = read_file(work_app / "plans.json");
            if (a != synced && b == synced && !a.empty()) {
                copy(work_app / "plans.json", a);
                synced = a;
            } else if (b != synced && a == synced && !b.empty()) {
                copy(home_app / "plans.json", b);
                synced = b;
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    const auto ready = [](XSession& s, const fs::path& app) {
        s.move_pointer(100, 300);
        s.start_program(app / "tovalo");
        return s.wait_geometry(COLLAPSED, 15s) && s.run_to_exit(app / "tovalo", 10s) == 0 &&
               s.wait_geometry(EXPANDED, 3s);
    };
    const auto type = [](XSession& s, const std::string& text) {
        return s.type(text) && s.key("Return");
    };
    const auto both_hold = [&](const tovalo::PlanList& plans) {
        return wait_until(
            [&] {
                return read_file(home_app / "plans.json") == json(plans) &&
                       read_file(work_app / "plans.json") == json(plans);
            },
            5s);
    };
    EXPECT_TRUE(ready(home, home_app));
    EXPECT_TRUE(ready(work, work_app));
    // Typed on one side, then at once on the other, before anyone looks.
    EXPECT_TRUE(type(home, "home 1"));
    EXPECT_TRUE(wait_until([&] { return !read_file(work_app / "plans.json").empty(); }, 5s));
    EXPECT_TRUE(type(work, "work 1"));
    EXPECT_TRUE(both_hold({{"home 1", false}, {"work 1", false}}))
        << read_file(home_app / "plans.json") << read_file(work_app / "plans.json");
    EXPECT_TRUE(type(home, "home 2"));
    EXPECT_TRUE(wait_until(
        [&] { return read_file(work_app / "plans.json").find("home 2") != std::string::npos; },
        5s));
    EXPECT_TRUE(type(work, "work 2"));
    EXPECT_TRUE(
        both_hold({{"home 1", false}, {"work 1", false}, {"home 2", false}, {"work 2", false}}))
        << read_file(home_app / "plans.json") << read_file(work_app / "plans.json");
    stop = true;
    sync_client.join();
}
