#include "edge_window/press_guard.h"

#include <gtest/gtest.h>

#include <vector>

using tovalo::PressGuard;
using tovalo::ScreenPoint;

namespace {

// Two controls of the panel, by address, as the window tells them apart.
const int close_button = 0, delete_button = 0;
const void* const CLOSE = &close_button;
const void* const DELETE = &delete_button;

struct Event {
    enum Kind {
        MovedUnder, // the window slid or the rows moved under the resting pointer,
                    // and `control` lies there now
        Motion,     // the hand moved the pointer, now over `control`
        Press,      // a press on `control`: does it act?
    } kind;
    double at_ms;
    ScreenPoint pointer;
    const void* control = nullptr;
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
        const void* under_rest = nullptr;
        for (const Event& e : c.events) {
            if (e.kind == E::MovedUnder) {
                guard.moved_under(e.pointer, e.at_ms);
                under_rest = e.control;
                continue;
            }
            // The window finds what lies where the pointer rested once it next
            // hears from the pointer.
            if (guard.unresolved_rest())
                guard.resting_on(under_rest);
            if (e.kind == E::Motion)
                guard.pointer_over(e.pointer, e.control);
            else
                EXPECT_EQ(guard.allows_press(e.control, e.at_ms), e.acts) << "at " << e.at_ms;
        }
    }
}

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
          {S::Press, 300, tab, true},
          {S::Press, 110 + PressGuard::GUARD_MS, tab, false}}},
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
                guard.moved_under(s.pointer, s.at_ms, s.kind == S::SlideOut);
                break;
            case S::Motion:
                guard.pointer_over(s.pointer, nullptr);
                break;
            case S::Press:
                EXPECT_EQ(guard.aimed_at_crayfish(s.pointer, s.at_ms), s.aimed) << "at " << s.at_ms;
                break;
            }
        }
    }
}
