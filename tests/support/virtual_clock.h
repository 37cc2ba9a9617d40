#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "edge_window/timer_source.h"

namespace tovalo::testing {

// A timer source on simulated time: nothing fires until advance() moves the clock.
class VirtualClock final : public TimerSource {
public:
    TimerHandle start(int delay_ms, std::function<void()> callback) override
    {
        const TimerHandle handle = ++_last_handle;
        _pending.emplace(std::pair{_now + delay_ms + _lateness, handle},
                         Timer{delay_ms, std::move(callback)});
        return handle;
    }

    void cancel(TimerHandle handle) override
    {
        for (auto it = _pending.begin(); it != _pending.end(); ++it) {
            if (it->first.second == handle) {
                _pending.erase(it);
                return;
            }
        }
    }

    // Runs every timer due up to now + ms, in order of due time, then of arming.
    void advance(long ms)
    {
        const long end = _now + ms;
        while (!_pending.empty() && _pending.begin()->first.first <= end) {
            auto node = _pending.extract(_pending.begin());
            _now = node.key().first;
            node.mapped().callback();
        }
        _now = end;
    }

    // Runs the earliest pending timer alone, moving the clock to its due time;
    // false when none is pending.
    bool run_next()
    {
        if (_pending.empty())
            return false;
        auto node = _pending.extract(_pending.begin());
        _now = std::max(_now, node.key().first);
        node.mapped().callback();
        return true;
    }

    long now() const { return _now; }
    double now_ms() const override { return static_cast<double>(_now); }
    // Every timer armed from now on fires this much after it is due, as on an
    // event loop that wakes up late.
    void set_lateness(long ms) { _lateness = ms; }
    std::size_t pending() const { return _pending.size(); }
    // Pending timers that were armed with this delay.
    std::size_t pending_with_delay(int delay_ms) const
    {
        std::size_t count = 0;
        for (const auto& [key, timer] : _pending)
            count += timer.delay_ms == delay_ms ? 1 : 0;
        return count;
    }

private:
    struct Timer {
        int delay_ms;
        std::function<void()> callback;
    };
    long _now = 0;
    long _lateness = 0;
    TimerHandle _last_handle = 0;
    std::map<std::pair<long, TimerHandle>, Timer> _pending;
};

} // namespace tovalo::testing
