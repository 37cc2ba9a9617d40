#include "edge_window/input_policy.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

#include "support/virtual_clock.h"

using tovalo::Geometry;
using tovalo::InputPolicy;
using tovalo::ScreenPoint;
using tovalo::WindowKey;
using tovalo::testing::VirtualClock;

namespace {

// The window as the policy sees it, on a virtual clock and an 800 x 600 screen:
// its pixels are its rectangle, the crayfish its left 56 pixels, × stands near
// the panel's top right and a row's 删除 further down.
class Note final : public tovalo::AutoHideWindow,
                   public tovalo::WindowPort,
                   public tovalo::InputWindow {
public:
    explicit Note(bool leaves_unreported = false)
        : dock(Geometry{0, 0, 800, 600}, *this, clock), auto_hide(clock, *this)
    {
        dock.set_before_expand([this] { auto_hide.cancel_collapse(); });
        policy = std::make_unique<InputPolicy>(clock, dock, auto_hide, *this,
                                               InputPolicy::Options{leaves_unreported, false, at});
        dock.collapse(true);
    }

    // AutoHideWindow
    bool has_focus_inside() const override { return focused; }
    void focus_main_window() override {}
    void expand() override { dock.expand(); }
    void collapse() override
    {
        focused = false;
        dock.collapse();
    }
    // WindowPort: the window reports a move as it takes the geometry.
    void set_geometry(const Geometry& g) override
    {
        if (std::exchange(shown, g) != g)
            policy->window_moved();
    }
    // InputWindow
    ScreenPoint pointer() const override { return at; }
    bool pointer_over_window(ScreenPoint p) const override { return inside(p, shown); }
    const void* control_at(ScreenPoint p) const override
    {
        const Geometry& g = shown;
        if (inside(p, {g.x + 356, g.y + 30, 36, 36}))
            return &CLOSE;
        if (inside(p, {g.x + 300, g.y + 200, 40, 30}))
            return &DELETE;
        return nullptr;
    }
    bool menu_open() const override { return menu; }
    void open_menu_beside_tab() override
    {
        menu = true;
        policy->menu_opened();
    }
    void take_keyboard_for_press() override { ++keyboard_taken; }
    void ready_to_type() override
    {
        ++readied;
        focused = true;
        if (!dock.is_expanded())
            dock.expand();
    }
    bool step_history(bool redo) override
    {
        (redo ? redone : undone) += 1;
        return true;
    }

    // A hand's motion to this point, reported by the element under it.
    void move_to(ScreenPoint p, bool left_held = false)
    {
        at = p;
        policy->element_motion(p.y, left_held);
    }
    // A click of the left button where the pointer is: whether it reached an element.
    bool click(bool on_crayfish = false, bool drags = true)
    {
        const bool swallowed = policy->left_pressed(at, on_crayfish, drags);
        policy->left_released();
        return !swallowed;
    }
    void close_menu()
    {
        menu = false;
        policy->menu_closed();
    }
    bool collapse_pending() const
    {
        return clock.pending_with_delay(tovalo::AutoHide::COLLAPSE_DELAY_MS) > 0;
    }

    static bool inside(ScreenPoint p, const Geometry& g)
    {
        return p.x >= g.x && p.x < g.x + g.width && p.y >= g.y && p.y < g.y + g.height;
    }

    static constexpr ScreenPoint TAB{772, 114};      // on the crayfish at rest, on × once out
    static constexpr ScreenPoint ON_CLOSE{776, 118}; // × once out, moved onto by the hand
    static constexpr ScreenPoint PANEL{500, 300};
    static constexpr ScreenPoint OFF{100, 300};
    static inline const int CLOSE = 0, DELETE = 0;

    VirtualClock clock;
    tovalo::EdgeDock dock;
    tovalo::AutoHide auto_hide;
    std::unique_ptr<InputPolicy> policy;
    ScreenPoint at = OFF;
    Geometry shown;
    bool focused = false;
    bool menu = false;
    int keyboard_taken = 0, readied = 0, undone = 0, redone = 0;
};

} // namespace

