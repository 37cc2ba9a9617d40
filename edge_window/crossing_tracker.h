#pragma once

#include <optional>

#include "edge_window/auto_hide.h"

namespace tovalo {

// A pointer position on the screen, in the toolkit's logical pixels.
struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Turns what the toolkit reports about the pointer into what the policy expects.
// Only the pointer's own motion counts: a crossing reported while the pointer has
// not moved comes from the window sliding or appearing under it, and neither
// expands nor arms anything. A move between two elements of the window is a leave
// followed by an enter; only a move off the window's visible pixels is a bare
// leave, whatever the window's rectangle says.
class CrossingTracker {
public:
    // start: where the pointer rests when the window first appears, if known.
    explicit CrossingTracker(AutoHide& policy, std::optional<ScreenPoint> start = std::nullopt)
        : _policy(policy), _last(start)
    {
    }

    // An element of the window reported the pointer entering or leaving it.
    // over_window: whether the pointer is now over one of the window's visible pixels.
    void crossed(ScreenPoint pointer, bool over_window);
    // The window reported motion of the pointer, which need not cross anything.
    void moved(ScreenPoint pointer, bool over_window);

    // The window took a new geometry: crossings at the pointer's last position
    // come from the window, until the pointer moves.
    void window_moved() { _window_moved = true; }
    // The user let go of the window after a drag. The window moved with the
    // pointer, so where the pointer is now counts as its own motion: over the
    // window it is in, even if a motion handled while the window lagged behind
    // it found it off the window's pixels; off the window it has left.
    void drag_ended(ScreenPoint pointer, bool over_window);

    // A popup of the window (its menu) closed, with the pointer here, after
    // the window's crossings went unheeded while it was open. A crossing here
    // comes from the popup going away; only the next motion enters.
    void popup_closed(ScreenPoint pointer, bool over_window);
    // The pointer went off the window without a report of it (UnseenLeave).
    void pointer_gone();
    bool pointer_over_window() const { return _inside; }
    // Where the pointer was at the last report of it, if any.
    std::optional<ScreenPoint> last_pointer() const { return _last; }

private:
    AutoHide& _policy;
    std::optional<ScreenPoint> _last;
    bool _inside = false;
    bool _window_moved = false;
    // The window came under a resting pointer: the next motion over it is an entry.
    bool _awaiting_motion = false;
};

} // namespace tovalo
