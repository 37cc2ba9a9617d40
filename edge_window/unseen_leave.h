#pragma once

#include <optional>

#include "edge_window/crossing_tracker.h"
#include "edge_window/dock.h"
#include "edge_window/timer_source.h"

namespace tovalo {

// XWayland 22 (Debian 12's) never tells its X clients that the pointer went on
// from their window onto a Wayland surface: no leave comes, and the X server
// keeps the pointer where it left the window. The pointer's last report before
// such a leave lies within a step of a hand's motion of the border it crossed;
// one there with nothing after it for a while is taken for the pointer gone.
// The right border is the screen's edge, which the pointer cannot cross.
class UnseenLeave {
public:
    static constexpr int BAND_PX = 16; // a quick hand's step between two reports
    static constexpr int QUIET_MS = 250;

    UnseenLeave(TimerSource& timers, CrossingTracker& crossings)
        : _timers(timers), _crossings(crossings)
    {
    }
    ~UnseenLeave() { cancel(); }
    UnseenLeave(const UnseenLeave&) = delete;
    UnseenLeave& operator=(const UnseenLeave&) = delete;

    // Any report of the pointer while it is over the window of this geometry.
    void pointer_at(ScreenPoint pointer, const Geometry& window);
    // Another report after which nothing is to be concluded (a leave, a press).
    void cancel();

    static bool near_open_border(ScreenPoint pointer, const Geometry& window);

private:
    TimerSource& _timers;
    CrossingTracker& _crossings;
    std::optional<TimerHandle> _quiet_job;
};

} // namespace tovalo
