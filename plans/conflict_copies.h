#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "plans/file_ops.h"
#include "plans/plan.h"

namespace tovalo {

class SharedVersions;

// The conflict copies of the plan file that sync clients left in its folder
// (see ConflictNames): found and read on the file thread, merged into the
// list by the book, and removed once the file holds all they changed.
class ConflictCopies {
public:
    struct Copy {
        std::filesystem::path path{};
        FileOps::Identity identity{}; // as it was read
        PlanList plans{};
        std::optional<PlanList> base{}; // the version both sides last shared, if known
        // It held items that gave no plan (hand-edited): merged, but never removed.
        bool kept = false;
    };

    // The readable copies of data_file in its folder: regular files under a
    // copy's name whose content reads as a list. A copy that cannot be read is
    // left where it is. versions, when given, tells each one's base.
    static std::vector<Copy> find(const std::filesystem::path& data_file, FileOps& ops,
                                  const SharedVersions* versions);

    // Removes the copy when it is still the version that was read and plans,
    // the list the file holds, has all it changed. False when it stays.
    static bool remove_if_held(const Copy& copy, const PlanList& plans, FileOps& ops);
};

} // namespace tovalo
