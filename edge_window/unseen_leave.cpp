/*
 * Arms a timer whenever the pointer is reported near the window's left, top or bottom border;
 * unless another report cancels it first, the crossing tracker is told the pointer is gone.
 */
#include "edge_window/unseen_leave.h"

#include <utility>

namespace tovalo {

bool UnseenLeave::near_open_border(ScreenPoint pointer, const Geometry& window)
{
    // For a window at x 100, a pointer at x 110 gives 10 < 16, so it counts as near.
    return pointer.x - window.x < BAND_PX || pointer.y - window.y < BAND_PX ||
           window.y + window.height - 1 - pointer.y < BAND_PX;
}

void UnseenLeave::pointer_at(ScreenPoint pointer, const Geometry& window)
{
    cancel();
    if (!near_open_border(pointer, window))
        return;
    _quiet_job = _timers.start(QUIET_MS, [this] {
        _quiet_job.reset();
        _crossings.pointer_gone();
    });
}

void UnseenLeave::cancel()
{
    if (_quiet_job)
        _timers.cancel(*std::exchange(_quiet_job, std::nullopt));
}

} // namespace tovalo
