/*
 * Two maps, kept in step, link each live Qt timer id with its handle; _last_handle only grows, so
 * a handle is never given twice.
 */
#pragma once

#include <unordered_map>

#include <QObject>

#include "edge_window/timer_source.h"

namespace tovalo {

// One-shot timers of Qt's event loop, with handles that are never reused.
class QtTimerSource final : public QObject, public TimerSource {
public:
    explicit QtTimerSource(QObject* parent = nullptr) : QObject(parent) {}

    TimerHandle start(int delay_ms, std::function<void()> callback) override;
    void cancel(TimerHandle handle) override;
    double now_ms() const override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Pending {
        TimerHandle handle;
        std::function<void()> callback;
    };
    // Incremented before use, so the first handle is 1.
    TimerHandle _last_handle = 0;
    std::unordered_map<int, Pending> _by_timer_id;
    std::unordered_map<TimerHandle, int> _timer_ids;
};

} // namespace tovalo
