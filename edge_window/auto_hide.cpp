/*
 * Times the panel's slide back. The collapse runs COLLAPSE_DELAY_MS after it is scheduled, through
 * the single handle in _hide_job, which each new schedule replaces and cancel_collapse clears. A
 * focus-out only arms a short timer that schedules later. Scheduling is refused while a menu is
 * open or the program holds the keyboard.
 */
#include "edge_window/auto_hide.h"

namespace tovalo {

void AutoHide::entry_focus_out()
{
    // The handle is dropped on purpose: the decision is made when the delay ends.
    _timers.start(FOCUS_OUT_DELAY_MS, [this] { schedule_collapse(); });
}

void AutoHide::focus_left_program(bool pointer_over_window)
{
    if (!pointer_over_window)
        entry_focus_out();
}

void AutoHide::cancel_collapse()
{
    if (_hide_job) {
        _timers.cancel(*_hide_job);
        _hide_job.reset();
    }
}

void AutoHide::menu_opened()
{
    _menu_open = true;
    cancel_collapse();
}

void AutoHide::menu_closed(bool pointer_over_window)
{
    _menu_open = false;
    if (!pointer_over_window)
        schedule_collapse();
}

void AutoHide::schedule_collapse()
{
    // Checked when scheduling, not when the timer fires; focus gained afterwards cancels through
    // entry_focus_in.
    if (_menu_open || _window.has_focus_inside())
        return;
    // Replacing the handle restarts the 700 ms from now, so repeated leaves never leave two
    // collapses pending.
    if (_hide_job)
        _timers.cancel(*_hide_job);
    _hide_job = _timers.start(COLLAPSE_DELAY_MS, [this] { _window.collapse(); });
}

void AutoHide::release_focus_and_collapse()
{
    _window.focus_main_window();
    _window.collapse();
}

} // namespace tovalo
