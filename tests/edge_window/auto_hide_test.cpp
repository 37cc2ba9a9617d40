#include "edge_window/auto_hide.h"
#include "edge_window/crossing_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "edge_window/dock.h"
#include "edge_window/unseen_leave.h"
#include "support/virtual_clock.h"

using tovalo::AutoHide;
using tovalo::CrossingTracker;
using tovalo::EdgeDock;
using tovalo::Geometry;
using tovalo::testing::VirtualClock;

namespace {

enum class Focus { Outside, Entry, Window, Button };

// The policy wired to a real dock on a virtual clock, with the focus as a plain value.
// Focus moves report to the policy as the input field's handlers do.
class Harness final : public tovalo::AutoHideWindow, public tovalo::WindowPort {
public:
    Harness()
        : dock(Geometry{0, 0, 800, 600}, *this, clock), policy(clock, *this), crossings(policy)
    {
        dock.set_before_expand([this] { policy.cancel_collapse(); });
        dock.collapse(true);
    }

    bool has_focus_inside() const override { return focus != Focus::Outside; }
    void focus_main_window() override { move_focus(Focus::Window); }
    // Records only changes of direction: a slide out or a slide back.
    void expand() override
    {
        if (!dock.is_expanded())
            slides.push_back("expand@" + std::to_string(clock.now()));
        dock.expand();
    }
    // As the window does: a slide back gives the keyboard back.
    void collapse() override
    {
        if (dock.is_expanded())
            slides.push_back("collapse@" + std::to_string(clock.now()));
        move_focus(Focus::Outside);
        dock.collapse();
    }
    // As the window does: every new geometry it takes is reported to the tracker.
    void set_geometry(const Geometry& g) override
    {
        if (std::exchange(shown, g) != g)
            crossings.window_moved();
    }

    void move_focus(Focus to)
    {
        const Focus from = focus;
        focus = to;
        if (from == Focus::Entry && to != Focus::Entry)
            policy.entry_focus_out();
        if (to == Focus::Entry && from != Focus::Entry)
            policy.entry_focus_in();
        if (to == Focus::Outside && from != Focus::Outside)
            policy.focus_left_program(crossings.pointer_over_window());
    }
    // Esc reaches the program only while it holds the focus.
    void press_escape()
    {
        if (has_focus_inside())
            policy.escape_pressed();
    }

    VirtualClock clock;
    EdgeDock dock;
    AutoHide policy;
    CrossingTracker crossings;
    Focus focus = Focus::Outside;
    std::vector<std::string> slides;
    Geometry shown;
};

// One scripted event at a given time.
struct Step {
    long at_ms;
    enum Kind {
        Enter,            // the pointer moves onto the window
        Leave,            // the pointer moves off the window's visible pixels
        ElementToElement, // the pointer moves from one element of the window to another
        Hover,            // the pointer moves over the window without a crossing
        WindowCameUnder,  // the window slid under the resting pointer
        WindowWentAway,   // the window slid away from under the resting pointer
        StaleLeave,       // XWayland: a leave found at the last motion's place, as the
                          // pointer went on over a Wayland surface
        FocusTo,
        Esc
    } kind;
    Focus focus = Focus::Outside;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    long run_until_ms;
    std::vector<std::string> slides; // when the window turned to slide out or back
    bool expanded_at_end;
};

// The pointer as a hand moves it: every motion changes its position; a crossing
// caused by the window alone finds it where it was.
struct Pointer {
    tovalo::ScreenPoint at{100, 300};
    tovalo::ScreenPoint move()
    {
        at.x += 3;
        return at;
    }
};

void play(Harness& h, const Scenario& s)
{
    Pointer pointer;
    for (const Step& step : s.steps) {
        h.clock.advance(step.at_ms - h.clock.now());
        switch (step.kind) {
        case Step::Enter:
        case Step::ElementToElement:
            // Qt reports the move as a leave of one element and an enter of the
            // next, each of which the window passes on: the same position twice.
            h.crossings.crossed(pointer.move(), true);
            h.crossings.crossed(pointer.at, true);
            break;
        case Step::Leave:
            // A leave of the element, then of the window.
            h.crossings.crossed(pointer.move(), false);
            h.crossings.crossed(pointer.at, false);
            break;
        case Step::Hover:
            h.crossings.moved(pointer.move(), true);
            break;
        case Step::WindowCameUnder:
            h.crossings.crossed(pointer.at, true);
            break;
        case Step::WindowWentAway:
        case Step::StaleLeave:
            h.crossings.crossed(pointer.at, false);
            break;
        case Step::FocusTo:
            h.move_focus(step.focus);
            break;
        case Step::Esc:
            h.press_escape();
            break;
        }
    }
    h.clock.advance(s.run_until_ms - h.clock.now());
}

} // namespace

