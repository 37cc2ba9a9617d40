#include "plans/plan_book.h"

#include "plans/plan_list.h"

namespace tovalo {

PlanBook::PlanBook(std::unique_ptr<PlanStore> store) : _store(std::move(store)) {}

void PlanBook::load()
{
    _plans = _store->load();
}

bool PlanBook::add(std::string_view input)
{
    if (!plan_ops::add(_plans, input))
        return false;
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
    if (changes)
        record({.kind = Change::Kind::SetDone, .index = index, .done = done});
    save();
    return true;
}

bool PlanBook::remove(std::size_t index)
{
    if (index >= _plans.size())
        return false;
    Plan removed = std::move(_plans[index]);
    plan_ops::remove(_plans, index);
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
    if (removed > 0)
        record(std::move(change));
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
        forward ? put(change.held) : take(change.held);
        break;
    case Change::Kind::Remove:
        forward ? take(change.held) : put(change.held);
        break;
    case Change::Kind::SetDone:
        _plans[change.index].done = forward ? change.done : !change.done;
        break;
    case Change::Kind::Edit:
        std::swap(_plans[change.index].text, change.text);
        break;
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
    _unsaved = !_store->save(_plans);
}

} // namespace tovalo
