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
    if (_book.add(text.toStdString()))
        emit changed();
}

void PlanModel::set_done(std::size_t index, bool done)
{
    _book.set_done(index, done);
    emit changed();
}

void PlanModel::remove(std::size_t index)
{
    if (_book.remove(index))
        emit changed();
}

void PlanModel::clear_completed()
{
    _book.clear_completed();
    emit changed();
}

} // namespace tovalo
