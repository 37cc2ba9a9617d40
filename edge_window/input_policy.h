#pragma once

#include <optional>

#include "edge_window/auto_hide.h"
#include "edge_window/crossing_tracker.h"
#include "edge_window/dock.h"
#include "edge_window/press_guard.h"
#include "edge_window/timer_source.h"
#include "edge_window/unseen_leave.h"

namespace tovalo {

// What the input policy needs from the window: where the pointer, the
// window's pixels and its buttons are, and what a press or a key does there.
class InputWindow {
public:
    virtual ~InputWindow() = default;
    // Where the pointer is now, whatever an event says: a leave carries no
    // position, and a queued motion may tell of a place it has left.
    virtual ScreenPoint pointer() const = 0;
    // Whether the pointer, now at this point, is over the window's visible pixels.
    virtual bool pointer_over_window(ScreenPoint pointer) const = 0;
    // The button at this point of the screen, if any: what a press there acts on.
    virtual const void* control_at(ScreenPoint pointer) const = 0;
    // The note's menu is open: it holds the pointer meanwhile.
    virtual bool menu_open() const = 0;
    virtual void open_menu_beside_tab() = 0;
    // A press on the window that is not the crayfish's: the window takes the
    // keyboard, if it has not got it, as a click into any window gives it.
    virtual void take_keyboard_for_press() = 0;
    // A press on the crayfish: out, and ready to type, as after a second start.
    virtual void ready_to_type() = 0;
    // One step back (or on) in the panel's history; false without a panel.
    virtual bool step_history(bool redo) = 0;
};

// The keys the window itself answers, as the toolkit names them.
enum class WindowKey {
    Escape,
    Undo,
    Redo,
    Menu, // Shift+F10, the menu key's twin
    Other,
};

// What a press, a motion, a crossing and a key on the window mean: when a
// crossing counts (CrossingTracker, and UnseenLeave where leaves go
// unreported), whether a press acts or was aimed at the crayfish
// (PressGuard), when a drag of the window starts, follows the hand and ends,
// and what Esc, undo, redo and the menu key do.
class InputPolicy {
public:
    struct Options {
        bool leaves_unreported = false;   // UnseenLeave: an alpha channel under XWayland
        bool positions_lag = false;       // PressGuard's
        std::optional<ScreenPoint> start; // where the pointer rests as the window appears
    };

    InputPolicy(TimerSource& timers, EdgeDock& dock, AutoHide& auto_hide, InputWindow& window,
                const Options& options);
    InputPolicy(const InputPolicy&) = delete;
    InputPolicy& operator=(const InputPolicy&) = delete;

    // An element of the window reported the pointer entering or leaving it.
    void crossed();
    // Motion over the window, reported by the window itself whichever element
    // has it: heeded where leaves go unreported.
    void window_motion(ScreenPoint pointer);
    // Motion reported by an element; event_y: the event's own position, which
    // a drag follows; left_held: the left button is down.
    void element_motion(int event_y, bool left_held);
    // The left button went down here. on_crayfish: on the crayfish's own
    // pixels; drags: the element pressed lets a drag of the window start (a
    // scrollbar's thumb does not). True when the press reaches no element.
    bool left_pressed(ScreenPoint pointer, bool on_crayfish, bool drags);
    void left_released();
    // Another window got the keyboard.
    void program_lost_focus();

    // The window took a new geometry.
    void window_moved();
    // The rows were rebuilt inside a still window: those after a deleted one
    // moved up under the pointer.
    void rows_moved();

    void menu_opened();
    void menu_closed();

    // A key that reached the element with the keyboard, outside an edit's
    // field; menu_here: that element opens the note's menu. True when the key
    // was the window's.
    bool key_pressed(WindowKey key, bool menu_here);

private:
    // The press guard learns what now lies where the pointer rested.
    void settle_press_guard();
    void mark_moved_under_pointer(PressGuard::Move move);
    // Ends a drag whose release never reached the window: the button is up.
    void end_lost_drag();

    TimerSource& _timers;
    EdgeDock& _dock;
    AutoHide& _auto_hide;
    InputWindow& _window;
    CrossingTracker _crossings;
    std::optional<UnseenLeave> _unseen_leave;
    PressGuard _press_guard;
    bool _window_dragged = false;    // a drag has moved it since the press
    bool _following_pointer = false; // the window moves with the dragging hand
};

} // namespace tovalo
