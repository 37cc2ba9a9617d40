/*
 * Tests PressGuard, which decides whether a left press on a control should act, and whether it was
 * aimed at the crayfish the panel slid out from. Each test feeds one guard a timed script of
 * calls. moved_under reports a window or row move under the resting pointer, pointer_over reports
 * the hand's motion, and allows_press or aimed_at_crayfish asks about a press. After a move, the
 * scripts answer unresolved_rest through resting_on before the next motion or press, as the window
 * does. The last test replays a measured XWayland slide with stale pointer reports, once against a
 * guard built with true and once against a default-built one.
 */
#include "edge_window/press_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using tovalo::PressGuard;
using tovalo::ScreenPoint;

namespace {

// Two controls of the panel, by address, as the window tells them apart.
const int close_button = 0, delete_button = 0;
// The two ints are separate objects, so their addresses differ even though both hold 0; the guard
// tells controls apart only by these addresses.
const void* const CLOSE = &close_button;
const void* const DELETE = &delete_button;

// One scripted input to the guard, in time order; Press events also carry the expected answer.
struct Event {
    enum Kind {
        MovedUnder, // the window slid or the rows moved under the resting pointer,
                    // and `control` lies there now
        Motion,     // the hand moved the pointer, now over `control`
        Press,      // a press on `control`: does it act?
    } kind;
    // Times are doubles in milliseconds, on the same scale as PressGuard::GUARD_MS.
    double at_ms;
    ScreenPoint pointer;
    // Left null when the pointer lies over no control, for example after a move that left the
    // pointer at `away`.
    const void* control = nullptr;
    // A Press that leaves this at its default expects the press to act.
    bool acts = true; // for Press
};

struct Case {
    const char* name;
    std::vector<Event> events;
};

} // namespace