TEST(AutoHide, Scenarios)
{
    using S = Step;
    const Scenario scenarios[] = {
        {"enter slides out at once", {{0, S::Enter}}, 1000, {"expand@0"}, true},
        {"a leave found where the pointer last moved slides back 700 ms later",
         {{0, S::Enter}, {200, S::Hover}, {300, S::StaleLeave}},
         2000,
         {"expand@0", "collapse@1000"},
         false},

        {"leave slides back 700 ms later",
         {{0, S::Enter}, {300, S::Leave}},
         2000,
         {"expand@0", "collapse@1000"},
         false},
        {"back within 500 ms: stays; leaves again: 700 ms after the second leave",
         {{0, S::Enter}, {300, S::Leave}, {800, S::Enter}, {1000, S::Leave}},
         3000,
         {"expand@0", "collapse@1700"},
         false},
        {"wandering over the elements never slides back",
         {{0, S::Enter},
          {100, S::ElementToElement},
          {900, S::Hover},
          {1700, S::ElementToElement},
          {2500, S::ElementToElement},
          {3300, S::Hover}},
         6000,
         {"expand@0"},
         true},
        {"click into the field, pointer away without typing: stays out",
         {{0, S::Enter}, {100, S::FocusTo, Focus::Entry}, {200, S::Leave}},
         5000,
         {"expand@0"},
         true},
        {"field has focus, user clicks another program: back 820 ms later",
         {{0, S::Enter},
          {100, S::FocusTo, Focus::Entry},
          {200, S::Leave},
          {1000, S::FocusTo, Focus::Outside}},
         3000,
         {"expand@0", "collapse@1820"},
         false},
        {"an enter before the 120 ms check does not stop it",
         {{0, S::Enter},
          {100, S::FocusTo, Focus::Entry},
          {1000, S::FocusTo, Focus::Outside},
          {1050, S::ElementToElement}},
         3000,
         {"expand@0", "collapse@1820"},
         false},
        {"an enter after the check cancels it",
         {{0, S::Enter},
          {100, S::FocusTo, Focus::Entry},
          {200, S::Leave},
          {1000, S::FocusTo, Focus::Outside},
          {1300, S::Enter}},
         4000,
         {"expand@0"},
         true},
        {"focus lost while the pointer rests on the panel: back 820 ms later",
         {{0, S::Enter}, {100, S::FocusTo, Focus::Entry}, {1000, S::FocusTo, Focus::Outside}},
         3000,
         {"expand@0", "collapse@1820"},
         false},
        {"a button loses the keyboard to another program, the pointer away: back 820 ms later",
         {{0, S::Enter},
          {100, S::FocusTo, Focus::Button},
          {200, S::Leave},
          {1000, S::FocusTo, Focus::Outside}},
         5000,
         {"expand@0", "collapse@1820"},
         false},
        {"the window loses the keyboard, the pointer on the panel: back 700 ms after it leaves",
         {{0, S::Enter},
          {100, S::FocusTo, Focus::Window},
          {1000, S::FocusTo, Focus::Outside},
          {2000, S::Leave}},
         5000,
         {"expand@0", "collapse@2700"},
         false},
        {"focus from the field to a button: nothing scheduled",
         {{0, S::Enter},
          {100, S::FocusTo, Focus::Entry},
          {200, S::Leave},
          {300, S::FocusTo, Focus::Button}},
         5000,
         {"expand@0"},
         true},
        {"field gains the focus while the timer runs: cancelled, stays out",
         {{0, S::Enter}, {200, S::Leave}, {500, S::FocusTo, Focus::Entry}},
         5000,
         {"expand@0"},
         true},
        {"field gaining the focus never expands a collapsed window",
         {{0, S::FocusTo, Focus::Entry}},
         2000,
         {},
         false},
        {"Esc while typing: back at once, nothing armed afterwards",
         {{0, S::Enter}, {100, S::FocusTo, Focus::Entry}, {500, S::Esc}},
         5000,
         {"expand@0", "collapse@500"},
         false},
        {"after Esc the keyboard is back where it was: out on enter, back 700 ms after a leave",
         {{0, S::Enter},
          {100, S::FocusTo, Focus::Entry},
          {500, S::Esc},
          {1000, S::Enter},
          {1200, S::Leave}},
         4000,
         {"expand@0", "collapse@500", "expand@1000", "collapse@1900"},
         false},
        {"Esc while collapsed and focused: nothing changes visibly",
         {{0, S::FocusTo, Focus::Window}, {100, S::Esc}},
         1000,
         {},
         false},
        {"Esc without the focus does not reach the program",
         {{0, S::Enter}, {100, S::Esc}},
         500,
         {"expand@0"},
         true},
        {"enter and leave after the timer fired: spent handle, no error",
         {{0, S::Enter}, {100, S::Leave}, {1000, S::Enter}, {1100, S::Leave}},
         3000,
         {"expand@0", "collapse@800", "expand@1000", "collapse@1800"},
         false},
        // What the window's own motion makes the toolkit report.
        {"leaving over a see-through pixel is leaving",
         {{0, S::Enter}, {300, S::ElementToElement}, {400, S::Leave}},
         2000,
         {"expand@0", "collapse@1100"},
         false},
        {"Esc under a resting pointer: the window passing under it does not bring it out",
         {{0, S::Enter},
          {100, S::FocusTo, Focus::Entry},
          {500, S::Esc},
          {530, S::WindowWentAway},
          {560, S::WindowCameUnder},
          {590, S::WindowWentAway},
          {620, S::WindowCameUnder}},
         3000,
         {"expand@0", "collapse@500"},
         false},
        {"after Esc the pointer rests on the tab: out only when it moves",
         {{0, S::Enter},
          {100, S::FocusTo, Focus::Entry},
          {500, S::Esc},
          {560, S::WindowCameUnder},
          {2000, S::Hover}},
         3000,
         {"expand@0", "collapse@500", "expand@2000"},
         true},
        {"after Esc the pointer leaves the window's path and comes back onto the tab",
         {{0, S::Enter},
          {100, S::FocusTo, Focus::Entry},
          {500, S::Esc},
          {530, S::WindowWentAway},
          {2000, S::Enter}},
         3000,
         {"expand@0", "collapse@500", "expand@2000"},
         true},
        {"the panel sliding out from under a resting pointer arms nothing",
         {{0, S::Enter}, {20, S::WindowWentAway}, {30, S::WindowCameUnder}},
         3000,
         {"expand@0"},
         true},
        {"a collapse under a pointer that left does not bring it out",
         {{0, S::Enter}, {300, S::Leave}, {1010, S::WindowCameUnder}, {1040, S::WindowWentAway}},
         3000,
         {"expand@0", "collapse@1000"},
         false},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        Harness h;
        play(h, s);
        EXPECT_EQ(h.slides, s.slides);
        EXPECT_EQ(h.dock.is_expanded(), s.expanded_at_end);
        const Geometry rest =
            s.expanded_at_end ? Geometry{400, 70, 400, 460} : Geometry{744, 70, 56, 88};
        EXPECT_EQ(h.dock.geometry(), rest);
    }
}

