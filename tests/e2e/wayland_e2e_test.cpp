// The real program in Wayland sessions, through the compositor's XWayland: Weston,
// KWin (KDE) and Mutter (GNOME), each nested in an Xvfb whose pointer and keys
// drive it for real. Pixels are read from what the compositor shows.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tovalo::e2e::read_file;
using tovalo::e2e::Rgb;
using tovalo::e2e::Snapshot;
using tovalo::e2e::wait_until;
using tovalo::e2e::WindowGeometry;
using tovalo::e2e::XSession;
using Compositor = XSession::Compositor;

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;
constexpr WindowGeometry AT_REST{968, 154, 56, 88};
constexpr WindowGeometry OUT{624, 154, 400, 460};
// The crayfish's picture: 56 x 88 pixels, of which these are fully transparent
// (the others are fully opaque).
constexpr int SEE_THROUGH_PIXELS = 3455;
constexpr Rgb KEY_COLOUR{0xff, 0x00, 0xff};

// The tab's pixels as the screen shows them that equal those of another picture.
int same_pixels(const Snapshot& a, const Snapshot& b)
{
    int same = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        same += a.pixels[i] == b.pixels[i] ? 1 : 0;
    return same;
}

class Wayland : public ::testing::TestWithParam<Compositor> {
protected:
    void SetUp() override
    {
        session = std::make_unique<XSession>(WIDTH, HEIGHT, GetParam());
        ASSERT_TRUE(session->ok()) << "the compositor or its XWayland did not come up";
        app = session->install_program();
    }

    bool start()
    {
        session->start_program(app / "tovalo");
        if (!session->wait_geometry(AT_REST, 20s))
            return false;
        // Weston in an X window shows a new surface at its next input, as a
        // session in use has all the time: a move over the desktop.
        const auto [x, y] = session->pointer();
        return session->glide_pointer(x + 8, y) && session->glide_pointer(x, y);
    }
    // Onto the crayfish from the left, as a hand moves the pointer.
    bool bring_out()
    {
        return session->glide_pointer(700, 214) && session->glide_pointer(1010, 214) &&
               session->wait_geometry(OUT, 5s);
    }
    bool stays_out_for(std::chrono::milliseconds time)
    {
        return !wait_until([&] { return session->geometry() != OUT; }, time);
    }
    // Under Weston the note is override-redirect: its window manager moves no
    // window it manages, and gives none other the keyboard.
    static bool has_keyboard() { return GetParam() != Compositor::Weston; }

    std::string plans() const { return read_file(app / "plans.json"); }

    std::unique_ptr<XSession> session;
    fs::path app;
};

TEST_P(Wayland, TheTabShowsTheDesktopAroundTheCrayfish)
{
    // The desktop there once the compositor has drawn it.
    std::optional<Snapshot> desktop;
    ASSERT_TRUE(wait_until(
        [&] {
            const auto before = desktop;
            desktop = session->screen(AT_REST.x, AT_REST.y, AT_REST.width, AT_REST.height);
            std::this_thread::sleep_for(100ms);
            return before && desktop &&
                   same_pixels(*before, *desktop) == AT_REST.width * AT_REST.height;
        },
        10s));
    ASSERT_TRUE(start());
    std::optional<Snapshot> tab;
    // Shown once the crayfish covers part of the desktop there.
    ASSERT_TRUE(wait_until(
        [&] {
            tab = session->screen(AT_REST.x, AT_REST.y, AT_REST.width, AT_REST.height);
            return tab && same_pixels(*tab, *desktop) <= AT_REST.width * AT_REST.height - 1000;
        },
        10s));
    // Its last paint: a compositor may still fade the window in, so two looks
    // 100 ms apart must agree, and the crayfish's surroundings must show.
    std::optional<Snapshot> before;
    wait_until(
        [&] {
            before = tab;
            std::this_thread::sleep_for(100ms);
            tab = session->screen(AT_REST.x, AT_REST.y, AT_REST.width, AT_REST.height);
            return before && tab && same_pixels(*before, *tab) == AT_REST.width * AT_REST.height &&
                   same_pixels(*tab, *desktop) >= SEE_THROUGH_PIXELS;
        },
        5s);
    ASSERT_TRUE(tab);
    EXPECT_GE(same_pixels(*tab, *desktop), SEE_THROUGH_PIXELS);
    EXPECT_TRUE(tab->find(KEY_COLOUR).empty());
}

