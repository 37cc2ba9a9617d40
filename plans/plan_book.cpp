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
    save();
    return true;
}

bool PlanBook::set_done(std::size_t index, bool done)
{
    if (!plan_ops::set_done(_plans, index, done))
        return false;
    save();
    return true;
}

bool PlanBook::remove(std::size_t index)
{
    if (!plan_ops::remove(_plans, index))
        return false;
    save();
    return true;
}

void PlanBook::clear_completed()
{
    plan_ops::clear_completed(_plans);
    save();
}

void PlanBook::save()
{
    _unsaved = !_store->save(_plans);
}

} // namespace tovalo