TEST(AutoHide, SeveralLeavesLeaveOneTimerPending)
{
    Harness h;
    Pointer pointer;
    h.crossings.crossed(pointer.move(), true);
    h.clock.advance(200);
    const std::size_t before = h.clock.pending();
    // Out of the window from an element: a leave of the element, then of the window.
    h.crossings.crossed(pointer.move(), false);
    h.crossings.crossed(pointer.at, false);
    EXPECT_EQ(h.clock.pending(), before + 1);
    ASSERT_TRUE(h.policy.hide_job().has_value());
}

TEST(AutoHide, ArmingAgainReplacesTheArmedSlideBack)
{
    Harness h;
    h.expand();
    h.clock.advance(1000);
    h.policy.schedule_collapse();
    h.clock.advance(300);
    h.policy.schedule_collapse(); // a second reason to slide back: 700 ms from now
    h.clock.advance(699);
    EXPECT_TRUE(h.dock.is_expanded()) << "the first timer must be gone";
    h.clock.advance(1);
    EXPECT_FALSE(h.dock.is_expanded());
    EXPECT_EQ(h.slides, (std::vector<std::string>{"expand@0", "collapse@2000"}));
}

TEST(AutoHide, EscLetsGoOfTheFieldBeforeTheSlideBackGivesTheKeyboardAway)
{
    // The slide back hands the keyboard to the window that had it; taking the
    // focus off the field afterwards would take the keyboard back from it.
    Harness h;
    h.expand();
    h.move_focus(Focus::Entry);
    h.clock.advance(500);
    h.press_escape();
    EXPECT_EQ(h.focus, Focus::Outside);
    EXPECT_FALSE(h.dock.is_expanded());
    h.clock.advance(2000);
    EXPECT_EQ(h.slides, (std::vector<std::string>{"expand@0", "collapse@500"}));
}

