#include "plans/plan_store.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace fs = std::filesystem;

namespace tovalo {

PlanStore::PlanStore(fs::path data_file, FileOps& ops, std::string newline,
                     std::function<std::time_t()> now)
    : _data_file(std::move(data_file)), _ops(ops), _newline(std::move(newline)),
      _now(std::move(now))
{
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
    _must_set_aside = false;
    _skipped_items_file.reset();
    const FileOps::Presence presence = _ops.presence(_data_file);
    if (presence == FileOps::Presence::Missing) {
        _last_load = LoadOutcome::Missing;
        remove_leftovers();
        return {};
    }
    std::string content;
    FileOps::Target target;
    const bool trusted = _ops.inspect(_data_file, target) && !target.foreign_link;
    const FileOps::ReadStatus status = presence == FileOps::Presence::Present && trusted
                                           ? _ops.read(_data_file, MAX_PLAN_FILE_BYTES, content)
                                           : FileOps::ReadStatus::Unreadable;
    if (status == FileOps::ReadStatus::Missing) {
        _last_load = LoadOutcome::Missing;
        return {};
    }
    if (status == FileOps::ReadStatus::Ok) {
        ParseResult parsed = parse_plans(content);
        if (parsed.status == ParseStatus::Ok) {
            _last_load = LoadOutcome::Loaded;
            // A blank text holds nothing; any other item that gave no plan does.
            if (parsed.skipped > parsed.blank)
                _skipped_items_file = std::move(content);
            remove_leftovers();
            return std::move(parsed.plans);
        }
    }
    _last_load = LoadOutcome::Unreadable;
    _must_set_aside = true;
    return {};
}

bool PlanStore::save(const PlanList& plans)
{
    if (_must_set_aside && !set_aside_unreadable())
        return false;
    if (_skipped_items_file && !keep_skipped_items())
        return false;
    return write_replace(serialize_plans(plans, _newline));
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
