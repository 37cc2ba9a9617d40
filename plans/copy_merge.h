#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "plans/plan.h"
#include "plans/plan_change.h"

namespace tovalo {

// Another version of the list (a sync client's copy of the version that lost)
// told as changes to be made again, by content, on the list as it is now:
// what it changed against base, the version both sides last shared; or, with
// no base known, only adds of its plans that the list lacks, nothing removed.
// Every change is marked merged (see PlanChange), so that merging one version
// twice changes nothing.
std::vector<PlanChange> copy_changes(const PlanList& copy, const std::optional<PlanList>& base);

// How many plans one of the two lacks or holds in another state: how near they lie.
std::size_t distance(const PlanList& from, const PlanList& to);

// Makes the copy's changes on plans; true when the list changed.
bool merge_copy(PlanList& plans, const PlanList& copy, const std::optional<PlanList>& base);

// Whether plans holds all that the copy changed: merging it would change nothing.
bool holds_copy(const PlanList& plans, const PlanList& copy, const std::optional<PlanList>& base);

} // namespace tovalo