TEST(AutoHide, EnterReachesExpandBeforeTheFirstStepAndCancels)
{
    Harness h;
    Pointer pointer;
    h.crossings.crossed(pointer.move(), true);
    EXPECT_TRUE(h.dock.is_expanded());
    EXPECT_EQ(h.dock.geometry(), (Geometry{712, 70, 88, 120})); // first step at once
    h.clock.advance(500);
    h.crossings.crossed(pointer.move(), false);
    ASSERT_TRUE(h.policy.hide_job().has_value());
    h.crossings.crossed(pointer.move(), true);
    EXPECT_FALSE(h.policy.hide_job().has_value());
}

TEST(AutoHide, SpentHandleStaysUntilReplacedAndCancelsNothingElse)
{
    Harness h;
    Pointer pointer;
    h.crossings.crossed(pointer.move(), true);
    h.clock.advance(200);
    h.crossings.crossed(pointer.move(), false);
    const auto first = h.policy.hide_job();
    h.clock.advance(700); // fired: the field still holds the spent handle
    EXPECT_EQ(h.policy.hide_job(), first);
    // A focus-out delay armed now must survive a cancel of the spent handle.
    h.focus = Focus::Entry;
    h.move_focus(Focus::Outside);
    h.policy.cancel_collapse();
    EXPECT_FALSE(h.policy.hide_job().has_value());
    h.clock.advance(120);
    EXPECT_TRUE(h.policy.hide_job().has_value()); // the delay ran and armed a new timer
}