TEST_P(Wayland, SlidesBackAfterThePointerLeavesForTheDesktopOrAWaylandWindow)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(bring_out());
    // Resting on it keeps it out.
    ASSERT_TRUE(session->glide_pointer(800, 400));
    EXPECT_TRUE(stays_out_for(1500ms));

    // Left, onto the desktop.
    ASSERT_TRUE(session->glide_pointer(300, 400));
    EXPECT_TRUE(session->wait_geometry(AT_REST, 3s));

    // Left, onto a native Wayland window, which the panel covers in part.
    ASSERT_TRUE(session->start_wayland_terminal());
    ASSERT_TRUE(session->click(450, 420)); // into it: it takes the keyboard and comes up
    ASSERT_TRUE(bring_out());
    std::this_thread::sleep_for(200ms); // painted
    const auto panel = session->snapshot();
    const auto shown = session->screen(700, 300, 1, 1);
    ASSERT_TRUE(panel && shown);
    EXPECT_EQ(shown->at(0, 0), panel->at(700 - OUT.x, 300 - OUT.y))
        << "the Wayland window covers the panel";
    ASSERT_TRUE(session->glide_pointer(450, 420));
    EXPECT_TRUE(session->wait_geometry(AT_REST, 3s));

    // Up, off its top edge onto the desktop: XWayland reports no leave there.
    ASSERT_TRUE(bring_out());
    ASSERT_TRUE(session->glide_pointer(800, 300));
    ASSERT_TRUE(session->glide_pointer(800, 80));
    EXPECT_TRUE(session->wait_geometry(AT_REST, 3s));
}

