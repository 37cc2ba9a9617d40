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

    void cancel_collapse();
    void schedule_collapse();
    void release_focus_and_collapse();

    // Holds a spent handle after its timer fired, until cancelled or replaced.
    std::optional<TimerHandle> _hide_job;

private:
    TimerSource& _timers;
    AutoHideWindow& _window;
};

// Turns the toolkit's crossings, which follow the element tree, into what the
// policy expects: every move between two elements of the window is a leave
// followed by an enter, and only a move out of the window is a bare leave.
class CrossingTracker {
public:
    explicit CrossingTracker(AutoHide& policy) : _policy(policy) {}

    void element_entered();
    // pointer_still_inside: whether the pointer lies within the window after the leave.
    void element_left(bool pointer_still_inside);

private:
    AutoHide& _policy;
    bool _inside = false;
};

} // namespace tovalo