TEST(Crossings, OnlyThePointersOwnMotionEnters)
{
    struct Recorder final : tovalo::AutoHideWindow {
        std::string log;
        bool has_focus_inside() const override { return true; } // leaves arm nothing
        void focus_main_window() override {}
        void expand() override { log += "E"; }
        void collapse() override {}
    };
    using tovalo::ScreenPoint;
    VirtualClock clock;
    Recorder window;
    AutoHide policy(clock, window);
    // The window appears under a pointer resting at 760,100.
    CrossingTracker tracker(policy, ScreenPoint{760, 100});
    tracker.window_moved();
    tracker.crossed({760, 100}, true);
    EXPECT_EQ(window.log, "");
    tracker.moved({760, 100}, true); // a report of the same position is no motion
    EXPECT_EQ(window.log, "");
    tracker.moved({761, 100}, true);
    EXPECT_EQ(window.log, "E");
    tracker.moved({765, 101}, true); // motion within the window once it is in
    EXPECT_EQ(window.log, "E");
    tracker.crossed({770, 101}, true); // onto another element: leave, then enter
    EXPECT_EQ(window.log, "EE");
    tracker.crossed({770, 101}, true); // the second report of that move
    EXPECT_EQ(window.log, "EE");
    tracker.crossed({790, 101}, false); // off the window: a bare leave
    EXPECT_EQ(window.log, "EE");
    EXPECT_FALSE(tracker.pointer_over_window());
    // Motion reported before its crossing is the pointer entering all the same.
    tracker.moved({780, 101}, true);
    EXPECT_EQ(window.log, "EEE");
    EXPECT_TRUE(tracker.pointer_over_window());
}

