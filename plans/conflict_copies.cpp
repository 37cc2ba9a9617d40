/*
 * Finds the conflict copies that sync clients left beside the plan file and removes each once its
 * changes are merged. find lists the folder and keeps regular files whose names ConflictNames
 * accepts and whose content parses as plans. For each one it records the identity as read and,
 * when SharedVersions is given, a base. remove_if_held deletes a copy only when it gave no skipped
 * items, the list holds its changes and the file still has that recorded identity.
 */
#include "plans/conflict_copies.h"

#include <string>
#include <system_error>

#include "plans/conflict_names.h"
#include "plans/copy_merge.h"
#include "plans/plan_file.h"
#include "plans/plan_store.h"
#include "plans/shared_versions.h"

namespace fs = std::filesystem;

namespace tovalo {

namespace {
// File names as UTF-8 on every system (Windows' narrow names are the code page's).
std::string utf8_name(const fs::path& path)
{
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}
} // namespace

std::vector<ConflictCopies::Copy> ConflictCopies::find(const fs::path& data_file, FileOps& ops,
                                                       const SharedVersions* versions)
{
    std::vector<Copy> copies;
    // A bare file name has an empty parent, so the listing falls back to the current folder.
    const fs::path dir = data_file.parent_path().empty() ? fs::path(".") : data_file.parent_path();
    const std::string data_name = utf8_name(data_file);
    std::error_code error;
    // An error opening or stepping through the listing ends it quietly, and the copies found so
    // far are still returned.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::error_code status_error;
        if (!ConflictNames::is_copy(utf8_name(it->path()), data_name) ||
            it->symlink_status(status_error).type() != fs::file_type::regular)
            continue;
        Copy copy{.path = it->path()};
        std::string content;
        if (!ops.identify(copy.path, copy.identity) || !copy.identity.exists ||
            ops.read(copy.path, MAX_PLAN_FILE_BYTES, content) != FileOps::ReadStatus::Ok)
            continue;
        ParseResult parsed = parse_plans(content);
        if (parsed.status != ParseStatus::Ok)
            continue;
        copy.plans = std::move(parsed.plans);
        copy.kept = parsed.skipped > parsed.blank;
        if (versions)
            copy.base = versions->base_for(copy.plans, copy.identity.modified_ns);
        copies.push_back(std::move(copy));
    }
    return copies;
}

bool ConflictCopies::remove_if_held(const Copy& copy, const PlanList& plans, FileOps& ops)
{
    FileOps::Identity now;
    if (copy.kept || !holds_copy(plans, copy.plans, copy.base) || !ops.identify(copy.path, now) ||
        now != copy.identity)
        return false;
    // remove's own result is not looked at: only a presence check that finds the file Missing
    // counts as removed, so Unknown gives false.
    ops.remove(copy.path);
    return ops.presence(copy.path) == FileOps::Presence::Missing;
}

} // namespace tovalo
