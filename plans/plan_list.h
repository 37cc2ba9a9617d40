#pragma once

#include <cstddef>
#include <string_view>

#include "plans/plan.h"

namespace tovalo::plan_ops {

// Appends the trimmed input as a new plan; false, changing nothing, when it is blank.
bool add(PlanList& plans, std::string_view input);
// Sets done of the plan at index; false when there is no such plan.
bool set_done(PlanList& plans, std::size_t index, bool done);
bool remove(PlanList& plans, std::size_t index);
// Gives the plan at index the trimmed input as its text; false, changing
// nothing, when there is no such plan or the input is blank.
bool set_text(PlanList& plans, std::size_t index, std::string_view input);
std::size_t count_unfinished(const PlanList& plans);

} // namespace tovalo::plan_ops
