#include "panel/plan_model.h"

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
    if (_book.undo())
        emit changed();
}

void PlanModel::redo()
{
    if (_book.redo())
        emit changed();
}

} // namespace tovalo
