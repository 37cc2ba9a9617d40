#pragma once

#include <cstdint>
#include <functional>

namespace tovalo {

// Handle of a one-shot timer. Handles are never reused, so cancelling one whose
// timer already fired can never hit another timer.
using TimerHandle = std::uint64_t;

// One-shot timers of the event loop. The window uses Qt's; tests use a virtual clock.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual TimerHandle start(int delay_ms, std::function<void()> callback) = 0;
    // Does nothing for a handle that fired, was cancelled already or is unknown.
    virtual void cancel(TimerHandle handle) = 0;
    // The time on the clock that the timers follow, in milliseconds, fractions
    // included: only differences between two readings mean anything.
    virtual double now_ms() const = 0;
};

} // namespace tovalo
