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
//
// Where pointer positions lag (XWayland reckons them from where it last placed
// the window, and hears of the true one 90-170 ms after the window stops), a
// position reported while the window moves or within SETTLE_MS after is taken
// for the hand's only where the window's own moves cannot explain it: it is
// farther from the resting point than the window has moved. Other reports
// neither move the resting point nor end the guard, and a press among them
// counts as made at the resting point.
class PressGuard {
public:
    enum class Move {
        SlideOut,    // the panel slid out
        WindowMoved, // the window moved otherwise: slid back, or put in place
        RowsMoved,   // the rows were rebuilt inside a still window
    };
    // A click or a double-click aimed before the move ends within this time:
    // Windows' double-click time, above X11's 400 ms.
    static constexpr double GUARD_MS = 500;
    // How far a resting hand trembles, in pixels either way.
    static constexpr int TREMOR_PX = 2;
    // How long after the window's last move positions may still be the window
    // system's arithmetic rather than the hand's, where they lag.
    static constexpr double SETTLE_MS = 250;

    // positions_lag: see above; without it every report is taken as it comes.
    explicit PressGuard(bool positions_lag = false);

    // Something moved under the pointer that rests at this point: the window
    // slid or the rows were rebuilt. Which control lies there now is told later
    // (resting_on), once the toolkit has laid the window out.
    // window: where the window stands now.
    void moved_under(ScreenPoint pointer, double now_ms, Move move, ScreenPoint window = {});
    // Where the pointer rested at the last move, while its control is not known yet.
    std::optional<ScreenPoint> unresolved_rest() const;
    void resting_on(const void* control);

    // The pointer was reported over this control: by a motion, or by a press.
    void pointer_over(ScreenPoint pointer, const void* control, double now_ms);
    // Whether a press at this point, on this control, at this moment should act.
    bool allows_press(ScreenPoint pointer, const void* control, double now_ms) const;
    // Whether a press now, at this point, was aimed at the crayfish that the
    // panel slid out from under the resting pointer.
    bool aimed_at_crayfish(ScreenPoint pointer, double now_ms) const;
    // The crayfish took a press: the second press of a slow double-click, at the
    // same place, is its too, however long after the slide it comes.
    void crayfish_pressed(double now_ms);

private:
    bool settled(double now_ms) const;
    bool from_hand(ScreenPoint pointer, double now_ms) const;

    double _settle_ms = 0;
    double _window_moved_at = 0;
    bool _window_moved = false;
    ScreenPoint _window;               // where the window stood at its last move
    ScreenPoint _span_low, _span_high; // the corners it stood at since it began to move
    bool _guarding = false;
    bool _resolved = false;
    ScreenPoint _rest;
    const void* _control = nullptr;
    double _moved_at = 0;
    bool _still = false;    // the pointer has stayed at _rest since the last move
    bool _slid_out = false; // and that move was the panel sliding out
    double _crayfish_pressed_at = 0;
    bool _crayfish_pressed = false;
};

} // namespace tovalo
