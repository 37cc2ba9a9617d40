#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "plans/plan.h"
#include "plans/plan_store.h"

namespace tovalo {

// The program's plans and their file. The four operations are the only way the
// list changes, and each saves it at once. A save that fails keeps the change
// in memory and the book unsaved until a later save succeeds.
class PlanBook {
public:
    explicit PlanBook(std::unique_ptr<PlanStore> store);

    // Reads the file, once, before the first change.
    void load();

    const PlanList& plans() const { return _plans; }
    // The last save failed: the file lags behind the list.
    bool unsaved() const { return _unsaved; }

    // Appends the trimmed input; false, changing and saving nothing, when it is blank.
    bool add(std::string_view input);
    // False, saving nothing, when there is no such plan.
    bool set_done(std::size_t index, bool done);
    bool remove(std::size_t index);
    void clear_completed();

private:
    void save();

    std::unique_ptr<PlanStore> _store;
    PlanList _plans;
    bool _unsaved = false;
};

} // namespace tovalo
