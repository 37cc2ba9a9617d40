#include "plans/plan_book.h"

#include "plans/copy_merge.h"
#include "plans/plan_list.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

namespace tovalo {

PlanBook::PlanBook(std::shared_ptr<PlanStore> store) : _store(std::move(store)) {}

void PlanBook::load()
{
    _plans = _store->load();
    _base = _plans;
    _unread = _store->last_load() == PlanStore::LoadOutcome::Inaccessible;
    take_rescued();
}

std::chrono::seconds PlanBook::retry_delay(int failures)
{
    constexpr int DELAYS[] = {1, 2, 5, 10, 30};
    constexpr int COUNT = static_cast<int>(std::size(DELAYS));
    return std::chrono::seconds(DELAYS[std::clamp(failures, 1, COUNT) - 1]);
}

bool PlanBook::rescue()
{
    if (_store->rescue_file().empty())
        return false;
    std::error_code ignored;
    // The account's own, for its eyes only.
    if (std::filesystem::create_directories(_store->rescue_file().parent_path(), ignored))
        std::filesystem::permissions(_store->rescue_file().parent_path(),
                                     std::filesystem::perms::owner_all, ignored);
    PlanStore rescue_store(_store->rescue_file());
    rescue_store.load();
    if (!rescue_store.save(_plans))
        return false;
    // Should the program go on (a session's end cancelled), the next save
    // that reaches the file makes the rescue needless.
    _rescued = true;
    return true;
}

void PlanBook::take_rescued()
{
    if (_store->rescue_file().empty())
        return;
    PlanStore rescue_store(_store->rescue_file());
    const PlanList rescued = rescue_store.load();
    if (rescue_store.last_load() != PlanStore::LoadOutcome::Loaded)
        return;
    // The rescue holds the list as the user last saw it; the file may have
    // changed since, or not be read yet. Made again on whatever version the
    // file turns out to hold, until it is saved there: nothing of the file
    // goes, and nothing the file has comes twice.
    PlanChange keep;
    keep.kind = PlanChange::Kind::Keep;
    keep.kept = rescued;
    PlanList merged = _plans;
    apply_by_content(merged, keep);
    _rescued = true;
    if (merged == _plans && !_unread) {
        drop_rescue();
        return;
    }
    _plans = std::move(merged);
    journal(std::move(keep));
    save();
}

void PlanBook::drop_rescue()
{
    std::error_code ignored;
    std::filesystem::remove(_store->rescue_file(), ignored);
    _rescued = false;
}

void PlanBook::journal(PlanChange change)
{
    _journal.emplace_back(++_version, std::move(change));
}

bool PlanBook::take_result(const SaveTicket& ticket, PlanStore::SyncResult result)
{
    switch (result.outcome) {
    case PlanStore::SyncOutcome::Saved:
        _unread = false; // a save follows a read
        _unsaved = false;
        _rewrite = false;
        _base = ticket.plans;
        std::erase_if(_journal, [&](const auto& entry) { return entry.first <= ticket.version; });
        if (_rescued && !dirty())
            drop_rescue(); // in the file now: the rescue has done its work
        break;
    case PlanStore::SyncOutcome::Failed:
        _unsaved = true;
        return false;
    case PlanStore::SyncOutcome::Changed:
        take_outside_version(std::move(result.plans));
        break;
    case PlanStore::SyncOutcome::Gone:
        file_gone();
        break;
    case PlanStore::SyncOutcome::Unchanged:
        break;
    }
    return dirty();
}

bool PlanBook::take_outside_version(PlanList theirs)
{
    _unread = false;
    // The file holds what it held: a touch, or a version of ours read back.
    if (theirs == _base)
        return false;
    _base = theirs;
    std::erase_if(_journal, [&](const auto& entry) {
        const bool made = apply_by_content(theirs, entry.second);
        // A merged change whose plan is gone was another computer's, not the user's here.
        if (!made && !entry.second.merged)
            ++_dropped;
        return !made;
    });
    _undo.clear();
    _redo.clear();
    _plans = std::move(theirs);
    return true;
}

bool PlanBook::merge_copy(const PlanList& copy, const std::optional<PlanList>& base)
{
    bool changed = false;
    for (PlanChange& change : copy_changes(copy, base)) {
        // Only what changes the list is kept: a save of the same list would
        // be another version for the sync client to carry.
        const PlanList before = _plans;
        apply_by_content(_plans, change);
        if (_plans != before) {
            journal(std::move(change));
            changed = true;
        }
    }
    if (!changed)
        return false;
    _undo.clear();
    _redo.clear();
    save();
    return true;
}

std::size_t PlanBook::take_dropped()
{
    return std::exchange(_dropped, 0);
}

bool PlanBook::add(std::string_view input)
{
    if (!plan_ops::add(_plans, input))
        return false;
    journal({.kind = PlanChange::Kind::Append, .plan = _plans.back()});
    // The new plan is in the list: its place alone is kept.
    record({.kind = Change::Kind::Insert, .held = {{_plans.size() - 1, Plan{}}}});
    save();
    return true;
}

bool PlanBook::set_done(std::size_t index, bool done)
{
    const bool changes = index < _plans.size() && _plans[index].done != done;
    if (!plan_ops::set_done(_plans, index, done))
        return false;
    if (changes) {
        journal({.kind = PlanChange::Kind::SetDone,
                 .plan = {_plans[index].text, !done},
                 .index = index,
                 .done = done});
        record({.kind = Change::Kind::SetDone, .index = index, .done = done});
    }
    save();
    return true;
}

bool PlanBook::remove(std::size_t index)
{
    if (index >= _plans.size())
        return false;
    Plan removed = std::move(_plans[index]);
    plan_ops::remove(_plans, index);
    journal({.kind = PlanChange::Kind::Remove, .plan = removed, .index = index});
    record({.kind = Change::Kind::Remove, .held = {{index, std::move(removed)}}});
    save();
    return true;
}

std::size_t PlanBook::clear_completed()
{
    Change change{.kind = Change::Kind::Remove};
    for (std::size_t i = 0; i < _plans.size(); ++i) {
        if (_plans[i].done)
            change.held.emplace_back(i, Plan{});
    }
    take(change.held);
    const std::size_t removed = change.held.size();
    if (removed > 0) {
        journal({.kind = PlanChange::Kind::ClearCompleted});
        record(std::move(change));
    }
    save();
    return removed;
}

bool PlanBook::edit(std::size_t index, std::string_view input)
{
    if (index >= _plans.size())
        return false;
    std::string before = _plans[index].text;
    if (!plan_ops::set_text(_plans, index, input) || _plans[index].text == before) {
        _plans[index].text = std::move(before);
        return false;
    }
    journal({.kind = PlanChange::Kind::Edit,
             .plan = {before, _plans[index].done},
             .index = index,
             .text = _plans[index].text});
    record({.kind = Change::Kind::Edit, .index = index, .text = std::move(before)});
    save();
    return true;
}

bool PlanBook::undo()
{
    return step(_undo, _redo, false);
}

bool PlanBook::redo()
{
    return step(_redo, _undo, true);
}

bool PlanBook::step(std::vector<Change>& from, std::vector<Change>& to, bool forward)
{
    if (from.empty())
        return false;
    Change change = std::move(from.back());
    from.pop_back();
    apply(change, forward);
    to.push_back(std::move(change));
    save();
    return true;
}

void PlanBook::record(Change change)
{
    _undo.push_back(std::move(change));
    _redo.clear();
}

void PlanBook::apply(Change& change, bool forward)
{
    switch (change.kind) {
    case Change::Kind::Insert:
    case Change::Kind::Remove:
        if (forward == (change.kind == Change::Kind::Insert)) {
            for (const auto& [index, plan] : change.held)
                journal({.kind = PlanChange::Kind::Insert, .plan = plan, .index = index});
            put(change.held);
        } else {
            take(change.held);
            // The last first, so that each place still counts the list as it was.
            for (auto it = change.held.rbegin(); it != change.held.rend(); ++it)
                journal({.kind = PlanChange::Kind::Remove, .plan = it->second, .index = it->first});
        }
        break;
    case Change::Kind::SetDone: {
        Plan& plan = _plans[change.index];
        const bool done = forward ? change.done : !change.done;
        journal({.kind = PlanChange::Kind::SetDone,
                 .plan = {plan.text, plan.done},
                 .index = change.index,
                 .done = done});
        plan.done = done;
        break;
    }
    case Change::Kind::Edit: {
        Plan& plan = _plans[change.index];
        journal({.kind = PlanChange::Kind::Edit,
                 .plan = plan,
                 .index = change.index,
                 .text = change.text});
        std::swap(plan.text, change.text);
        break;
    }
    }
}

void PlanBook::put(std::vector<std::pair<std::size_t, Plan>>& held)
{
    // One pass, however many: each place counts the list with all of them in it.
    if (held.empty())
        return;
    PlanList merged;
    merged.reserve(_plans.size() + held.size());
    std::size_t from = 0;
    for (auto& [index, plan] : held) {
        while (merged.size() < index && from < _plans.size())
            merged.push_back(std::move(_plans[from++]));
        merged.push_back(std::move(plan));
    }
    while (from < _plans.size())
        merged.push_back(std::move(_plans[from++]));
    _plans = std::move(merged);
}

void PlanBook::take(std::vector<std::pair<std::size_t, Plan>>& held)
{
    // One pass, however many: the list closes up behind the ones taken out.
    std::size_t next = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _plans.size(); ++i) {
        if (next < held.size() && held[next].first == i) {
            held[next++].second = std::move(_plans[i]);
        } else {
            if (kept != i)
                _plans[kept] = std::move(_plans[i]);
            ++kept;
        }
    }
    _plans.resize(kept);
}

void PlanBook::save()
{
    if (!_save_at_once)
        return;
    // Another writer's version first merged, then saved: a few rounds at most,
    // however busy the other writers are.
    for (int round = 0; round < 4; ++round) {
        const SaveTicket ticket = save_ticket();
        if (!take_result(ticket, _store->sync(ticket.plans)))
            return;
    }
    _unsaved = dirty();
}

} // namespace tovalo
