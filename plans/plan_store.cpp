#include "plans/plan_store.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace tovalo {

PlanStore::PlanStore(fs::path data_file, FileOps& ops, std::string newline,
                     std::function<std::time_t()> now)
    : _data_file(std::move(data_file)), _ops(ops), _newline(std::move(newline)),
      _now(std::move(now)),
      _pause([](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); })
{
}

namespace {
fs::path folder_of(const fs::path& file)
{
    return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

std::int64_t wall_clock_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// How far apart two writes must lie for their times to tell them apart: FAT
// stamps times to 2 s, network folders (sftp) to 1 s, with room for a
// server's clock a little behind this one's.
constexpr std::int64_t TIME_STAMP_TICK_NS = 3'000'000'000;
} // namespace

void PlanStore::know(std::string_view content)
{
    _known_hash = std::hash<std::string_view>{}(content);
    _known_at_ns = wall_clock_ns();
}

bool PlanStore::known_version(const FileOps::Identity& now)
{
    if (!_known || now != *_known)
        return false;
    // A FUSE client may show the identity it cached for seconds after another
    // computer wrote the file (sshfs: up to 20 s): its content is compared too.
    const bool cached = now.file_system == FileOps::FUSE_FILE_SYSTEM;
    if (!now.exists || (!cached && now.modified_ns + TIME_STAMP_TICK_NS < _known_at_ns))
        return true;
    return known_content();
}

bool PlanStore::known_content()
{
    std::string content;
    return _ops.read(_data_file, MAX_PLAN_FILE_BYTES, content) == FileOps::ReadStatus::Ok &&
           std::hash<std::string_view>{}(content) == _known_hash;
}

bool PlanStore::folder_unchanged()
{
    // Unknown at the start: saves go by path, as they always did.
    if (!_folder)
        return true;
    FileOps::Identity now;
    if (!_ops.identify(folder_of(_data_file), now) || !now.exists)
        return false;
    if (now.device == _folder->device && now.inode == _folder->inode)
        return true;
    // A stick or a share mounted again gets another device number, but its
    // folder is the same kind of file system with the same inode, and holds the
    // plan file as it was last read or written here; a bare mount point left
    // behind, a folder made anew at the path, or another stick is not it.
    if (now.file_system == _folder->file_system && now.inode == _folder->inode &&
        now.file_system != 0 && _known && (_known->exists ? known_content() : !file_exists())) {
        _folder = now;
        _known.reset(); // read again before the next save: its identity is new
        return true;
    }
    return false;
}

bool PlanStore::is_temp_name(const std::string& file_name, const std::string& data_name)
{
    const std::string prefix = data_name + TEMP_MARK;
    if (file_name.size() != prefix.size() + 16 || !file_name.starts_with(prefix))
        return false;
    return std::all_of(file_name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       file_name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool PlanStore::create_temp(const FileOps::Target& target, FileOps::Handle& handle, fs::path& temp)
{
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char unique[17];
        std::snprintf(unique, sizeof unique, "%016llx", static_cast<unsigned long long>(random()));
        temp = target.path;
        temp += TEMP_MARK;
        temp += unique;
        if (_ops.create(temp, target, handle))
            return true;
        if (_ops.presence(temp) != FileOps::Presence::Present)
            return false; // the create itself failed, not the choice of name
    }
    return false;
}

void PlanStore::remove_leftovers() const
{
    // Only regular files under our own temporary names: a save that was cut
    // short left them, and nothing ever reads them.
    FileOps::Target target;
    if (!_ops.inspect(_data_file, target))
        return;
    const fs::path dir =
        target.path.parent_path().empty() ? fs::path(".") : target.path.parent_path();
    const std::string data_name = target.path.filename().string();
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::error_code status_error;
        if (is_temp_name(it->path().filename().string(), data_name) &&
            it->symlink_status(status_error).type() == fs::file_type::regular)
            _ops.remove(it->path());
    }
}

fs::path PlanStore::set_aside_name(std::time_t when, int attempt) const
{
    return aside_name("unreadable", when, attempt);
}

fs::path PlanStore::skipped_copy_name(std::time_t when, int attempt) const
{
    return aside_name("skipped", when, attempt);
}

fs::path PlanStore::aside_name(const char* kind, std::time_t when, int attempt) const
{
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, ".%s-%04d%02d%02d-%02d%02d%02d", kind, local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    fs::path name = _data_file;
    name += stamp;
    if (attempt > 1) {
        name += "-";
        name += std::to_string(attempt);
    }
    return name;
}

PlanList PlanStore::load()
{
    if (_versions)
        _versions->load();
    _must_set_aside = false;
    _skipped_items_file.reset();
    FileOps::Identity folder;
    if (_ops.identify(folder_of(_data_file), folder) && folder.exists)
        _folder = folder;
    PlanList plans;
    _last_load = read_current(plans);
    // Another program may be writing it right now: damaged for good only
    // when it stays so.
    for (int attempt = 1; _last_load == LoadOutcome::Unreadable && attempt < SETTLE_TRIES;
         ++attempt) {
        _pause(SETTLE_PAUSE);
        _last_load = read_current(plans);
    }
    if (_last_load == LoadOutcome::Unreadable)
        _must_set_aside = true;
    else if (_ops.presence(_data_file) != FileOps::Presence::Unknown)
        remove_leftovers();
    return plans;
}

PlanStore::LoadOutcome PlanStore::read_current(PlanList& plans)
{
    // The identity first: a version written while this one is read makes the
    // next look read the file again, never the other way round.
    FileOps::Identity identity;
    if (_ops.identify(_data_file, identity))
        _known = identity;
    else
        _known.reset();
    plans.clear();
    const LoadOutcome outcome = read_content(plans);
    _unread = outcome == LoadOutcome::Inaccessible;
    return outcome;
}

PlanStore::LoadOutcome PlanStore::read_content(PlanList& plans)
{
    const FileOps::Presence presence = _ops.presence(_data_file);
    if (presence == FileOps::Presence::Missing)
        return LoadOutcome::Missing;
    // Whatever could not be looked at is no damaged content: it is not set aside.
    FileOps::Target target;
    if (presence == FileOps::Presence::Unknown || !_ops.inspect(_data_file, target))
        return LoadOutcome::Inaccessible;
    if (target.foreign_link)
        return LoadOutcome::Unreadable;
    std::string content;
    const FileOps::ReadStatus status = _ops.read(_data_file, MAX_PLAN_FILE_BYTES, content);
    if (status == FileOps::ReadStatus::Missing)
        return LoadOutcome::Missing;
    if (status == FileOps::ReadStatus::Inaccessible)
        return LoadOutcome::Inaccessible;
    if (status == FileOps::ReadStatus::Ok) {
        know(content);
        ParseResult parsed = parse_plans(content);
        if (parsed.status == ParseStatus::Ok) {
            if (_versions)
                _versions->remember(parsed.plans, content.size(), _known ? _known->modified_ns : 0,
                                    SharedVersions::Origin::Read);
            // A blank text holds nothing; any other item that gave no plan does.
            if (parsed.skipped > parsed.blank)
                _skipped_items_file = std::move(content);
            plans = std::move(parsed.plans);
            // A damaged version read before is gone: nothing of it to keep.
            _must_set_aside = false;
            return LoadOutcome::Loaded;
        }
    }
    return LoadOutcome::Unreadable;
}

PlanStore::Outside PlanStore::read_outside(PlanList& plans)
{
    // A sync client deletes and writes again, an editor writes in pieces: what
    // is missing or damaged now is read again a moment later before it counts.
    for (int attempt = 1;; ++attempt) {
        const LoadOutcome outcome = read_current(plans);
        // Not even its identity could be told (a share gone): nothing to judge by.
        if (!_known)
            return Outside::Unknown;
        if (outcome == LoadOutcome::Loaded)
            return Outside::Taken;
        // Held or closed to this account: tried again on the save retries' schedule.
        if (outcome == LoadOutcome::Inaccessible)
            return Outside::Inaccessible;
        if (attempt >= SETTLE_TRIES)
            return outcome == LoadOutcome::Missing ? Outside::Missing : Outside::Damaged;
        _pause(SETTLE_PAUSE);
    }
}

PlanStore::SyncResult PlanStore::sync(const PlanList& plans)
{
    if (!folder_unchanged())
        return {SyncOutcome::Failed};
    FileOps::Identity now;
    if (!_ops.identify(_data_file, now))
        return {SyncOutcome::Failed};
    // Never written over before it was read: it may hold every plan.
    if (_unread || !known_version(now)) {
        PlanList theirs;
        switch (read_outside(theirs)) {
        case Outside::Taken:
            return {SyncOutcome::Changed, std::move(theirs)};
        case Outside::Missing: // gone for good: nothing of theirs to keep
            break;
        case Outside::Damaged: // kept aside, as at the start
            _must_set_aside = true;
            break;
        case Outside::Inaccessible:
        case Outside::Unknown:
            return {SyncOutcome::Failed};
        }
    }
    return {save(plans) ? SyncOutcome::Saved : SyncOutcome::Failed};
}

PlanStore::SyncResult PlanStore::check()
{
    FileOps::Identity now;
    // Not read yet and not even looked at now: tried again like a failed read.
    if (!folder_unchanged() || !_ops.identify(_data_file, now))
        return {_unread ? SyncOutcome::Failed : SyncOutcome::Unchanged};
    if (!_unread && known_version(now))
        return {SyncOutcome::Unchanged};
    const bool unread = _unread;
    PlanList theirs;
    switch (read_outside(theirs)) {
    case Outside::Taken:
        return {SyncOutcome::Changed, std::move(theirs)};
    case Outside::Inaccessible:
        return {SyncOutcome::Failed};
    case Outside::Damaged:
        // The list shown stays; the damaged file goes aside before the next save.
        // Read at last, it gave no list: an empty one, as at a start.
        _must_set_aside = true;
        return {unread ? SyncOutcome::Changed : SyncOutcome::Unchanged};
    case Outside::Missing:
        return {SyncOutcome::Gone};
    case Outside::Unknown:
        break;
    }
    return {SyncOutcome::Unchanged};
}

bool PlanStore::save(const PlanList& plans)
{
    // A file never read may hold every plan.
    if (_unread)
        return false;
    if (_must_set_aside && !set_aside_unreadable())
        return false;
    if (_skipped_items_file && !keep_skipped_items())
        return false;
    const std::string content = serialize_plans(plans, _newline);
    if (!write_replace(content))
        return false;
    FileOps::Identity written;
    if (_ops.identify(_data_file, written))
        _known = written;
    else
        _known.reset();
    know(content);
    if (_versions && _known)
        _versions->remember(plans, content.size(), _known->modified_ns,
                            SharedVersions::Origin::Written);
    return true;
}

bool PlanStore::keep_skipped_items()
{
    // A complete copy under a name nothing held, with the file's own
    // permissions: the plans are as private as they were.
    FileOps::Target like;
    if (!_ops.inspect(_data_file, like) || like.foreign_link)
        like = FileOps::Target{};
    const std::time_t when = _now();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const fs::path copy = skipped_copy_name(when, attempt);
        FileOps::Handle handle{};
        if (!_ops.create(copy, like, handle)) {
            if (_ops.presence(copy) != FileOps::Presence::Present)
                return false; // the create itself failed, not the choice of name
            continue;
        }
        const bool written = _ops.write(handle, *_skipped_items_file) && _ops.flush(handle);
        if (!_ops.close(handle) || !written) {
            _ops.remove(copy);
            return false;
        }
        _skipped_items_file.reset();
        return true;
    }
    return false;
}

