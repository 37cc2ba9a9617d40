#pragma once

#include <cstddef>
#include <string>

#include "plans/plan.h"

namespace tovalo {

// One change to the list, told by what it does to which plan, so that it can be
// made again on a list another writer changed meanwhile: a plan is found by its
// text and done state, the one nearest its old place where texts repeat.
struct PlanChange {
    enum class Kind {
        Append,         // plan goes to the end
        Insert,         // plan goes back to index (an undone delete)
        Remove,         // plan, last seen at index, goes
        SetDone,        // plan, last seen at index, becomes done
        Edit,           // plan, last seen at index, gets text
        ClearCompleted, // every plan done now goes
        // Every plan of kept (a list kept at the end of an earlier run) is
        // there: one whose text the list has gets its done state, the rest go
        // to the end. Made again on a list that has them, it changes nothing.
        Keep,
    };
    Kind kind = Kind::Append;
    Plan plan{};
    std::size_t index = 0;
    bool done = false;
    std::string text{};
    // A change taken from another version of the file (a sync client's copy
    // of the version that lost), made so that making it twice changes nothing:
    // an Append only while the list holds fewer than count plans of its text,
    // a Remove only while it holds more, a SetDone only while fewer than count
    // of its text are in the state it sets, an Edit only while fewer than
    // count hold its new text; an Edit whose plan is gone adds the plan with
    // its new text, which is typed work.
    bool merged = false;
    std::size_t count = 0;
    // Keep: the plans to keep, each found by its text or else appended.
    PlanList kept{};
};

// Makes the change on plans. False, changing nothing, when its plan is gone (or
// was changed otherwise elsewhere); a change that the list already shows, as a
// tick made on both sides, counts as made.
bool apply_by_content(PlanList& plans, const PlanChange& change);

} // namespace tovalo