TEST(InputPolicy, APressActsOrGoesToTheCrayfish)
{
    struct Case {
        const char* name;
        long rest_ms;       // how long the hand rests on the crayfish before the press
        bool hand_moves;    // the hand moves off × and onto it first
        bool on_crayfish;   // the press lands on the crayfish's own pixels
        bool reaches_close; // the press reaches ×
    };
    const Case cases[] = {
        {"a click meant for the crayfish presses nothing that slid under it", 300, false, false,
         false},
        {"a hand resting long enough clicks ×", 1000, false, false, true},
        {"a hand that moved off × and back clicks it at once", 300, true, false, true},
        {"a press on the crayfish's pixels is the crayfish's", 1000, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note note;
        note.move_to(Note::TAB); // onto the tab: out it slides under the resting hand
        ASSERT_TRUE(note.dock.is_expanded());
        note.clock.advance(c.rest_ms);
        ASSERT_EQ(note.control_at(Note::TAB), &Note::CLOSE);
        if (c.hand_moves) {
            note.move_to(Note::PANEL);
            note.move_to(Note::ON_CLOSE);
        }
        EXPECT_EQ(note.click(c.on_crayfish), c.reaches_close);
        EXPECT_EQ(note.readied, c.reaches_close ? 0 : 1) << "ready to type";
        EXPECT_EQ(note.keyboard_taken, c.reaches_close ? 1 : 0);
        EXPECT_TRUE(note.dock.is_expanded());
    }
}

TEST(InputPolicy, TheSecondPressOfADoubleClickMissesTheRowThatClosedUpUnderIt)
{
    Note note;
    note.move_to(Note::TAB);
    note.clock.advance(1000);
    const ScreenPoint del{note.shown.x + 310, note.shown.y + 210};
    note.move_to(del);
    EXPECT_TRUE(note.click());
    note.policy->rows_moved(); // the next row's 删除 came under the pointer
    note.clock.advance(150);
    EXPECT_FALSE(note.click()) << "the second press deleted the next plan";
    note.clock.advance(tovalo::PressGuard::GUARD_MS);
    EXPECT_TRUE(note.click());
}

TEST(InputPolicy, ADragFollowsTheHandAndEndsWhereverItsReleaseGoes)
{
    struct Case {
        const char* name;
        bool drags;        // the element pressed lets a drag start
        bool release_lost; // Qt dropped the release: the next motion has no button
    };
    const Case cases[] = {
        {"a drag by ×", true, false},
        {"a drag whose release was lost", true, true},
        {"a press on the scrollbar's thumb", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note note;
        note.move_to(Note::TAB);
        note.clock.advance(1000);
        note.move_to(Note::ON_CLOSE);
        const int y = note.dock.y();
        EXPECT_FALSE(note.policy->left_pressed(Note::ON_CLOSE, false, c.drags));
        EXPECT_EQ(note.dock.drag_start_y().has_value(), c.drags);
        for (int step = 1; step <= 3; ++step)
            note.move_to({Note::ON_CLOSE.x, Note::ON_CLOSE.y + 4 * step}, true);
        EXPECT_EQ(note.dock.y(), c.drags ? y + 12 : y);
        if (c.release_lost)
            note.move_to(note.at);
        else
            note.policy->left_released();
        EXPECT_FALSE(note.dock.drag_start_y().has_value());
        const int moved = note.dock.y();
        note.move_to({note.at.x, note.at.y + 1}, true);
        EXPECT_EQ(note.dock.y(), moved) << "the window followed the hand after the drag";
        // The window moved with the hand: nothing came under it, and × under
        // the pointer is pressed at once.
        ASSERT_EQ(note.control_at(note.at), &Note::CLOSE);
        EXPECT_TRUE(note.click());
        EXPECT_FALSE(note.collapse_pending());
    }
}

TEST(InputPolicy, ADragReleasedOffTheWindowSendsThePanelBack)
{
    Note note;
    note.move_to(Note::TAB);
    note.clock.advance(1000);
    note.move_to(Note::PANEL);
    note.policy->left_pressed(Note::PANEL, false, true);
    note.move_to({Note::PANEL.x, Note::PANEL.y + 20}, true);
    note.at = {Note::PANEL.x, 599}; // the window stopped at the screen's margin, the hand went on
    note.policy->left_released();
    EXPECT_TRUE(note.collapse_pending());
}

TEST(InputPolicy, WhileTheMenuIsOpenCrossingsCountForNothing)
{
    struct Case {
        const char* name;
        ScreenPoint closed_at;
        bool collapses;
    };
    const Case cases[] = {
        {"closed with the pointer off the window", Note::OFF, true},
        {"closed with the pointer on the window", Note::PANEL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note note;
        note.move_to(Note::TAB);
        note.clock.advance(500);
        EXPECT_TRUE(note.policy->key_pressed(WindowKey::Menu, true));
        ASSERT_TRUE(note.menu);
        note.at = Note::OFF; // onto the menu beside the panel
        note.policy->crossed();
        note.clock.advance(2000);
        EXPECT_TRUE(note.dock.is_expanded());
        EXPECT_FALSE(note.collapse_pending());
        note.at = c.closed_at;
        note.close_menu();
        EXPECT_EQ(note.collapse_pending(), c.collapses);
        // What the menu's going away reports under the pointer is no crossing.
        note.policy->crossed();
        note.clock.advance(1000);
        EXPECT_EQ(note.dock.is_expanded(), !c.collapses);
    }
}

TEST(InputPolicy, KeysDoWhatTheyMeanOnlyWhereTheyMeanIt)
{
    struct Case {
        const char* name;
        WindowKey key;
        bool out;       // the panel is out
        bool menu_here; // the element with the keyboard opens the menu
        bool taken;     // the key was the window's
        int undone, redone;
        bool menu;
    };
    const Case cases[] = {
        {"Ctrl+Z with the panel out", WindowKey::Undo, true, false, true, 1, 0, false},
        {"Ctrl+Y with the panel out", WindowKey::Redo, true, false, true, 0, 1, false},
        {"Ctrl+Z with the panel in", WindowKey::Undo, false, false, false, 0, 0, false},
        {"Shift+F10 on the tab", WindowKey::Menu, false, true, true, 0, 0, true},
        {"Shift+F10 in the field", WindowKey::Menu, true, false, false, 0, 0, false},
        {"any other key", WindowKey::Other, true, true, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note note;
        if (c.out)
            note.expand();
        EXPECT_EQ(note.policy->key_pressed(c.key, c.menu_here), c.taken);
        EXPECT_EQ(note.undone, c.undone);
        EXPECT_EQ(note.redone, c.redone);
        EXPECT_EQ(note.menu, c.menu);
        EXPECT_EQ(note.dock.is_expanded(), c.out);
    }
    // Esc sends the panel back at once and lets the key go on.
    Note note;
    note.expand();
    note.focused = true;
    EXPECT_FALSE(note.policy->key_pressed(WindowKey::Escape, false));
    EXPECT_FALSE(note.dock.is_expanded());
}

TEST(InputPolicy, WhereLeavesGoUnreportedTheWindowsOwnMotionCounts)
{
    for (const bool unreported : {false, true}) {
        SCOPED_TRACE(unreported ? "leaves unreported" : "leaves reported");
        Note note(unreported);
        note.at = Note::TAB;
        note.policy->window_motion(Note::TAB);
        EXPECT_EQ(note.dock.is_expanded(), unreported);
        note.clock.advance(1000);
        // The last report lies within a step of the panel's left border, then nothing.
        const ScreenPoint border{note.shown.x + 5, 300};
        note.at = border;
        note.policy->window_motion(border);
        note.clock.advance(tovalo::UnseenLeave::QUIET_MS + tovalo::AutoHide::COLLAPSE_DELAY_MS);
        EXPECT_EQ(note.dock.is_expanded(), false);
    }
}

TEST(InputPolicy, AMenuClosedOverTheTabSlidesNothingOutUntilTheHandMoves)
{
    Note note;
    ASSERT_TRUE(note.policy->key_pressed(WindowKey::Menu, true));
    // The hand goes over the menu beside the tab and back onto the tab; the
    // menu closes there, and its going away is reported as a crossing.
    note.at = {770, 120};
    note.close_menu();
    note.policy->crossed();
    note.clock.advance(1000);
    EXPECT_FALSE(note.dock.is_expanded());
    note.move_to({771, 121});
    EXPECT_TRUE(note.dock.is_expanded());
}
