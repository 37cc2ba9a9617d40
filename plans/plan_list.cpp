/*
 * Edits a PlanList in place; each editing function checks index and trimmed text first, returning
 * false with the list unchanged when either is invalid.
 */
#include "plans/plan_list.h"

#include <algorithm>

#include "plans/text_rules.h"

namespace tovalo::plan_ops {

bool add(PlanList& plans, std::string_view input)
{
    // Leading and trailing blanks go, so "  buy milk " is stored as "buy milk"; the view points
    // into input, hence the copy below.
    const std::string_view text = trim_text(input);
    if (text.empty())
        return false;
    // New plans go at the end, not done.
    plans.push_back(Plan{std::string(text), false});
    return true;
}

bool set_done(PlanList& plans, std::size_t index, bool done)
{
    if (index >= plans.size())
        return false;
    plans[index].done = done;
    return true;
}

bool remove(PlanList& plans, std::size_t index)
{
    if (index >= plans.size())
        return false;
    // Later plans shift down one, so any index held past this one now names the next plan.
    plans.erase(plans.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool set_text(PlanList& plans, std::size_t index, std::string_view input)
{
    const std::string_view text = trim_text(input);
    if (index >= plans.size() || text.empty())
        return false;
    plans[index].text = std::string(text);
    return true;
}

std::size_t count_unfinished(const PlanList& plans)
{
    return static_cast<std::size_t>(
        std::count_if(plans.begin(), plans.end(), [](const Plan& plan) { return !plan.done; }));
}

} // namespace tovalo::plan_ops
