#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "plans/file_ops.h"
#include "plans/plan.h"
#include "plans/plan_file.h"
#include "plans/shared_versions.h"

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
// - a file that exists but gave no list (damaged, not a list, too large, not
//   a regular file, or a symbolic link of another account's) is renamed aside,
//   unchanged, before the first save would replace it;
// - a file that could not be opened or read (no permission, held by another
//   program, a placeholder still downloading) is no damaged file: it stays
//   where it is, and nothing is written over it before it has been read;
// - a list whose file held items that gave no plan (hand-edited, say) is
//   copied aside as it was, once, before the first save drops those items; a
//   blank text, which holds nothing, is dropped without a copy;
// - the file is shared: an editor, a sync client or the same program on another
//   computer may write it at any time. sync() never writes over a version it
//   has not read, and the folder a save goes to is the one the file was read
//   from, never another that took its path (a stick pulled out, a share gone).
//
// One thread at a time: the program's file thread, once the file was read.
class PlanStore {
public:
    // Unreadable: read, and it gave no list. Inaccessible: there, but it could
    // not be read at all (see FileOps::ReadStatus::Inaccessible).
    enum class LoadOutcome { Missing, Loaded, Unreadable, Inaccessible };

    enum class SyncOutcome {
        Saved,     // the list is the file now
        Failed,    // nothing was written; the file is as it was (check(): it could not be read)
        Unchanged, // nobody else wrote the file since it was read or saved here
        Changed,   // another writer's version, read with the load rules; nothing written
        Gone,      // check(): the file was deleted and stays so
    };
    struct SyncResult {
        SyncOutcome outcome = SyncOutcome::Failed;
        PlanList plans{}; // Changed: the file's list
    };

    explicit PlanStore(
        std::filesystem::path data_file, FileOps& ops = native_file_ops(),
        std::string newline = std::string(NATIVE_NEWLINE),
        std::function<std::time_t()> now = [] { return std::time(nullptr); });

    PlanList load();
    // Writes the list, whatever the file holds now; fails while unread().
    bool save(const PlanList& plans);
    // Saves the list unless another writer changed the file since it was last
    // read or saved here: then it comes back Changed, to be merged first. A
    // file missing for a moment, or damaged while its writer is still at work,
    // is waited for (up to SETTLE_TRIES pauses) before it counts as gone or
    // damaged; then the list is written, the damaged file set aside first.
    SyncResult sync(const PlanList& plans);
    // The file's list when another writer changed it since it was last read or
    // saved here, or when it is read at last; Gone when it was deleted and
    // stays so; Failed while it cannot be read yet; Unchanged otherwise (also
    // while it is damaged).
    SyncResult check();

    const std::filesystem::path& data_file() const { return _data_file; }
    // Where the plans go when they cannot be saved at the end, in the account's
    // own data folder (see PlanBook::rescue); none when empty. Set before use.
    void set_rescue_file(std::filesystem::path file) { _rescue_file = std::move(file); }
    const std::filesystem::path& rescue_file() const { return _rescue_file; }
    // Where every version read or written is remembered (see SharedVersions);
    // none when null. Set before use.
    void set_versions(std::shared_ptr<SharedVersions> versions) { _versions = std::move(versions); }
    const std::shared_ptr<SharedVersions>& versions() const { return _versions; }
    FileOps& ops() const { return _ops; }

    // How the store waits for a file to settle; tests pass a clock of their own.
    void set_pause(std::function<void(std::chrono::milliseconds)> pause)
    {
        _pause = std::move(pause);
    }
    static constexpr int SETTLE_TRIES = 5;
    static constexpr std::chrono::milliseconds SETTLE_PAUSE{200};

    LoadOutcome last_load() const { return _last_load; }
    // The file is there but its last read failed (Inaccessible): sync() and
    // check() read it before anything else, and sync() writes nothing till then.
    bool unread() const { return _unread; }
    // Every temporary file of a save is named this and a unique part, beside the
    // file it replaces.
    static constexpr const char* TEMP_MARK = ".saving-";
    static bool is_temp_name(const std::string& file_name, const std::string& data_name);
    // Where a file that gave no list is moved, for a given moment and attempt.
    std::filesystem::path set_aside_name(std::time_t when, int attempt) const;
    // Where the file is copied when some of its items gave no plan.
    std::filesystem::path skipped_copy_name(std::time_t when, int attempt) const;

private:
    enum class Outside { Taken, Missing, Damaged, Inaccessible, Unknown };
    // Reads another writer's version, once it reads whole; the list in plans.
    Outside read_outside(PlanList& plans);
    // Reads the file as it is now with the load rules, noting its identity.
    LoadOutcome read_current(PlanList& plans);
    LoadOutcome read_content(PlanList& plans);
    bool folder_unchanged();
    // Whether the file at its identity now is the version last read or written here.
    bool known_version(const FileOps::Identity& now);
    // Whether the file's content is the version last read or written here.
    bool known_content();
    bool file_exists() { return _ops.presence(_data_file) != FileOps::Presence::Missing; }
    void know(std::string_view content);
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
    bool _unread = false;
    // The file as it was read, while items it held that gave no plan are not
    // copied aside yet.
    std::optional<std::string> _skipped_items_file;
    // The version of the file last read or written here; unknown until then.
    std::optional<FileOps::Identity> _known;
    // Its content's hash, and when it was taken: a file system stamps times in
    // ticks (a few milliseconds here, 2 s on FAT, 1 s on a network folder), so
    // another write in the same tick, of the same size, keeps the identity;
    // such a version is told by its content.
    std::size_t _known_hash = 0;
    std::int64_t _known_at_ns = 0;
    // The folder the file was read from.
    std::optional<FileOps::Identity> _folder;
    std::function<void(std::chrono::milliseconds)> _pause;
    std::filesystem::path _rescue_file;
    std::shared_ptr<SharedVersions> _versions;
};

} // namespace tovalo
