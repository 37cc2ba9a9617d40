#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "plans/file_ops.h"
#include "plans/plan.h"
#include "plans/plan_file.h"

namespace tovalo {

// A plan file larger than this is treated as unreadable (and kept, see PlanStore).
inline constexpr std::size_t MAX_PLAN_FILE_BYTES = 64u << 20;

// Reads and writes the plan file so that nothing is ever lost:
// - a save writes a new file beside the old one, flushes it and renames it over
//   the old one, so the file on disk is always a complete old or new version; it
//   keeps the old file's permissions and owner, saves through a symbolic link to
//   the file it names, and fails on a file that allows no writing;
// - a file with several hard links is rewritten in place, once its complete new
//   version is on the disk beside it, so that every link keeps seeing it;
// - a save that would write more than a load reads back fails;
// - a file that exists but gave no list (unreadable, damaged, not a list, or a
//   symbolic link of another account's) is renamed aside, unchanged, before
//   the first save would replace it;
// - a list whose file held items that gave no plan (hand-edited, say) is
//   copied aside as it was, once, before the first save drops those items; a
//   blank text, which holds nothing, is dropped without a copy.
class PlanStore {
public:
    enum class LoadOutcome { Missing, Loaded, Unreadable };

    explicit PlanStore(
        std::filesystem::path data_file, FileOps& ops = native_file_ops(),
        std::string newline = std::string(NATIVE_NEWLINE),
        std::function<std::time_t()> now = [] { return std::time(nullptr); });

    PlanList load();
    bool save(const PlanList& plans);

    LoadOutcome last_load() const { return _last_load; }
    // Every temporary file of a save is named this and a unique part, beside the
    // file it replaces.
    static constexpr const char* TEMP_MARK = ".saving-";
    static bool is_temp_name(const std::string& file_name, const std::string& data_name);
    // Where a file that gave no list is moved, for a given moment and attempt.
    std::filesystem::path set_aside_name(std::time_t when, int attempt) const;
    // Where the file is copied when some of its items gave no plan.
    std::filesystem::path skipped_copy_name(std::time_t when, int attempt) const;

private:
    std::filesystem::path aside_name(const char* kind, std::time_t when, int attempt) const;
    bool set_aside_unreadable();
    bool keep_skipped_items();
    bool write_replace(const std::string& content);
    // Creates a temporary file that nothing held before: an exclusive create
    // under a name with a random part.
    bool create_temp(const FileOps::Target& target, FileOps::Handle& handle,
                     std::filesystem::path& temp);
    void remove_leftovers() const;

    std::filesystem::path _data_file;
    FileOps& _ops;
    std::string _newline;
    std::function<std::time_t()> _now;
    LoadOutcome _last_load = LoadOutcome::Missing;
    bool _must_set_aside = false;
    // The file as it was read, while items it held that gave no plan are not
    // copied aside yet.
    std::optional<std::string> _skipped_items_file;
};

} // namespace tovalo
