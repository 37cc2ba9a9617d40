#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plans/plan.h"
#include "plans/plan_change.h"
#include "plans/plan_store.h"

namespace tovalo {

// The program's plans and their file. The operations below are the only way the
// list changes, and each saves it at once. A save that fails keeps the change
// in memory and the book unsaved until a later save succeeds.
//
// Every change since the file was read can be undone, the last first, and
// redone; an undo or a redo is saved like any change, and a new change drops
// what was undone. The history holds only what the list no longer does (a
// deleted plan, the other text of an edited one), so it costs nothing for a
// tick and no copy of the list for any change.
//
// The file is shared with other writers. Every change since the last save is
// also kept as what it does to which plan (PlanChange): when the file turns
// out to hold another writer's version, the list becomes that version with
// those changes made on it again, by content. The history of undo and redo
// ends there: its steps know places in a list that is gone.
//
// A book saves at once, itself, after every change; or, handed over with
// save_elsewhere(), leaves the saving to whoever runs the store's sync() with
// save_ticket() and passes the result to take_result(), one at a time.
class PlanBook {
public:
    explicit PlanBook(std::shared_ptr<PlanStore> store);

    // Reads the file, once, before the first change.
    void load();

    const PlanList& plans() const { return _plans; }
    // The last save failed: the file lags behind the list.
    bool unsaved() const { return _unsaved; }
    // Changes not in the file yet, whether or not a save of them failed.
    bool dirty() const { return !_journal.empty() || _rewrite; }
    // The file is there but could not be read yet (no permission, held by
    // another program): the list lacks its plans, and changes wait to be made
    // on them once a save or a check reads it.
    bool unread() const { return _unread; }
    // The file was deleted while the list still shows its plans: the next save
    // writes them all again, as nothing typed is lost.
    void file_gone()
    {
        _rewrite = true;
        _unread = false;
    }

    void save_elsewhere() { _save_at_once = false; }
    const std::shared_ptr<PlanStore>& store() const { return _store; }
    struct SaveTicket {
        PlanList plans;
        std::uint64_t version = 0; // the last change it holds
    };
    SaveTicket save_ticket() const { return {_plans, _version}; }
    // What a sync() of the ticket, or a check(), found. True when another save
    // should follow at once: changes wait that the file does not hold.
    bool take_result(const SaveTicket& ticket, PlanStore::SyncResult result);
    // Another writer's version, read from the file: the list becomes it, with
    // the changes the file does not hold yet made on it again, and the history
    // of undo and redo ends. False, changing nothing, when it is the version
    // last read or written here.
    bool take_outside_version(PlanList theirs);
    // A sync client's copy of the version that lost, merged into the list (see
    // copy_changes) and saved like any change; the history of undo and redo
    // ends when the list changed. False when the list holds it all already.
    bool merge_copy(const PlanList& copy, const std::optional<PlanList>& base);
    // How many changes found their plan gone since the last call, and were dropped.
    std::size_t take_dropped();

    // How long a failed save waits before it is tried again, after failures
    // failures in a row: 1, 2, 5, 10, 30 seconds, then every 30 seconds.
    static std::chrono::seconds retry_delay(int failures);

    // Writes the list to the store's rescue file, to be taken back at the next
    // start; false when that failed too.
    bool rescue();

    // Appends the trimmed input; false, changing and saving nothing, when it is blank.
    bool add(std::string_view input);
    // False, saving nothing, when there is no such plan.
    bool set_done(std::size_t index, bool done);
    bool remove(std::size_t index);
    // How many plans went.
    std::size_t clear_completed();
    // Gives the plan the trimmed input as its text; false, changing and saving
    // nothing, when there is no such plan, the input is blank or the text the same.
    bool edit(std::size_t index, std::string_view input);

    bool can_undo() const { return !_undo.empty(); }
    bool can_redo() const { return !_redo.empty(); }
    // False, saving nothing, when there is nothing to undo or redo.
    bool undo();
    bool redo();

private:
    // One change, applied or undone. Plans in held are the ones the list does
    // not hold at the moment, each with its place in the list that holds it.
    struct Change {
        enum class Kind { Insert, Remove, SetDone, Edit };
        Kind kind;
        std::vector<std::pair<std::size_t, Plan>> held{}; // Insert, Remove: ascending places
        std::size_t index = 0;                            // SetDone, Edit
        bool done = false;                                // SetDone: the state it sets
        std::string text{};                               // Edit: the text not shown now
    };
    void record(Change change);
    // Takes the last change of from, undone or applied again, over to to.
    bool step(std::vector<Change>& from, std::vector<Change>& to, bool forward);
    void apply(Change& change, bool forward);
    // Moves held plans into the list at their places, or the plans at those places out.
    void put(std::vector<std::pair<std::size_t, Plan>>& held);
    void take(std::vector<std::pair<std::size_t, Plan>>& held);
    void save();
    void journal(PlanChange change);
    // Plans kept in the rescue file at the end of an earlier run come back.
    void take_rescued();
    // Removes the rescue file, whose plans the file holds now.
    void drop_rescue();

    std::shared_ptr<PlanStore> _store;
    bool _save_at_once = true;
    PlanList _plans;
    // The file's list as last read or written here, and the changes since, each
    // with its version.
    PlanList _base;
    std::vector<std::pair<std::uint64_t, PlanChange>> _journal;
    std::uint64_t _version = 0;
    std::size_t _dropped = 0;
    bool _rescued = false; // the rescue file's plans are in the list, not yet in the file
    bool _unsaved = false;
    bool _rewrite = false;
    bool _unread = false;
    std::vector<Change> _undo;
    std::vector<Change> _redo;
};

} // namespace tovalo
