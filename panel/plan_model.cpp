#include "panel/plan_model.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>

#include "panel/file_worker.h"
#include "panel/plan_watch.h"
#include "resources/error_output.h"

namespace tovalo {

PlanModel::PlanModel(std::unique_ptr<PlanStore> store, QObject* parent)
    : QObject(parent), _book(std::move(store)), _worker(new FileWorker(this))
{
    _book.save_elsewhere();
    _retry.setSingleShot(true);
    connect(&_retry, &QTimer::timeout, this, &PlanModel::save_soon);
    _slow_timer.setSingleShot(true);
    _slow_timer.setInterval(SLOW_MS);
    connect(&_slow_timer, &QTimer::timeout, this, [this] {
        _slow = true;
        emit file_state_changed();
    });
    _dropped_timer.setSingleShot(true);
    _dropped_timer.setInterval(DROPPED_NOTE_MS);
    connect(&_dropped_timer, &QTimer::timeout, this, [this] {
        _dropped = 0;
        emit file_state_changed();
    });
    _held_timer.setSingleShot(true);
    _held_timer.setInterval(HELD_RETRY_MS);
    connect(&_held_timer, &QTimer::timeout, this, &PlanModel::pump);
    // The last try, whichever way the program ends: ×, a stop signal, the session.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &PlanModel::finish);
}

PlanModel::~PlanModel() = default;

void PlanModel::load()
{
    // Once, at the start, on the window's thread: the file thread takes over after.
    _book.load();
    _watch = new PlanWatch(_book.store()->data_file(), this);
    connect(_watch, &PlanWatch::settled, this, &PlanModel::check_soon);
    emit changed();
    if (_book.dirty())
        save_soon(); // plans rescued at the end of an earlier run
}

void PlanModel::add(const QString& text)
{
    if (!_book.add(text.toStdString()))
        return;
    save_soon();
    emit changed();
    emit recorded();
    emit added(_book.plans().size() - 1);
}

void PlanModel::set_done(std::size_t index, bool done)
{
    const bool changes = index < plans().size() && plans()[index].done != done;
    if (_book.set_done(index, done) && changes)
        save_soon();
    emit changed();
    if (changes)
        emit recorded();
}

void PlanModel::remove(std::size_t index)
{
    if (!_book.remove(index))
        return;
    save_soon();
    emit changed();
    emit recorded();
    emit removed(1);
}

void PlanModel::clear_completed()
{
    const std::size_t count = _book.clear_completed();
    if (count > 0)
        save_soon();
    emit changed();
    if (count > 0) {
        emit recorded();
        emit removed(count);
    }
}

void PlanModel::edit(std::size_t index, const QString& text)
{
    const bool edited = _book.edit(index, text.toStdString());
    if (edited)
        save_soon();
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
    save_soon();
    emit changed();
    // A deleted plan put back, or an add redone: the first place where the
    // longer list differs from the one before.
    if (plans().size() > before.size()) {
        const auto [back, unused] =
            std::mismatch(plans().begin(), plans().end(), before.begin(), before.end());
        emit added(static_cast<std::size_t>(back - plans().begin()));
    }
}

bool PlanModel::file_work_pending() const
{
    return _worker->busy() || (_save_wanted && _book.dirty()) || _check_wanted ||
           _waiting_version.has_value();
}

void PlanModel::save_soon()
{
    _save_wanted = true;
    pump();
}

void PlanModel::check_soon()
{
    _check_wanted = true;
    pump();
}

void PlanModel::pump()
{
    if (_worker->busy())
        return;
    const bool held = _held && _held();
    // Another writer's version waits while an edit runs or a press is down:
    // replacing the rows then would cut the edit off or swallow the click.
    // Nothing is saved meanwhile, as the file holds that version now.
    if (_waiting_version) {
        if (held) {
            _held_timer.start();
            return;
        }
        take_outside_version(std::exchange(_waiting_version, std::nullopt).value());
    }
    const std::shared_ptr<PlanStore> store = _book.store();
    if (_save_wanted && _book.dirty()) {
        _save_wanted = false;
        _check_wanted = false; // a save reads another writer's version first
        _retry.stop();
        auto ticket = std::make_shared<PlanBook::SaveTicket>(_book.save_ticket());
        auto result = std::make_shared<PlanStore::SyncResult>();
        _slow_timer.start();
        _worker->run([store, ticket, result] { *result = store->sync(ticket->plans); },
                     [this, ticket, result] { saved(*ticket, std::move(*result)); });
        return;
    }
    _save_wanted = false;
    if (_check_wanted) {
        _check_wanted = false;
        auto result = std::make_shared<PlanStore::SyncResult>();
        _worker->run([store, result] { *result = store->check(); },
                     [this, result] { checked(std::move(*result)); });
    }
}

void PlanModel::saved(const PlanBook::SaveTicket& ticket, PlanStore::SyncResult result)
{
    _slow_timer.stop();
    const bool was_unsaved = _book.unsaved();
    const bool was_slow = std::exchange(_slow, false);
    const bool failed = result.outcome == PlanStore::SyncOutcome::Failed;
    if (result.outcome == PlanStore::SyncOutcome::Changed) {
        _waiting_version = std::move(result.plans);
        _save_wanted = true; // this side's changes, made again on it
    } else if (_book.take_result(ticket, std::move(result))) {
        _save_wanted = true;
    }
    if (failed) {
        // Tried again by itself while the plans are unsaved.
        _retry.start(std::chrono::milliseconds(PlanBook::retry_delay(++_failures)));
    } else {
        _failures = 0;
    }
    if (was_unsaved != _book.unsaved() || was_slow)
        emit file_state_changed();
    pump();
}

void PlanModel::checked(PlanStore::SyncResult result)
{
    if (result.outcome == PlanStore::SyncOutcome::Gone) {
        // Deleted while the panel shows its plans: written again.
        _book.file_gone();
        if (!_retry.isActive())
            _save_wanted = true;
    } else if (result.outcome == PlanStore::SyncOutcome::Changed) {
        _waiting_version = std::move(result.plans);
        // Changes of this side's made again on it are saved, unless a failed
        // save waits for its next try.
        if (_book.dirty() && !_retry.isActive())
            _save_wanted = true;
    }
    pump();
}

void PlanModel::take_outside_version(PlanList theirs)
{
    if (_book.take_outside_version(std::move(theirs))) {
        emit changed();
        emit history_ended();
    }
    note_dropped();
}

void PlanModel::note_dropped()
{
    if (const std::size_t dropped = _book.take_dropped()) {
        _dropped += dropped;
        _dropped_timer.start();
        emit file_state_changed();
    }
}

void PlanModel::finish()
{
    if (_watch)
        disconnect(_watch, nullptr, this, nullptr);
    _held = nullptr;
    _retry.stop();
    save_last();
}

void PlanModel::save_last(bool showing)
{
    // Typed work first: a text that is new and not blank joins the list, and
    // with it this save, or the rescue file when that fails.
    if (const OpenEdit open = _open_edit ? _open_edit() : std::nullopt) {
        if (showing)
            edit(open->first, open->second);
        else
            _book.edit(open->first, open->second.toStdString());
    }
    const auto wait = std::chrono::milliseconds(QUIT_WAIT_MS);
    // Nothing holds a save back now: the program may be gone in a moment.
    const auto held = std::exchange(_held, nullptr);
    // The save under way, then one more try, as long as the folder answers.
    for (int round = 0; round < 4 && _worker->finish(wait) && _book.dirty(); ++round) {
        _save_wanted = true;
        pump();
    }
    _held = held;
    if (!_book.dirty())
        return;
    const auto shown = [](const std::filesystem::path& path) {
        return QString::fromStdU16String(path.u16string());
    };
    const QString data_file = shown(_book.store()->data_file());
    const QString said =
        _book.rescue()
            ? QStringLiteral(
                  "tovalo: 无法保存到 %1，计划已暂存到 %2，下次在同一文件夹启动时会自动恢复。\n")
                  .arg(data_file, shown(_book.store()->rescue_file()))
            : QStringLiteral("tovalo: 无法保存到 %1，暂存也失败了。\n").arg(data_file);
    print_error(said.toStdString());
}

} // namespace tovalo
