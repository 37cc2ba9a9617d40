/*
 * Shows the panel's undo offer for OFFER_MS, then ends it; at most one end job is ever pending.
 */
#include "edge_window/undo_offer.h"

#include "panel/panel.h"

namespace tovalo {

UndoOffer::~UndoOffer()
{
    if (_end_job)
        _timers.cancel(*_end_job);
}

void UndoOffer::offer(std::size_t count)
{
    // A new removal restarts the full wait.
    if (_end_job)
        _timers.cancel(*_end_job);
    _panel.offer_undo(count);
    _end_job = _timers.start(OFFER_MS, [this] {
        _end_job.reset();
        _panel.end_undo_offer();
    });
}

} // namespace tovalo
