#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QObject>
#include <QString>
#include <QTimer>

#include "plans/conflict_copies.h"
#include "plans/plan_book.h"

namespace tovalo {

class FileWorker;
class PlanWatch;

// The program's plans as the panel shows them: its PlanBook, with a signal
// after every change. The panel and its list read it and show it again on
// changed(); the window turns what the user asks for into its operations.
//
// The list changes at once; its file is read and saved on the file thread
// (FileWorker), one job at a time, the changes made meanwhile saved together.
// Another writer's version, seen before a save or by the watch on the file
// (PlanWatch), is shown without a user action. A failed save is tried again by
// itself, at growing intervals, and once more at the end; what still cannot
// be saved then goes to the rescue file.
class PlanModel final : public QObject {
    Q_OBJECT

public:
    explicit PlanModel(std::unique_ptr<PlanStore> store, QObject* parent = nullptr);
    ~PlanModel() override;

    const PlanList& plans() const { return _book.plans(); }
    // The last save failed: the file lags behind the list.
    bool unsaved() const { return _book.unsaved(); }
    // The file is there but could not be read yet: its plans are missing from
    // the list. Read again on the retries' schedule and when it changes.
    bool unread() const { return _book.unread(); }
    // A save has taken longer than SLOW_MS and still runs.
    bool saving_slowly() const { return _slow; }
    // Changes whose plan another writer removed or changed meanwhile, dropped
    // in the last DROPPED_NOTE_MS.
    std::size_t dropped() const { return _dropped; }
    // A sync client's copy of a version that lost was merged into the list in
    // the last MERGED_NOTE_MS.
    bool merged() const { return _merged; }

    // A read or a save of the file runs or waits to run (a retry not counted).
    bool file_work_pending() const;

    // Reads the plan file; once, before the first change. Plans kept in the
    // store's rescue file at the end of an earlier run come back.
    void load();
    // While held() says so (a plan being edited, a button held down), another
    // writer's version waits to be shown, and no save starts before it is.
    void hold_outside_versions_while(std::function<bool()> held) { _held = std::move(held); }
    // What the window holds that is not in the list yet: a plan's text being
    // edited in place, its index and text. It comes in first at every last
    // try, however the program ends, as it would when its field is left.
    using OpenEdit = std::optional<std::pair<std::size_t, QString>>;
    void take_open_edit_first(std::function<OpenEdit()> open_edit)
    {
        _open_edit = std::move(open_edit);
    }
    // The last try at the end: waits up to QUIT_WAIT_MS for the file, then keeps
    // what is still unsaved in the rescue file.
    void finish();
    // The same last try while the program may still go on (the session's end,
    // which another program can still cancel): the watch and the retries stay.
    // showing: the list may be shown again; not as the process exits, when the
    // window system may be gone already.
    void save_last(bool showing = true);

    void add(const QString& text);
    // A request for a plan that is not there (a row left over from the list
    // before) still shows the list again, so that its box shows what the list holds.
    void set_done(std::size_t index, bool done);
    void remove(std::size_t index);
    void clear_completed();
    // A text that is blank or the same changes nothing, and the list shows
    // the plan as it was.
    void edit(std::size_t index, const QString& text);
    // The last change since the start, or the last one undone; nothing when
    // there is none.
    void undo();
    void redo();

    static constexpr int SLOW_MS = 500;
    static constexpr int DROPPED_NOTE_MS = 5000;
    static constexpr int MERGED_NOTE_MS = DROPPED_NOTE_MS;
    static constexpr int QUIT_WAIT_MS = 3000;
    // While a plan is edited, how often a waiting version of another writer's looks again.
    static constexpr int HELD_RETRY_MS = 500;

signals:
    void changed();
    // After changed(): a plan came into the list at index: added as the last
    // of the list, or back where it was by an undo or a redo.
    void added(std::size_t index);
    // After changed(): 删除 or 清除已完成 took count plans away.
    void removed(std::size_t count);
    // After changed(): the change went into the history that undo() walks back.
    void recorded();
    // After changed(): another writer's version replaced the list, and the
    // history of its changes ended there.
    void history_ended();
    // unread(), unsaved(), saving_slowly(), dropped() or merged() changed, the
    // list did not.
    void file_state_changed();

private:
    // Undoes or redoes the last change; a plan that comes back is reported.
    void step(bool undo);
    void save_soon();
    // A failed save, or a read that failed, is tried again.
    void retry_soon();
    void retry_later();
    void check_soon();
    // Starts the next job on the file thread, if any waits and none runs.
    void pump();
    void saved(const PlanBook::SaveTicket& ticket, PlanStore::SyncResult result);
    void checked(PlanStore::SyncResult result);
    // Another writer's version, read by a save or a look at the file.
    void take_outside_version(PlanList theirs);
    void note_dropped();
    // Conflict copies found in the folder, merged into the list; each is
    // removed once the file holds what it changed.
    void take_copies(std::vector<ConflictCopies::Copy> copies);
    // Starts a job of the copies' or of the memory of versions, if one is due.
    bool pump_copies(const std::shared_ptr<PlanStore>& store);

    PlanBook _book;
    FileWorker* _worker = nullptr;
    PlanWatch* _watch = nullptr;
    std::function<bool()> _held;
    std::function<OpenEdit()> _open_edit;
    // Another writer's version, read while held() said so.
    std::optional<PlanList> _waiting_version;
    // Conflict copies read while held() said so.
    std::optional<std::vector<ConflictCopies::Copy>> _waiting_copies;
    // Merged copies, to be removed once the file holds the merge.
    std::vector<ConflictCopies::Copy> _merged_copies;
    // Every copy merged in this run, as it was read: one that stays (it
    // cannot be removed) is merged once, so that a plan deleted since does not
    // come back at every look.
    std::vector<std::pair<std::filesystem::path, FileOps::Identity>> _taken_copies;
    bool _copies_wanted = false;
    bool _merged = false;
    QTimer _merged_timer;
    bool _save_wanted = false;
    bool _check_wanted = false;
    int _failures = 0;
    bool _slow = false;
    std::size_t _dropped = 0;
    QTimer _retry;
    QTimer _slow_timer;
    QTimer _dropped_timer;
    QTimer _held_timer;
};

} // namespace tovalo
