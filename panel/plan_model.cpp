#include "panel/plan_model.h"

#include <algorithm>

namespace tovalo {

PlanModel::PlanModel(std::unique_ptr<PlanStore> store, QObject* parent)
    : QObject(parent), _book(std::move(store))
{
}

void PlanModel::load()
{
    _book.load();
    emit changed();
}

void PlanModel::add(const QString& text)
{
    if (!_book.add(text.toStdString()))
        return;
    emit changed();
    emit recorded();
    emit added(_book.plans().size() - 1);
}

void PlanModel::set_done(std::size_t index, bool done)
{
    const bool changes = index < plans().size() && plans()[index].done != done;
    _book.set_done(index, done);
    emit changed();
    if (changes)
        emit recorded();
}

void PlanModel::remove(std::size_t index)
{
    if (!_book.remove(index))
        return;
    emit changed();
    emit recorded();
    emit removed(1);
}

void PlanModel::clear_completed()
{
    const std::size_t count = _book.clear_completed();
    emit changed();
    if (count > 0) {
        emit recorded();
        emit removed(count);
    }
}

void PlanModel::edit(std::size_t index, const QString& text)
{
    const bool edited = _book.edit(index, text.toStdString());
    emit changed();
    if (edited)
        emit recorded();
}

void PlanModel::undo()
{
    step(true);
}

void PlanModel::redo()
{
    step(false);
}

void PlanModel::step(bool undo)
{
    const PlanList before = plans();
    if (!(undo ? _book.undo() : _book.redo()))
        return;
    emit changed();
    // A deleted plan put back, or an add redone: the first place where the
    // longer list differs from the one before.
    if (plans().size() > before.size()) {
        const auto [back, unused] =
            std::mismatch(plans().begin(), plans().end(), before.begin(), before.end());
        emit added(static_cast<std::size_t>(back - plans().begin()));
    }
}

} // namespace tovalo
