/*
 * Makes one PlanChange again on a list that another writer may have changed, finding the plan it
 * concerns by content rather than by place. nearest is the shared search: it picks the match
 * closest to the change's old index, so where texts repeat, the one most likely to be the same
 * plan wins. The count helpers serve merged changes, which first check whether the list already
 * shows their effect. apply_by_content returns true when the change was made or already shows, and
 * false when its plan can no longer be found.
 */
#include "plans/plan_change.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace tovalo {

namespace {

// The plan nearest index that matches; the earlier one of two as near.
std::optional<std::size_t> nearest(const PlanList& plans, std::size_t index,
                                   const std::function<bool(const Plan&)>& matches)
{
    // Strict less-than below keeps the first of two equally near matches: with index 3 and matches
    // at 1 and 5, both 2 away, 1 is returned.
    std::optional<std::size_t> best;
    std::size_t best_distance = 0;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (!matches(plans[i]))
            continue;
        // The smaller place is taken from the larger, so the unsigned distance never wraps below
        // zero.
        const std::size_t distance = i > index ? i - index : index - i;
        if (!best || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

std::optional<std::size_t> find_same(const PlanList& plans, const PlanChange& change)
{
    return nearest(plans, change.index, [&](const Plan& p) { return p == change.plan; });
}

// The same text, whatever its done state is now.
std::optional<std::size_t> find_text(const PlanList& plans, const PlanChange& change,
                                     const std::string& text)
{
    return nearest(plans, change.index, [&](const Plan& p) { return p.text == text; });
}

std::size_t count_text(const PlanList& plans, const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(plans.begin(), plans.end(), [&](const Plan& p) { return p.text == text; }));
}

std::size_t count_state(const PlanList& plans, const std::string& text, bool done)
{
    return static_cast<std::size_t>(std::count_if(plans.begin(), plans.end(), [&](const Plan& p) {
        return p.text == text && p.done == done;
    }));
}

} // namespace

bool apply_by_content(PlanList& plans, const PlanChange& change)
{
    using Kind = PlanChange::Kind;
    switch (change.kind) {
    case Kind::Append:
        // A merged append is skipped once enough copies exist: with count 2 and two plans of that
        // text already in the list, the copy's append counts as made.
        if (change.merged && count_text(plans, change.plan.text) >= change.count)
            return true;
        plans.push_back(change.plan);
        return true;
    case Kind::Insert:
        // Clamped, so an undone delete whose place lies past a list that shrank meanwhile goes to
        // the end.
        plans.insert(plans.begin() +
                         static_cast<std::ptrdiff_t>(std::min(change.index, plans.size())),
                     change.plan);
        return true;
    case Kind::Remove: {
        // A merged remove is done once the text is down to count copies: with count 1 and one plan
        // of that text left, nothing more goes.
        if (change.merged && count_text(plans, change.plan.text) <= change.count)
            return true;
        // Ticked or unticked elsewhere, it is still the plan the user removed.
        auto at = find_same(plans, change);
        if (!at)
            at = find_text(plans, change, change.plan.text);
        if (!at)
            return false;
        plans.erase(plans.begin() + static_cast<std::ptrdiff_t>(*at));
        return true;
    }
    case Kind::SetDone: {
        if (change.merged && count_state(plans, change.plan.text, change.done) >= change.count)
            return true;
        // plan holds the text and the old done state, so a plan the other side already set to the
        // new state is not found here; the check below decides.
        if (const auto at = find_same(plans, change)) {
            plans[*at].done = change.done;
            return true;
        }
        // Made elsewhere too.
        return nearest(plans, change.index,
                       [&](const Plan& p) {
                           // Another writer already set it: counted as made, with nothing changed.
                           return p.text == change.plan.text && p.done == change.done;
                       })
            .has_value();
    }
    case Kind::Edit: {
        if (change.merged && count_text(plans, change.text) >= change.count)
            return true;
        // First the exact old text and state, then the old text alone, so an edit still lands on a
        // plan ticked elsewhere.
        auto at = find_same(plans, change);
        if (!at)
            at = find_text(plans, change, change.plan.text);
        if (at) {
            plans[*at].text = change.text;
            return true;
        }
        // The new text already in the list means the edit was made elsewhere too.
        if (find_text(plans, change, change.text))
            return true;
        if (!change.merged)
            return false;
        // Only a merged edit brings back a missing plan, so its typed text is not lost.
        plans.push_back({change.text, change.plan.done});
        return true;
    }
    case Kind::ClearCompleted:
        std::erase_if(plans, [](const Plan& p) { return p.done; });
        return true;
    case Kind::Keep: {
        // Each plan of the list stands for one kept plan at most, as texts repeat.
        std::vector<bool> matched(plans.size(), false);
        for (const Plan& plan : change.kept) {
            std::size_t i = 0;
            while (i < plans.size() && (matched[i] || plans[i].text != plan.text))
                ++i;
            if (i == plans.size()) {
                plans.push_back(plan);
                // Keeps matched as long as plans, so a later kept plan of the same text cannot
                // take the appended one: two kept "a" against a list with one "a" set that one's
                // state and append the other.
                matched.push_back(true);
                continue;
            }
            matched[i] = true;
            plans[i].done = plan.done;
        }
        return true;
    }
    }
    // Reached only for a kind value outside the enumerators.
    return false;
}

} // namespace tovalo
