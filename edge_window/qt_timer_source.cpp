/*
 * Turns Qt's repeating object timers into one-shot timers: start files the callback under Qt's
 * timer id and that id under a new handle, and cancel or timerEvent kills the Qt timer and drops
 * both entries.
 */
#include "edge_window/qt_timer_source.h"

#include <chrono>

#include <QTimerEvent>

namespace tovalo {

TimerHandle QtTimerSource::start(int delay_ms, std::function<void()> callback)
{
    // Precise: the slide's 10 ms steps must not drift by the coarse timers' 5 %.
    const int id = startTimer(delay_ms, Qt::PreciseTimer);
    const TimerHandle handle = ++_last_handle;
    _by_timer_id.emplace(id, Pending{handle, std::move(callback)});
    _timer_ids.emplace(handle, id);
    return handle;
}

void QtTimerSource::cancel(TimerHandle handle)
{
    const auto it = _timer_ids.find(handle);
    if (it == _timer_ids.end())
        return;
    killTimer(it->second);
    _by_timer_id.erase(it->second);
    _timer_ids.erase(it);
}

double QtTimerSource::now_ms() const
{
    // The clock Qt's timers are due on.
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void QtTimerSource::timerEvent(QTimerEvent* event)
{
    const auto it = _by_timer_id.find(event->timerId());
    // Killed even when the id is unknown, since Qt would otherwise fire it again.
    killTimer(event->timerId());
    if (it == _by_timer_id.end())
        return;
    // Both entries go before the callback runs, so it may start or cancel timers freely.
    Pending pending = std::move(it->second);
    _by_timer_id.erase(it);
    _timer_ids.erase(pending.handle);
    pending.callback();
}

} // namespace tovalo
