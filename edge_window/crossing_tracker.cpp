#include "edge_window/crossing_tracker.h"

#include <utility>

namespace tovalo {

void CrossingTracker::crossed(ScreenPoint pointer, bool over_window)
{
    const bool moved = _last != pointer;
    const bool was_inside = _inside;
    _last = pointer;
    _inside = over_window;
    if (!moved) {
        // Another report of the same move, or the window moved under the pointer:
        // then it may now rest on the window, which it enters by its next motion.
        if (_window_moved) {
            _awaiting_motion = over_window;
            return;
        }
        // Off the window, with neither the window nor (as far as the position
        // tells) the pointer moved: under XWayland the pointer went on over a
        // Wayland surface, where the X server keeps the place it left its windows.
        if (was_inside && !over_window)
            _policy.pointer_left();
        return;
    }
    _window_moved = false;
    _awaiting_motion = false;
    if (over_window) {
        if (was_inside)
            _policy.pointer_left(); // from one element to another: a leave, then an enter
        _policy.pointer_entered();
    } else if (was_inside) {
        _policy.pointer_left();
    }
}

void CrossingTracker::drag_ended(ScreenPoint pointer, bool over_window)
{
    const bool was_inside = _inside;
    _last = pointer;
    _inside = over_window;
    _window_moved = false;
    _awaiting_motion = false;
    // Over the window it enters, whatever was decided while the window trailed:
    // a collapse armed then ends here.
    if (over_window)
        _policy.pointer_entered();
    else if (was_inside)
        _policy.pointer_left();
}

void CrossingTracker::popup_closed(ScreenPoint pointer, bool over_window)
{
    _last = pointer;
    _inside = over_window;
    _window_moved = true;
    _awaiting_motion = over_window;
}

void CrossingTracker::pointer_gone()
{
    _awaiting_motion = false;
    if (std::exchange(_inside, false))
        _policy.pointer_left();
}

void CrossingTracker::moved(ScreenPoint pointer, bool over_window)
{
    if (!over_window) {
        crossed(pointer, false); // its leave is on the way
        return;
    }
    const bool moved = _last != pointer;
    const bool was_inside = _inside;
    _last = pointer;
    _inside = true;
    if (moved)
        _window_moved = false;
    // Motion onto the window whose crossing is not reported yet, or the first
    // motion after the window came under a resting pointer, is the pointer entering.
    if (moved && (!was_inside || _awaiting_motion)) {
        _awaiting_motion = false;
        _policy.pointer_entered();
    }
}

} // namespace tovalo