TEST(Crossings, ADragThatEndsOnTheWindowKeepsItOut)
{
    // While the window trails the pointer, a motion can find the pointer off the
    // crayfish's pixels; then the window catches up under it, which is no motion.
    struct Case {
        const char* name;
        bool over_at_release;
        bool collapses;
    };
    const Case cases[] = {
        {"released on the window", true, false},
        {"released off it", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.crossings.moved({772, 114}, true); // onto the tab: out
        h.clock.advance(200);
        h.crossings.moved({428, 300}, true);  // the press on the crayfish, then the drag
        h.crossings.moved({428, 290}, false); // the window lags ten pixels behind
        h.crossings.window_moved();
        h.crossings.crossed({428, 290}, true); // it caught up under the pointer
        h.crossings.drag_ended({428, 290}, c.over_at_release);
        h.clock.advance(1000);
        EXPECT_EQ(!h.dock.is_expanded(), c.collapses);
        EXPECT_EQ(h.slides.size(), c.collapses ? 2u : 1u);
    }
}

// Under XWayland a pointer that goes on over a Wayland surface is not reported.
TEST(UnseenLeave, OnlyTheBordersThePointerCanCrossCount)
{
    const Geometry window{624, 154, 400, 460};
    struct Case {
        int x, y;
        bool near;
    };
    const Case cases[] = {
        {624, 300, true},  // the left border
        {639, 300, true},  // 15 px in
        {640, 300, false}, // 16 px in
        {800, 154, true},  // the top
        {800, 169, true},   {800, 170, false},
        {800, 613, true}, // the bottom row
        {800, 598, true},   {800, 597, false},
        {1023, 300, false}, // the right border is the screen's edge
        {800, 384, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(tovalo::UnseenLeave::near_open_border({c.x, c.y}, window), c.near);
    }
}

TEST(UnseenLeave, ALastMotionAtABorderWithNothingAfterItIsALeave)
{
    using tovalo::UnseenLeave;
    const Geometry window{624, 154, 400, 460};
    enum Then { Nothing, MovesInside, WindowMoves, Pressed };
    struct Case {
        const char* name;
        tovalo::ScreenPoint last;
        Then then;
        std::vector<std::string> slides;
    };
    const Case cases[] = {
        {"out by the top", {800, 160}, Nothing, {"expand@0", "collapse@1250"}},
        {"out by the left", {630, 300}, Nothing, {"expand@0", "collapse@1250"}},
        {"resting inside", {800, 300}, Nothing, {"expand@0"}},
        {"back inside before the quiet time", {800, 160}, MovesInside, {"expand@0"}},
        {"the window slid under it", {800, 160}, WindowMoves, {"expand@0"}},
        {"a press there", {800, 160}, Pressed, {"expand@0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        UnseenLeave unseen(h.clock, h.crossings);
        h.crossings.moved({800, 300}, true);
        h.clock.advance(300);
        h.crossings.moved(c.last, true);
        unseen.pointer_at(c.last, window);
        h.clock.advance(UnseenLeave::QUIET_MS - 1);
        if (c.then == MovesInside) {
            h.crossings.moved({800, 200}, true);
            unseen.pointer_at({800, 200}, window);
        } else if (c.then == WindowMoves || c.then == Pressed) {
            unseen.cancel();
        }
        h.clock.advance(3000);
        EXPECT_EQ(h.slides, c.slides);
    }
}

TEST(UnseenLeave, APointerAlreadyOffTheWindowLeavesNothingMore)
{
    Harness h;
    tovalo::UnseenLeave unseen(h.clock, h.crossings);
    h.crossings.moved({800, 300}, true);
    h.clock.advance(100);
    unseen.pointer_at({630, 300}, Geometry{624, 154, 400, 460});
    h.crossings.crossed({600, 300}, false); // the leave was reported after all
    h.clock.advance(700 + tovalo::UnseenLeave::QUIET_MS);
    h.crossings.moved({700, 300}, true);
    h.clock.advance(1000);
    // One slide back for the reported leave; none from the quiet time.
    EXPECT_EQ(h.slides, (std::vector<std::string>{"expand@0", "collapse@800", "expand@1050"}));
}

TEST(AutoHide, AMenuOfTheNoteKeepsTheWindowAsItIs)
{
    using tovalo::ScreenPoint;
    struct Case {
        const char* name;
        bool out_before;       // the panel is out when the menu opens
        Focus focus;           // what holds the keyboard meanwhile
        ScreenPoint closed_at; // where the pointer is when the menu closes
        bool over_at_close;    // ... over the window's pixels
        std::vector<std::string> slides;
    };
    const Case cases[] = {
        {"over the panel, closed over it", true, Focus::Outside, {500, 200}, true, {"expand@0"}},
        // The menu reached past the panel: the pointer is off the window when it closes.
        {"over the panel, closed beside it",
         true,
         Focus::Outside,
         {300, 200},
         false,
         {"expand@0", "collapse@1700"}},
        {"closed beside it, the field typed in",
         true,
         Focus::Entry,
         {300, 200},
         false,
         {"expand@0"}},
        // Over the tab at rest: the menu lies over it; closing leaves the pointer there.
        {"over the tab at rest, closed over it", false, Focus::Outside, {770, 100}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        if (c.out_before)
            h.crossings.moved({772, 114}, true);
        h.move_focus(c.focus);
        h.policy.menu_opened();
        // What the panel would do meanwhile: the field losing the keyboard to the
        // menu, a leave and an enter reported before the window heeds none.
        h.policy.entry_focus_out();
        h.policy.pointer_left();
        h.policy.pointer_entered();
        h.clock.advance(1000);
        h.crossings.popup_closed(c.closed_at, c.over_at_close);
        h.policy.menu_closed(c.over_at_close);
        // A crossing at the place it closed comes from the menu going away.
        h.crossings.crossed(c.closed_at, c.over_at_close);
        h.clock.advance(1000);
        EXPECT_EQ(h.slides, c.slides);
    }
    // After a menu over the tab, the pointer's next motion over it slides the panel out.
    Harness h;
    h.policy.menu_opened();
    h.crossings.popup_closed({770, 100}, true);
    h.policy.menu_closed(true);
    h.crossings.moved({771, 100}, true);
    EXPECT_TRUE(h.dock.is_expanded());
}
