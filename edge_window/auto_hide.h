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

    void pointer_entered()
    {
        if (!_menu_open)
            _window.expand();
    }
    void pointer_left() { schedule_collapse(); }
    void escape_pressed() { release_focus_and_collapse(); }
    void entry_focus_in() { cancel_collapse(); }
    void entry_focus_out();
    // The program lost the keyboard to another window, whatever element held it.
    // With the pointer off the window the slide back is armed as after the
    // field's focus-out; with it on the window, its leave will arm it.
    void focus_left_program(bool pointer_over_window);

    // A menu of the note is open: the window stays as it is, out or in, whatever
    // the pointer does over the menu, until it closes.
    void menu_opened();
    // With the pointer off the window then, the panel slides back as after a leave.
    void menu_closed(bool pointer_over_window);
    void cancel_collapse();
    void schedule_collapse();
    void release_focus_and_collapse();

    // The collapse timer's handle; it stays after the timer fired, spent, until
    // cancelled or replaced.
    const std::optional<TimerHandle>& hide_job() const { return _hide_job; }

private:
    std::optional<TimerHandle> _hide_job;
    bool _menu_open = false;
    TimerSource& _timers;
    AutoHideWindow& _window;
};

} // namespace tovalo