TEST(PressGuard, APressActsOnlyOnWhatTheHandAimedAt)
{
    using E = Event;
    const ScreenPoint tab{772, 114}, tremor{773, 115}, away{600, 300};
    // The last MovedUnder in these scripts is at 110 ms, so a press at exactly 110 + GUARD_MS is
    // the first the guard lets through.
    const double settled = 110 + PressGuard::GUARD_MS; // after the slide's last step
    const Case cases[] = {
        {"a click on the crayfish does not press the × that slid under it",
         {{E::MovedUnder, 0, tab},
          {E::MovedUnder, 110, tab, CLOSE},
          {E::Press, 300, tab, CLOSE, false}}},
        {"nor the second click of a double-click; a later click does",
         {{E::MovedUnder, 110, tab, CLOSE},
          {E::Press, 300, tab, CLOSE, false},
          {E::Press, 450, tab, CLOSE, false},
          {E::Press, settled, tab, CLOSE, true}}},
        {"a tremor of the hand within × changes nothing",
         {{E::MovedUnder, 110, tab, CLOSE},
          {E::Motion, 200, tremor, CLOSE},
          {E::Press, 250, tremor, CLOSE, false}}},
        {"moving off × and back presses it at once",
         {{E::MovedUnder, 110, tab, CLOSE},
          {E::Motion, 150, away},
          {E::Motion, 200, tab, CLOSE},
          {E::Press, 210, tab, CLOSE, true}}},
        {"nothing to press came under the pointer: a press after moving onto × acts",
         {{E::MovedUnder, 110, away}, {E::Motion, 200, tab, CLOSE}, {E::Press, 210, tab, CLOSE}}},
        {"a press on no control is never held back",
         {{E::MovedUnder, 110, away}, {E::Press, 120, away}}},
        {"the next row's 删除 that closed up under a double-click is not pressed",
         {{E::Press, 0, away, DELETE, true},
          {E::MovedUnder, 5, away, DELETE},
          {E::Press, 150, away, DELETE, false}}},
        {"each move guards afresh",
         {{E::MovedUnder, 0, tab, CLOSE},
          {E::Motion, 50, away, DELETE},
          {E::Press, 60, away, DELETE, true},
          {E::MovedUnder, 70, away, DELETE},
          {E::Press, 100, away, DELETE, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PressGuard guard;
        // Holds what lies under the resting pointer after the latest move, until the guard asks
        // for it.
        const void* under_rest = nullptr;
        for (const Event& e : c.events) {
            if (e.kind == E::MovedUnder) {
                // Every move in this test is reported as RowsMoved, so aiming at the crayfish
                // plays no part here; only allows_press is checked.
                guard.moved_under(e.pointer, e.at_ms, PressGuard::Move::RowsMoved);
                under_rest = e.control;
                continue;
            }
            // The window finds what lies where the pointer rested once it next
            // hears from the pointer.
            if (guard.unresolved_rest())
                guard.resting_on(under_rest);
            if (e.kind == E::Motion)
                guard.pointer_over(e.pointer, e.control, e.at_ms);
            else
                EXPECT_EQ(guard.allows_press(e.pointer, e.control, e.at_ms), e.acts)
                    << "at " << e.at_ms;
        }
    }
}

// Same script style as the test above, but it asks only aimed_at_crayfish, and it tells the guard
// of each aimed press through crayfish_pressed. That lets a slow double-click's second press, at
// 650 ms, still count as aimed.
TEST(PressGuard, TellsAPressAimedAtTheCrayfishThePanelSlidOutFrom)
{
    const ScreenPoint tab{772, 114}, tremor{773, 115}, away{600, 300};
    struct Step {
        enum Kind { SlideOut, SlideBack, RowsMoved, Motion, Press } kind;
        double at_ms;
        ScreenPoint pointer;
        bool aimed = false; // for Press
    };
    using S = Step;
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a click while it slides out, and within half a second of its end",
         {{S::SlideOut, 0, tab},
          {S::Press, 5, tab, true},
          {S::SlideOut, 110, tab},
          {S::Press, 300, tab, true}}},
        {"but not a first click after that",
         {{S::SlideOut, 110, tab}, {S::Press, 110 + PressGuard::GUARD_MS, tab, false}}},
        {"the second click of a slow double-click on it, and not a click long after",
         {{S::SlideOut, 110, tab},
          {S::Press, 500, tab, true},
          {S::Press, 650, tab, true},
          {S::Press, 1300, tab, false}}},
        {"a trembling hand still aims at it",
         {{S::SlideOut, 110, tab}, {S::Motion, 150, tremor}, {S::Press, 200, tremor, true}}},
        {"a hand that moved on aims at the panel",
         {{S::SlideOut, 110, tab}, {S::Motion, 150, away}, {S::Press, 200, away, false}}},
        {"and so does a press elsewhere whose motion was not reported",
         {{S::SlideOut, 110, tab}, {S::Press, 200, away, false}}},
        {"the rows rebuilt under it as it slides keep the aim",
         {{S::SlideOut, 110, tab}, {S::RowsMoved, 120, tab}, {S::Press, 200, tab, true}}},
        {"the panel sliding back under a resting pointer is no crayfish",
         {{S::SlideBack, 110, away}, {S::Press, 200, away, false}}},
        {"nor are rows closing up under a double-click on 删除",
         {{S::RowsMoved, 5, away}, {S::Press, 150, away, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PressGuard guard;
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case S::SlideOut:
            case S::SlideBack:
            case S::RowsMoved:
                // SlideBack is reported as a plain WindowMoved, so only a SlideOut can give a
                // press to the crayfish.
                guard.moved_under(s.pointer, s.at_ms,
                                  s.kind == S::SlideOut    ? PressGuard::Move::SlideOut
                                  : s.kind == S::SlideBack ? PressGuard::Move::WindowMoved
                                                           : PressGuard::Move::RowsMoved);
                break;
            case S::Motion:
                // Motion here never carries a control; only the pointer's place matters for
                // aiming.
                guard.pointer_over(s.pointer, nullptr, s.at_ms);
                break;
            case S::Press: {
                const bool aimed = guard.aimed_at_crayfish(s.pointer, s.at_ms);
                EXPECT_EQ(aimed, s.aimed) << "at " << s.at_ms;
                // Reporting the crayfish press is what keeps the 650 ms press aimed while the 1300
                // ms one is not.
                if (aimed)
                    guard.crayfish_pressed(s.at_ms); // as the window tells it
                break;
            }
            }
        }
    }
}

// Under XWayland the positions reported while the window slides are reckoned
// from where XWayland last placed it: under Mutter a pointer resting at x 1000
// was reported at x 904, 963 and 1023 as the panel slid out, and its true place
// came 94-162 ms after the hand stopped, after the slide's last step.
TEST(PressGuard, PositionsReportedWhileTheWindowMovesAreNotTheHands)
{
    const ScreenPoint rest{1000, 114}, stale1{904, 114}, stale2{963, 114}, stale3{1023, 114},
        away{700, 300}, below{960, 160};
    // Crayfish: aimed_at_crayfish claims the press. Acts: allows_press lets it through. Held:
    // neither does.
    enum class Outcome { Crayfish, Acts, Held };
    struct Step {
        enum Kind { SlideOut, RowsMoved, Motion, Press } kind;
        double at_ms;
        ScreenPoint pointer;
        const void* control = nullptr;
        Outcome outcome = Outcome::Acts; // for Press
        // Passed to moved_under with y 100 as the window's new place; RowsMoved steps use the
        // slide's final x of 624.
        int window_x = 0;                // for SlideOut: where the window stands now
    };
    using S = Step;
    using O = Outcome;
    // The slide as measured: steps at 0, 60 and 110 ms, a stale report after each.
    // The window goes from x 968 to 624 in steps of 32 px every 11 ms; stale
    // reports come among the steps, the true place 120 ms after the last.
    std::vector<Step> slide;
    // Steps start at x 936 and go down by 32 while x > 592, giving 11 steps at 0, 11, …, 110 ms.
    // The last step's x of 616 is clamped to 624 by std::max, so window_x runs 936, 904, …, 648,
    // 624.
    for (int i = 0, x = 968 - 32; x > 624 - 32; ++i, x -= 32)
        slide.push_back({S::SlideOut, i * 11.0, rest, nullptr, O::Acts, std::max(x, 624)});
    // This is 110 ms, the time of the step at index 10.
    const double last_step = slide.back().at_ms;
    // In the order of their times.
    const auto merged = [](std::vector<Step> steps, const std::vector<Step>& more) {
        for (const Step& step : more)
            steps.insert(std::find_if(steps.begin(), steps.end(),
                                      [&](const Step& s) { return s.at_ms > step.at_ms; }),
                         step);
        return steps;
    };
    // The stale reports land at 40, 90 and 115 ms among the steps, and the true place arrives at
    // 110 + 120 = 230 ms.
    slide = merged(slide, {{S::Motion, 40, stale1, CLOSE},
                           {S::Motion, 90, stale2, CLOSE},
                           {S::Motion, 115, stale3},
                           {S::Motion, last_step + 120, rest, CLOSE}});
    // Every case built by after_slide starts with the whole slide, stale reports included, merged
    // with its own steps.
    const auto after_slide = [&](const std::vector<Step>& more) { return merged(slide, more); };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a click at once, while the stale reports still come, is the crayfish's",
         {slide[0],
          slide[1],
          slide[2],
          slide[3],
          slide[4],
          {S::Press, 45, stale1, CLOSE, O::Crayfish}}},
        {"a press reported at a stale place is the crayfish's too",
         after_slide({{S::Press, 150, stale3, nullptr, O::Crayfish}})},
        {"a click 150 or 300 ms after the hand stopped is the crayfish's",
         after_slide({{S::Press, 250, rest, CLOSE, O::Crayfish},
                      {S::Press, 400, rest, CLOSE, O::Crayfish}})},
        {"the rows rebuilt as it slides keep the aim",
         after_slide({{S::RowsMoved, 140, stale3}, {S::Press, 400, rest, CLOSE, O::Crayfish}})},
        {"a hand that moves onto × once the window is still presses it at once",
         after_slide({{S::Motion, 500, away},
                      {S::Motion, 560, rest, CLOSE},
                      {S::Press, 570, rest, CLOSE, O::Acts}})},
        {"a hand that moves off the line the window slid along moves at once, and presses ×",
         after_slide({{S::Motion, 150, below},
                      {S::Motion, 200, rest, CLOSE},
                      {S::Press, 210, rest, CLOSE, O::Acts}})},
        {"so does a press reported there", after_slide({{S::Press, 150, below, nullptr, O::Acts}})},
        {"a hand that moved on after the slide aims at the panel",
         after_slide({{S::Motion, 400, away}, {S::Press, 420, away, nullptr, O::Acts}})},
        {"a click after the guard's time presses ×",
         after_slide({{S::Press, last_step + PressGuard::GUARD_MS, rest, CLOSE, O::Acts}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A guard built with true, compared at the end with a default-built one fed the same
        // slide.
        PressGuard guard(true);
        // Fixed for this test: any resolved rest answers CLOSE, even when the last report came
        // from a stale place.
        const void* under_rest = CLOSE; // × slid under the resting pointer
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case S::SlideOut:
            case S::RowsMoved:
                guard.moved_under(s.pointer, s.at_ms,
                                  s.kind == S::SlideOut ? PressGuard::Move::SlideOut
                                                        : PressGuard::Move::RowsMoved,
                                  {s.kind == S::SlideOut ? s.window_x : 624, 100});
                continue;
            default:
                break;
            }
            if (guard.unresolved_rest())
                guard.resting_on(under_rest);
            if (s.kind == S::Motion) {
                guard.pointer_over(s.pointer, s.control, s.at_ms);
                continue;
            }
            // aimed_at_crayfish is asked first; a press it claims never reaches allows_press,
            // because of the short-circuiting ?: chain.
            const Outcome outcome = guard.aimed_at_crayfish(s.pointer, s.at_ms) ? O::Crayfish
                                    : guard.allows_press(s.pointer, s.control, s.at_ms) ? O::Acts
                                                                                        : O::Held;
            EXPECT_EQ(outcome, s.outcome) << "press at " << s.at_ms;
        }
    }

    // Taken as they come, the same reports end the guard before the click.
    PressGuard trusting;
    for (const Step& s : slide) {
        if (s.kind == S::SlideOut) {
            trusting.moved_under(s.pointer, s.at_ms, PressGuard::Move::SlideOut, {s.window_x, 100});
            continue;
        }
        if (trusting.unresolved_rest())
            trusting.resting_on(CLOSE);
        trusting.pointer_over(s.pointer, s.control, s.at_ms);
    }
    // At 300 ms, well inside GUARD_MS of the 110 ms last step, this guard neither claims the press
    // for the crayfish nor holds it, while the guard built with true claims the click at 250 ms.
    EXPECT_FALSE(trusting.aimed_at_crayfish(rest, 300));
    EXPECT_TRUE(trusting.allows_press(rest, CLOSE, 300));
}
