#pragma once

#include <optional>

#include "edge_window/timer_source.h"

namespace tovalo {

// What the auto-hide policy needs from the window.
class AutoHideWindow {
public:
    virtual ~AutoHideWindow() = default;
    // True while the program holds the keyboard focus, on an element or on the window.
    virtual bool has_focus_inside() const = 0;
    virtual void focus_main_window() = 0;
    virtual void expand() = 0;
    virtual void collapse() = 0;
};

// Slides the panel out when the pointer enters, back 700 ms after it left unless
// the program holds the keyboard focus, and at once on Esc.
class AutoHide {
public:
    static constexpr int COLLAPSE_DELAY_MS = 700;
    static constexpr int FOCUS_OUT_DELAY_MS = 120;

    AutoHide(TimerSource& timers, AutoHideWindow& window) : _timers(timers), _window(window) {}

    void pointer_entered() { _window.expand(); }
    void pointer_left() { schedule_collapse(); }
    void escape_pressed() { release_focus_and_collapse(); }
    void entry_focus_in() { cancel_collapse(); }
    void entry_focus_out();
    // The program lost the keyboard to another window, whatever element held it.
    // With the pointer off the window the slide back is armed as after the
    // field's focus-out; with it on the window, its leave will arm it.
    void focus_left_program(bool pointer_over_window);

    void cancel_collapse();
    void schedule_collapse();
    void release_focus_and_collapse();

    // The collapse timer's handle; it stays after the timer fired, spent, until
    // cancelled or replaced.
    const std::optional<TimerHandle>& hide_job() const { return _hide_job; }

private:
    std::optional<TimerHandle> _hide_job;
    TimerSource& _timers;
    AutoHideWindow& _window;
};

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
