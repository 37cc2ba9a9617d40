#include "edge_window/input_policy.h"

#include <utility>

namespace tovalo {

InputPolicy::InputPolicy(TimerSource& timers, EdgeDock& dock, AutoHide& auto_hide,
                         InputWindow& window, const Options& options)
    : _timers(timers), _dock(dock), _auto_hide(auto_hide), _window(window),
      _crossings(auto_hide, options.start), _press_guard(options.positions_lag)
{
    if (options.leaves_unreported)
        _unseen_leave.emplace(_timers, _crossings);
}

void InputPolicy::crossed()
{
    // The menu holds the pointer: what the window hears meanwhile (the menu
    // appearing over it, the pointer going onto the menu) is no motion of the
    // pointer over the note. Several reports of one move find the same place.
    if (_window.menu_open())
        return;
    const ScreenPoint pointer = _window.pointer();
    _crossings.crossed(pointer, _window.pointer_over_window(pointer));
}

void InputPolicy::window_motion(ScreenPoint pointer)
{
    // Every motion over the window, whichever element has it and whether or not
    // that element follows the pointer: the window reports them all.
    if (!_unseen_leave || _window.menu_open())
        return;
    const bool over = _window.pointer_over_window(pointer);
    _crossings.moved(pointer, over);
    if (over)
        _unseen_leave->pointer_at(pointer, _dock.geometry());
    else
        _unseen_leave->cancel();
}

void InputPolicy::element_motion(int event_y, bool left_held)
{
    const ScreenPoint pointer = _window.pointer();
    if (!left_held)
        end_lost_drag();
    // Where leaves go unreported, the window has reported this motion already.
    if (!_unseen_leave && !_window.menu_open())
        _crossings.moved(pointer, _window.pointer_over_window(pointer));
    settle_press_guard();
    _press_guard.pointer_over(pointer, _window.control_at(pointer), _timers.now_ms());
    if (left_held && _dock.drag_start_y()) {
        _window_dragged = true;
        _following_pointer = true;
        _dock.drag_window(event_y);
        _following_pointer = false;
    }
}

bool InputPolicy::left_pressed(ScreenPoint pointer, bool on_crayfish, bool drags)
{
    const double now = _timers.now_ms();
    settle_press_guard();
    if (_unseen_leave)
        _unseen_leave->cancel(); // the hand rests on the window to press
    if (drags)
        _dock.start_drag(pointer.y);
    // A click on the crayfish, or on what the panel brought under it as it slid
    // out, acts on nothing there.
    if (on_crayfish || _press_guard.aimed_at_crayfish(pointer, now)) {
        _press_guard.crayfish_pressed(now);
        _window.ready_to_type();
        return true;
    }
    _window.take_keyboard_for_press();
    // A press meant for what was here before the window slid or the rows
    // closed up reaches no button.
    return !_press_guard.allows_press(pointer, _window.control_at(pointer), now);
}

void InputPolicy::left_released()
{
    if (!_dock.drag_start_y())
        return;
    _dock.end_drag();
    if (!std::exchange(_window_dragged, false))
        return;
    // A busy event loop lets the window trail the pointer during a drag, and
    // the last motion may have found the pointer off the window's pixels.
    const ScreenPoint pointer = _window.pointer();
    _crossings.drag_ended(pointer, _window.pointer_over_window(pointer));
}

void InputPolicy::end_lost_drag()
{
    // A drag lasts while the left button is held. Its release can reach no
    // element: Qt drops it when the element pressed is hidden meanwhile, as a
    // double-click hides a plan's text for its edit field.
    if (_dock.drag_start_y()) {
        _dock.end_drag();
        _window_dragged = false;
    }
}

void InputPolicy::program_lost_focus()
{
    // Whatever held the keyboard here (the field, the window after Esc or a
    // drag): the panel no longer stays out for it.
    _auto_hide.focus_left_program(_crossings.pointer_over_window());
}

void InputPolicy::window_moved()
{
    _crossings.window_moved();
    if (_unseen_leave)
        _unseen_leave->cancel();
    // A drag moves the window with the pointer: nothing new comes under it. Any
    // other move does, a slide while the button is held included.
    if (!_following_pointer)
        mark_moved_under_pointer(_dock.is_expanded() ? PressGuard::Move::SlideOut
                                                     : PressGuard::Move::WindowMoved);
}

void InputPolicy::rows_moved()
{
    mark_moved_under_pointer(PressGuard::Move::RowsMoved);
}

void InputPolicy::mark_moved_under_pointer(PressGuard::Move move)
{
    // Where the last pointer event left it: asking the window system would cost
    // a round trip at every slide step, and a pointer that moved since has
    // reported its motion.
    if (const auto pointer = _crossings.last_pointer())
        _press_guard.moved_under(*pointer, _timers.now_ms(), move,
                                 {_dock.geometry().x, _dock.geometry().y});
}

void InputPolicy::settle_press_guard()
{
    if (const auto rest = _press_guard.unresolved_rest())
        _press_guard.resting_on(_window.control_at(*rest));
}

void InputPolicy::menu_opened()
{
    _auto_hide.menu_opened();
}

void InputPolicy::menu_closed()
{
    const ScreenPoint pointer = _window.pointer();
    const bool over = _window.pointer_over_window(pointer);
    _crossings.popup_closed(pointer, over);
    _auto_hide.menu_closed(over);
}

bool InputPolicy::key_pressed(WindowKey key, bool menu_here)
{
    switch (key) {
    case WindowKey::Escape:
        // Slides back and lets the key go on: the focused element may use it too.
        _auto_hide.escape_pressed();
        return false;
    case WindowKey::Menu:
        if (!menu_here)
            return false;
        _window.open_menu_beside_tab();
        return true;
    case WindowKey::Undo:
    case WindowKey::Redo:
        // One history for the field's typing and the list, the field's own
        // included, while the panel is out.
        return _dock.is_expanded() && _window.step_history(key == WindowKey::Redo);
    case WindowKey::Other:
        break;
    }
    return false;
}

} // namespace tovalo