bool PlanStore::set_aside_unreadable()
{
    const std::time_t when = _now();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        if (_ops.rename_new(_data_file, set_aside_name(when, attempt))) {
            _must_set_aside = false;
            return true;
        }
        // Nothing left to keep: the file went away by itself.
        if (_ops.presence(_data_file) == FileOps::Presence::Missing) {
            _must_set_aside = false;
            return true;
        }
        if (_ops.presence(set_aside_name(when, attempt)) != FileOps::Presence::Present)
            return false; // the rename itself failed, not the choice of name
    }
    return false;
}

bool PlanStore::write_replace(const std::string& content)
{
    // A file the next start would refuse to read is no save.
    if (content.size() > MAX_PLAN_FILE_BYTES)
        return false;
    // A stick pulled out or a share gone leaves its bare mount point behind:
    // nothing is written there.
    if (!folder_unchanged())
        return false;
    FileOps::Target target;
    if (!_ops.inspect(_data_file, target))
        return false;
    // Another account's link put in the file's place since the start: kept, and
    // never written through.
    if (target.foreign_link &&
        (!set_aside_unreadable() || !_ops.inspect(_data_file, target) || target.foreign_link))
        return false;
    if (target.exists && target.read_only)
        return false;
    fs::path temp;
    FileOps::Handle handle{};
    if (!create_temp(target, handle, temp))
        return false;
    const bool written = _ops.write(handle, content) && _ops.flush(handle);
    const bool closed = _ops.close(handle);
    if (!written || !closed) {
        _ops.remove(temp);
        return false;
    }
    if (target.exists && target.hard_linked) {
        // The complete new version is on the disk beside the file before the
        // file itself is rewritten; it goes once that has succeeded.
        const bool rewritten = _ops.overwrite(target.path, content);
        if (rewritten)
            _ops.remove(temp);
        return rewritten;
    }
    if (!_ops.replace(temp, target.path)) {
        _ops.remove(temp);
        return false;
    }
    return true;
}

} // namespace tovalo
