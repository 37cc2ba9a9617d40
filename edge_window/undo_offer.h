#pragma once

#include <cstddef>
#include <optional>

#include "edge_window/timer_source.h"

namespace tovalo {

class Panel;

// The count line's offer to undo 删除 or 清除已完成, for a while after it.
class UndoOffer {
public:
    static constexpr int OFFER_MS = 5000;

    UndoOffer(TimerSource& timers, Panel& panel) : _timers(timers), _panel(panel) {}
    ~UndoOffer();
    UndoOffer(const UndoOffer&) = delete;
    UndoOffer& operator=(const UndoOffer&) = delete;

    // count plans were removed: the offer is made, or made afresh.
    void offer(std::size_t count);

private:
    TimerSource& _timers;
    Panel& _panel;
    std::optional<TimerHandle> _end_job;
};

} // namespace tovalo