TEST_P(Wayland, TheKeysStayInTheUsersWindowWhileThePanelIsOut)
{
    const fs::path typed = session->temp_dir() / "typed";
    ASSERT_TRUE(session->start_terminal(typed));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(session->click(150, 380));
    ASSERT_TRUE(start());
    // Shown without taking the keyboard, and out without taking it either.
    ASSERT_TRUE(session->type("before"));
    ASSERT_TRUE(session->key("Return"));
    ASSERT_TRUE(bring_out());
    ASSERT_TRUE(session->type("while out"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until([&] { return read_file(typed) == "before\nwhile out\n"; }, 3s))
        << "the terminal got \"" << read_file(typed) << "\"";
    EXPECT_EQ(read_file(app / "plans.json").find("while out"), std::string::npos);
}

TEST_P(Wayland, DragsAlongTheEdge)
{
    // XWayland gives the pointer's place on a window as the compositor last
    // showed it plus where the window now is: while the window moves, Weston and
    // Mutter show it a frame late, and the positions jump by what it moved.
    if (GetParam() != Compositor::KWin)
        GTEST_SKIP() << "the pointer's positions on the moving window are off by its last move";
    // KWin too shows the window a frame late while the machine is busy: the
    // last position of a glide may then be off by its last step, until the
    // hand's next motion, here a pixel sideways as a resting hand makes.
    ASSERT_TRUE(start());
    ASSERT_TRUE(bring_out());
    // By the panel's head, 20 pixels below its top.
    ASSERT_TRUE(session->glide_pointer(824, 174));
    ASSERT_TRUE(session->button(true));
    ASSERT_TRUE(session->glide_pointer(824, 74));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(session->glide_pointer(825, 74));
    EXPECT_TRUE(session->wait_geometry({OUT.x, 54, OUT.width, OUT.height}, 2s))
        << "at y " << session->geometry().value_or(WindowGeometry{}).y;
    ASSERT_TRUE(session->glide_pointer(825, 224));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(session->glide_pointer(824, 224));
    EXPECT_TRUE(session->wait_geometry({OUT.x, 204, OUT.width, OUT.height}, 2s))
        << "at y " << session->geometry().value_or(WindowGeometry{}).y;
    ASSERT_TRUE(session->button(false));
    // The press gave the program the keyboard: Esc sends it back, at that height.
    ASSERT_TRUE(session->key("Escape"));
    EXPECT_TRUE(session->wait_geometry({AT_REST.x, 204, AT_REST.width, AT_REST.height}, 3s));
}

TEST_P(Wayland, AClickIntoTheFieldTakesTheKeysAndEscSendsThePanelBack)
{
    if (!has_keyboard())
        GTEST_SKIP() << "Weston gives an override-redirect window no keyboard";
    // The user works in an X terminal beside the note.
    const fs::path typed = session->temp_dir() / "typed";
    ASSERT_TRUE(session->start_terminal(typed));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(start());
    ASSERT_TRUE(session->click(150, 380));

    ASSERT_TRUE(bring_out());
    ASSERT_TRUE(session->click(820, 282));
    ASSERT_TRUE(session->type("buy milk"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until([&] { return plans().find("\"buy milk\"") != std::string::npos; }, 3s))
        << plans();
    ASSERT_TRUE(session->key("Escape"));
    EXPECT_TRUE(session->wait_geometry(AT_REST, 3s));

    // The keys go back to the terminal.
    ASSERT_TRUE(session->type("after esc"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until([&] { return read_file(typed) == "after esc\n"; }, 3s))
        << "the terminal got \"" << read_file(typed) << "\"";

    // And the panel hides again as before.
    ASSERT_TRUE(bring_out());
    ASSERT_TRUE(session->glide_pointer(300, 400));
    EXPECT_TRUE(session->wait_geometry(AT_REST, 3s));
}

TEST_P(Wayland, TypesChineseThroughARealInputMethod)
{
    if (!has_keyboard())
        GTEST_SKIP() << "Weston gives an override-redirect window no keyboard";
    const auto im_env = session->start_input_method(20s);
    ASSERT_TRUE(im_env) << "fcitx5 did not come up";
    session->start_program_with(app / "tovalo", *im_env);
    ASSERT_TRUE(session->wait_geometry(AT_REST, 20s));
    ASSERT_TRUE(bring_out());
    ASSERT_TRUE(session->click(820, 282));
    ASSERT_TRUE(wait_until([&] { return session->input_method_state({"-n"}) == "pinyin"; }, 10s))
        << "pinyin is not active in the field";
    ASSERT_TRUE(session->type("nihao", 60));
    ASSERT_TRUE(session->key("space"));
    std::this_thread::sleep_for(200ms); // committed before the Return
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until([&] { return plans().find("\"你好\"") != std::string::npos; }, 3s))
        << plans();
}

// The hand glides onto the crayfish and stops there; the panel slides out and ×
// comes to rest under it. XWayland reports positions the hand never took as
// the window moves, and the true one only after it stopped.
TEST_P(Wayland, AClickOnTheCrayfishNeverPressesTheCloseThatSlidUnderIt)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(bring_out());
    ASSERT_TRUE(session->glide_pointer(800, 400)); // off ×, which lights up under it
    tovalo::e2e::Box cross;
    ASSERT_TRUE(wait_until(
        [&] {
            const auto panel = session->snapshot();
            cross =
                panel ? panel->find(Rgb{0x5f, 0x63, 0x68}, {300, 0, 399, 120}) : tovalo::e2e::Box{};
            return !cross.empty();
        },
        3s))
        << "no × in the panel";
    const int x = OUT.x + cross.cx(), y = OUT.y + cross.cy();
    ASSERT_TRUE(session->glide_pointer(300, y));
    ASSERT_TRUE(session->wait_geometry(AT_REST, 3s));
    // Where × will stand, the crayfish is.
    ASSERT_TRUE(wait_until(
        [&] {
            const auto tab = session->snapshot();
            return tab && tab->at(x - AT_REST.x, y - AT_REST.y) != Rgb{0, 0, 0};
        },
        3s))
        << "no crayfish there";

    int clicks = 0;
    for (int round = 0; round < 4; ++round) {
        for (const auto rest : {0ms, 150ms, 300ms}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", clicked after " +
                         std::to_string(rest.count()) + " ms");
            ASSERT_TRUE(session->glide_pointer(x, y));
            std::this_thread::sleep_for(rest); // the hand rests, then clicks
            ASSERT_TRUE(session->button(true));
            std::this_thread::sleep_for(60ms);
            ASSERT_TRUE(session->button(false));
            ++clicks;
            ASSERT_TRUE(session->wait_geometry(OUT, 3s));
            ASSERT_FALSE(session->wait_program_exit(400ms))
                << "click " << clicks << " on the crayfish closed the program";
            // The click gave the field the keyboard, which keeps the panel out.
            if (has_keyboard()) {
                ASSERT_TRUE(session->key("Escape"));
            }
            ASSERT_TRUE(session->glide_pointer(300, y));
            ASSERT_TRUE(session->wait_geometry(AT_REST, 3s)) << "the panel stuck out";
        }
    }

    // Onto × once the panel is out, on purpose: it closes the program at once.
    ASSERT_TRUE(bring_out());
    ASSERT_TRUE(session->glide_pointer(x - 40, y + 60));
    ASSERT_TRUE(session->click(x, y));
    EXPECT_EQ(session->wait_program_exit(3s), 0);
}

TEST_P(Wayland, ASecondStartBringsThePanelOutWithTheField)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(session->glide_pointer(300, 400));
    EXPECT_EQ(session->run_to_exit(app / "tovalo", 20s), 0);
    ASSERT_TRUE(session->wait_geometry(OUT, 5s));
    if (!has_keyboard())
        return;
    ASSERT_TRUE(session->type("from the second start"));
    ASSERT_TRUE(session->key("Return"));
    EXPECT_TRUE(wait_until(
        [&] { return plans().find("\"from the second start\"") != std::string::npos; }, 3s))
        << plans();
}

INSTANTIATE_TEST_SUITE_P(XWayland, Wayland,
                         ::testing::Values(Compositor::Weston, Compositor::KWin,
                                           Compositor::Mutter),
                         [](const auto& param_info) {
                             switch (param_info.param) {
                             case Compositor::Weston:
                                 return std::string("Weston");
                             case Compositor::KWin:
                                 return std::string("KWin");
                             case Compositor::Mutter:
                                 return std::string("Mutter");
                             }
                             return std::string("unknown");
                         });

} // namespace
