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
    connect(&_retry, &QTimer::timeout, this, &PlanModel::retry_soon);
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
    _merged_timer.setSingleShot(true);
    _merged_timer.setInterval(MERGED_NOTE_MS);
    connect(&_merged_timer, &QTimer::timeout, this, [this] {
        _merged = false;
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
    // The folder changed: the file, or a sync client's copy beside it.
    connect(_watch, &PlanWatch::settled, this, [this] {
        _copies_wanted = true;
        check_soon();
    });
    emit changed();
    _copies_wanted = true; // copies left while the note was not running
    if (_book.dirty())
        save_soon(); // plans rescued at the end of an earlier run
    else if (_book.unread())
        retry_later();
    pump(); // the copies left while the note was not running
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
    return _worker->busy() || (_save_wanted && _book.dirty()) || _check_wanted || _copies_wanted ||
           _waiting_version.has_value() || _waiting_copies.has_value() ||
           (!_merged_copies.empty() && !_book.dirty());
}

void PlanModel::save_soon()
{
    _save_wanted = true;
    pump();
}

void PlanModel::retry_soon()
{
    // A save reads the file first; with nothing to save, a look does.
    _save_wanted = true;
    if (_book.unread())
        _check_wanted = true;
    pump();
}

void PlanModel::retry_later()
{
    _retry.start(std::chrono::milliseconds(PlanBook::retry_delay(++_failures)));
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
    if (_waiting_version || _waiting_copies) {
        if (held) {
            _held_timer.start();
            return;
        }
        if (_waiting_version)
            take_outside_version(std::exchange(_waiting_version, std::nullopt).value());
        if (_waiting_copies)
            take_copies(std::exchange(_waiting_copies, std::nullopt).value());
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
        return;
    }
    pump_copies(store);
}

bool PlanModel::pump_copies(const std::shared_ptr<PlanStore>& store)
{
    if (_copies_wanted) {
        _copies_wanted = false;
        auto copies = std::make_shared<std::vector<ConflictCopies::Copy>>();
        _worker->run(
            [store, copies] {
                *copies =
                    ConflictCopies::find(store->data_file(), store->ops(), store->versions().get());
            },
            [this, copies] {
                _waiting_copies = std::move(*copies);
                pump();
            });
        return true;
    }
    if (!_merged_copies.empty() && !_book.dirty()) {
        // The file holds the merge, as far as this side knows: looked at once
        // more, then each copy goes that it holds all of.
        auto copies =
            std::make_shared<std::vector<ConflictCopies::Copy>>(std::exchange(_merged_copies, {}));
        auto result = std::make_shared<PlanStore::SyncResult>();
        _worker->run(
            [store, copies, result, plans = _book.plans()] {
                *result = store->check();
                if (result->outcome != PlanStore::SyncOutcome::Unchanged)
                    return;
                for (const ConflictCopies::Copy& copy : *copies)
                    ConflictCopies::remove_if_held(copy, plans, store->ops());
            },
            [this, result] {
                // Another version came meanwhile: taken, and the copies looked at again.
                if (result->outcome != PlanStore::SyncOutcome::Unchanged)
                    _copies_wanted = true;
                checked(std::move(*result));
            });
        return true;
    }
    if (const auto& versions = store->versions(); versions && versions->dirty()) {
        _worker->run([versions] { versions->persist(); }, [this] { pump(); });
        return true;
    }
    return false;
}

void PlanModel::take_copies(std::vector<ConflictCopies::Copy> copies)
{
    bool merged = false;
    for (const ConflictCopies::Copy& copy : copies) {
        const std::pair seen{copy.path, copy.identity};
        if (std::find(_taken_copies.begin(), _taken_copies.end(), seen) != _taken_copies.end())
            continue;
        _taken_copies.push_back(seen);
        merged = _book.merge_copy(copy.plans, copy.base) || merged;
    }
    _merged_copies = std::move(copies);
    if (!merged)
        return;
    _save_wanted = true;
    emit changed();
    emit history_ended();
    _merged = true;
    _merged_timer.start();
    emit file_state_changed();
}

void PlanModel::saved(const PlanBook::SaveTicket& ticket, PlanStore::SyncResult result)
{
    _slow_timer.stop();
    const bool was_unsaved = _book.unsaved();
    const bool was_unread = _book.unread();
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
        retry_later();
    } else {
        _failures = 0;
    }
    if (was_unread != _book.unread())
        emit changed();
    if (was_unsaved != _book.unsaved() || was_unread != _book.unread() || was_slow)
        emit file_state_changed();
    pump();
}

void PlanModel::checked(PlanStore::SyncResult result)
{
    if (result.outcome == PlanStore::SyncOutcome::Failed) {
        // Not read yet: looked at again on the schedule of a failed save's tries.
        if (_book.unread() && !_retry.isActive())
            retry_later();
    } else if (result.outcome == PlanStore::SyncOutcome::Gone) {
        const bool was_unread = _book.unread();
        // Deleted while the panel shows its plans: written again.
        _book.file_gone();
        if (!_retry.isActive())
            _save_wanted = true;
        if (was_unread)
            emit file_state_changed();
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
    const bool was_unread = _book.unread();
    if (_book.take_outside_version(std::move(theirs))) {
        emit changed();
        emit history_ended();
    } else if (was_unread) {
        emit changed(); // the same list, no longer one that waits for the file
    }
    if (was_unread) {
        // Read at last: what was typed meanwhile is saved on it now.
        _failures = 0;
        _retry.stop();
        _save_wanted = _book.dirty();
        emit file_state_changed();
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
    // The memory of versions, while the file thread rests: it costs the save
    // nothing. A job done may start the next one: each is waited for.
    if (const auto& versions = _book.store()->versions(); versions && versions->dirty()) {
        for (int round = 0; round < 4 && _worker->busy() && _worker->finish(wait); ++round) {
        }
        if (!_worker->busy())
            versions->persist();
    }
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
