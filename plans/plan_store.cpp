#include "plans/plan_store.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace tovalo {

PlanStore::PlanStore(fs::path data_file, FileOps& ops, std::string newline,
                     std::function<std::time_t()> now)
    : _data_file(std::move(data_file)), _ops(ops), _newline(std::move(newline)),
      _now(std::move(now))
{
}

fs::path PlanStore::temp_file() const
{
    // One fixed name: an interrupted save leaves at most this one file, which the
    // next save replaces and which nothing ever reads.
    fs::path temp = _data_file;
    temp += ".saving";
    return temp;
}

fs::path PlanStore::set_aside_name(std::time_t when, int attempt) const
{
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, ".unreadable-%04d%02d%02d-%02d%02d%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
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
    const FileOps::Presence presence = _ops.presence(_data_file);
    if (presence == FileOps::Presence::Missing) {
        _last_load = LoadOutcome::Missing;
        return {};
    }
    std::string content;
    const FileOps::ReadStatus status = presence == FileOps::Presence::Present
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
    return write_replace(serialize_plans(plans, _newline));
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
    const fs::path temp = temp_file();
    FileOps::Handle handle{};
    if (!_ops.create(temp, handle))
        return false;
    const bool written = _ops.write(handle, content) && _ops.flush(handle);
    const bool closed = _ops.close(handle);
    if (!written || !closed || !_ops.replace(temp, _data_file)) {
        _ops.remove(temp);
        return false;
    }
    return true;
}

} // namespace tovalo
