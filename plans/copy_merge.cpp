#include "plans/copy_merge.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace tovalo {

namespace {

using Kind = PlanChange::Kind;
constexpr std::size_t NONE = static_cast<std::size_t>(-1);

std::unordered_map<std::string, std::size_t> text_counts(const PlanList& plans)
{
    std::unordered_map<std::string, std::size_t> counts;
    for (const Plan& plan : plans)
        ++counts[plan.text];
    return counts;
}

// The k-th plan of a text in base is the k-th of that text in copy: the note
// never moves a plan, so order tells nothing more. For each base plan, its
// place in copy, or NONE.
std::vector<std::size_t> match_by_text(const PlanList& base, const PlanList& copy)
{
    std::unordered_map<std::string, std::vector<std::size_t>> places;
    for (std::size_t j = copy.size(); j-- > 0;)
        places[copy[j].text].push_back(j);
    std::vector<std::size_t> matched(base.size(), NONE);
    for (std::size_t i = 0; i < base.size(); ++i) {
        auto found = places.find(base[i].text);
        if (found != places.end() && !found->second.empty()) {
            matched[i] = found->second.back();
            found->second.pop_back();
        }
    }
    return matched;
}

std::size_t in_state(const PlanList& plans, const std::string& text, bool done)
{
    return static_cast<std::size_t>(std::count_if(plans.begin(), plans.end(), [&](const Plan& p) {
        return p.text == text && p.done == done;
    }));
}

std::vector<PlanChange> changes_against(const PlanList& base, const PlanList& copy)
{
    const auto copy_counts = text_counts(copy);
    const std::vector<std::size_t> matched = match_by_text(base, copy);
    std::vector<bool> copy_taken(copy.size(), false);
    for (const std::size_t j : matched) {
        if (j != NONE)
            copy_taken[j] = true;
    }
    std::vector<PlanChange> edits, removes, appends;
    // A plan gone from base and a new one in copy between the same two
    // unchanged neighbours is one plan edited.
    std::size_t before = NONE; // copy place of the last matched base plan
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (matched[i] != NONE) {
            before = matched[i];
            if (base[i].done != copy[matched[i]].done)
                edits.push_back({.kind = Kind::SetDone,
                                 .plan = base[i],
                                 .index = i,
                                 .done = copy[matched[i]].done,
                                 .merged = true,
                                 .count = in_state(copy, base[i].text, copy[matched[i]].done)});
            continue;
        }
        std::size_t after = copy.size();
        for (std::size_t k = i + 1; k < base.size(); ++k) {
            if (matched[k] != NONE) {
                after = matched[k];
                break;
            }
        }
        std::size_t j = before == NONE ? 0 : before + 1;
        while (j < after && copy_taken[j])
            ++j;
        if (j < after) {
            copy_taken[j] = true;
            edits.push_back({.kind = Kind::Edit,
                             .plan = base[i],
                             .index = i,
                             .text = copy[j].text,
                             .merged = true,
                             .count = copy_counts.at(copy[j].text)});
            if (copy[j].done != base[i].done)
                edits.push_back({.kind = Kind::SetDone,
                                 .plan = {copy[j].text, base[i].done},
                                 .index = i,
                                 .done = copy[j].done,
                                 .merged = true,
                                 .count = in_state(copy, copy[j].text, copy[j].done)});
            continue;
        }
        const auto left = copy_counts.find(base[i].text);
        removes.push_back({.kind = Kind::Remove,
                           .plan = base[i],
                           .index = i,
                           .merged = true,
                           .count = left == copy_counts.end() ? 0 : left->second});
    }
    for (std::size_t j = 0; j < copy.size(); ++j) {
        if (!copy_taken[j])
            appends.push_back({.kind = Kind::Append,
                               .plan = copy[j],
                               .merged = true,
                               .count = copy_counts.at(copy[j].text)});
    }
    // The last removed first, so that each place still counts the list as it was.
    std::reverse(removes.begin(), removes.end());
    edits.insert(edits.end(), removes.begin(), removes.end());
    edits.insert(edits.end(), appends.begin(), appends.end());
    return edits;
}

} // namespace

std::vector<PlanChange> copy_changes(const PlanList& copy, const std::optional<PlanList>& base)
{
    if (base)
        return changes_against(*base, copy);
    // Nothing known of what both sides shared: nothing can be told removed.
    const auto counts = text_counts(copy);
    std::vector<PlanChange> adds;
    adds.reserve(copy.size());
    for (const Plan& plan : copy)
        adds.push_back(
            {.kind = Kind::Append, .plan = plan, .merged = true, .count = counts.at(plan.text)});
    return adds;
}

std::size_t distance(const PlanList& from, const PlanList& to)
{
    // Each plan that only one of them has, and each that is done in one only:
    // an edit counts as the two plans it makes differ.
    const std::vector<std::size_t> matched = match_by_text(from, to);
    std::size_t apart = 0, shared = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (matched[i] == NONE) {
            ++apart;
        } else {
            ++shared;
            apart += from[i].done != to[matched[i]].done;
        }
    }
    return apart + (to.size() - shared);
}

bool merge_copy(PlanList& plans, const PlanList& copy, const std::optional<PlanList>& base)
{
    const PlanList before = plans;
    for (const PlanChange& change : copy_changes(copy, base))
        apply_by_content(plans, change);
    return plans != before;
}

bool holds_copy(const PlanList& plans, const PlanList& copy, const std::optional<PlanList>& base)
{
    PlanList merged = plans;
    return !merge_copy(merged, copy, base);
}

} // namespace tovalo
