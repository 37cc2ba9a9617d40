#include "edge_window/auto_hide.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edge_window/dock.h"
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
    Harness() : dock(800, 600, *this, clock), policy(clock, *this), crossings(policy)
    {
        dock.set_before_expand([this] { policy.cancel_collapse(); });
        dock.collapse(true);
    }

    bool has_focus_inside() const override { return focus != Focus::Outside; }
    void focus_main_window() override { move_focus(Focus::Window); }
    // Records only changes of direction: a slide out or a slide back.
    void expand() override
    {
        if (!dock.is_expanded)
            slides.push_back("expand@" + std::to_string(clock.now()));
        dock.expand();
    }
    void collapse() override
    {
        if (dock.is_expanded)
            slides.push_back("collapse@" + std::to_string(clock.now()));
        dock.collapse();
    }
    void set_geometry(const Geometry&) override {}

    void move_focus(Focus to)
    {
        const Focus from = focus;
        focus = to;
        if (from == Focus::Entry && to != Focus::Entry)
            policy.entry_focus_out();
        if (to == Focus::Entry && from != Focus::Entry)
            policy.entry_focus_in();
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
};

// One scripted event at a given time.
struct Step {
    long at_ms;
    enum Kind { Enter, Leave, ElementToElement, ElementToWindow, FocusTo, Esc } kind;
    Focus focus = Focus::Outside;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    long run_until_ms;
    std::vector<std::string> slides; // when the window turned to slide out or back
    bool expanded_at_end;
};

void play(Harness& h, const Scenario& s)
{
    for (const Step& step : s.steps) {
        h.clock.advance(step.at_ms - h.clock.now());
        switch (step.kind) {
        case Step::Enter:
            h.crossings.element_entered();
            break;
        case Step::Leave:
            h.crossings.element_left(false);
            break;
        // Qt reports a move between two elements as an enter of the new one only...
        case Step::ElementToElement:
            h.crossings.element_entered();
            break;
        // ...and a move from an element back to the panel around it as a leave only.
        case Step::ElementToWindow:
            h.crossings.element_left(true);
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
          {900, S::ElementToWindow},
          {1700, S::ElementToElement},
          {2500, S::ElementToElement},
          {3300, S::ElementToWindow}},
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
        {"window or a button loses the focus: nothing armed",
         {{0, S::Enter},
          {100, S::FocusTo, Focus::Button},
          {200, S::Leave},
          {1000, S::FocusTo, Focus::Outside}},
         5000,
         {"expand@0"},
         true},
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
        {"after Esc the focus stays inside: out on enter, stays out on leave, Esc again",
         {{0, S::Enter},
          {100, S::FocusTo, Focus::Entry},
          {500, S::Esc},
          {1000, S::Enter},
          {1200, S::Leave},
          {3000, S::Esc}},
         4000,
         {"expand@0", "collapse@500", "expand@1000", "collapse@3000"},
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
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        Harness h;
        play(h, s);
        EXPECT_EQ(h.slides, s.slides);
        EXPECT_EQ(h.dock.is_expanded, s.expanded_at_end);
        const Geometry rest =
            s.expanded_at_end ? Geometry{400, 70, 400, 460} : Geometry{744, 70, 56, 88};
        EXPECT_EQ(h.dock.geometry(), rest);
    }
}

TEST(AutoHide, SeveralLeavesLeaveOneTimerPending)
{
    Harness h;
    h.crossings.element_entered();
    h.clock.advance(200);
    const std::size_t before = h.clock.pending();
    // Out of the window from an element: a leave of the element, then of the window.
    h.crossings.element_left(false);
    h.crossings.element_left(false);
    EXPECT_EQ(h.clock.pending(), before + 1);
    ASSERT_TRUE(h.policy._hide_job.has_value());
}

TEST(AutoHide, EnterReachesExpandBeforeTheFirstStepAndCancels)
{
    Harness h;
    h.crossings.element_entered();
    EXPECT_TRUE(h.dock.is_expanded);
    EXPECT_EQ(h.dock.geometry(), (Geometry{712, 70, 88, 120})); // first step at once
    h.clock.advance(500);
    h.crossings.element_left(false);
    ASSERT_TRUE(h.policy._hide_job.has_value());
    h.crossings.element_entered();
    EXPECT_FALSE(h.policy._hide_job.has_value());
}

TEST(AutoHide, SpentHandleStaysUntilReplacedAndCancelsNothingElse)
{
    Harness h;
    h.crossings.element_entered();
    h.clock.advance(200);
    h.crossings.element_left(false);
    const auto first = h.policy._hide_job;
    h.clock.advance(700); // fired: the field still holds the spent handle
    EXPECT_EQ(h.policy._hide_job, first);
    // A focus-out delay armed now must survive a cancel of the spent handle.
    h.focus = Focus::Entry;
    h.move_focus(Focus::Outside);
    h.policy.cancel_collapse();
    EXPECT_FALSE(h.policy._hide_job.has_value());
    h.clock.advance(120);
    EXPECT_TRUE(h.policy._hide_job.has_value()); // the delay ran and armed a new timer
}

TEST(Crossings, EveryMoveInsideTheWindowIsALeaveThenAnEnter)
{
    struct Recorder final : tovalo::AutoHideWindow {
        std::string log;
        bool has_focus_inside() const override { return true; } // leaves arm nothing
        void focus_main_window() override {}
        void expand() override { log += "E"; }
        void collapse() override {}
    };
    VirtualClock clock;
    Recorder window;
    AutoHide policy(clock, window);
    CrossingTracker tracker(policy);
    tracker.element_entered(); // outside onto the panel
    EXPECT_EQ(window.log, "E");
    tracker.element_entered(); // panel into the field: leave (arms nothing here), enter
    EXPECT_EQ(window.log, "EE");
    tracker.element_left(true); // field back to the panel
    EXPECT_EQ(window.log, "EEE");
    tracker.element_left(false); // out of the window: a bare leave
    EXPECT_EQ(window.log, "EEE");
}
