#pragma once

#include <optional>

#include "edge_window/crossing_tracker.h"

namespace tovalo {

// Keeps a click from landing on a control that moved under a resting pointer.
// The panel slides out under a pointer that rests where the tab was, so the
// click meant for the crayfish would press × instead; after 删除 the rows close
// up, so the second press of a double-click would delete the next plan. A press
// on a control is ignored while both hold:
//  - the pointer has not left the control that the move brought under it, and
//  - less than GUARD_MS have passed since that move.
// Moving onto a control, or resting on it for longer, makes a press count as
// usual. Controls are told apart by an address; null is no control.
//
// A press at the resting point within GUARD_MS of the panel sliding out under
// it, wherever it lands, was aimed at the crayfish the hand came to.
class PressGuard {
public:
    // A click or a double-click aimed before the move ends within this time:
    // Windows' double-click time, above X11's 400 ms.
    static constexpr double GUARD_MS = 500;
    // How far a resting hand trembles, in pixels either way.
    static constexpr int TREMOR_PX = 2;

    // Something moved under the pointer that rests at this point: the window
    // slid or the rows were rebuilt. Which control lies there now is told later
    // (resting_on), once the toolkit has laid the window out.
    // slide_out: the panel slid out (rather than back, or the rows moving).
    void moved_under(ScreenPoint pointer, double now_ms, bool slide_out = false);
    // Where the pointer rested at the last move, while its control is not known yet.
    std::optional<ScreenPoint> unresolved_rest() const;
    void resting_on(const void* control);

    // The pointer moved by itself and is now over this control.
    void pointer_over(ScreenPoint pointer, const void* control);
    // Whether a press on this control at this moment should act.
    bool allows_press(const void* control, double now_ms) const;
    // Whether a press now, at this point, was aimed at the crayfish that the
    // panel slid out from under the resting pointer.
    bool aimed_at_crayfish(ScreenPoint pointer, double now_ms) const;

private:
    bool _guarding = false;
    bool _resolved = false;
    ScreenPoint _rest;
    const void* _control = nullptr;
    double _moved_at = 0;
    bool _still = false;    // the pointer has stayed at _rest since the last move
    bool _slid_out = false; // and that move was the panel sliding out
};

} // namespace tovalo
