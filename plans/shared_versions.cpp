/*
 * Keeps a bounded, in-memory history of plan-file versions and can save it to its own JSON file
 * and load it back. It also picks the version a conflicting copy most likely grew from. load()
 * fills the history once, through remember(), which appends versions and drops the oldest ones to
 * stay within the limits. persist() writes the whole history only when something changed, and
 * base_for() searches it from newest to oldest.
 */
#include "plans/shared_versions.h"

#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "plans/copy_merge.h"
#include "plans/plan_file.h"

namespace fs = std::filesystem;

namespace tovalo {

namespace {
using json = nlohmann::json;
// Caps how much read() takes from the memory file, which is four times the history's own byte
// budget.
constexpr std::size_t MAX_FILE_BYTES = 4 * SharedVersions::MAX_BYTES;
} // namespace

SharedVersions::SharedVersions(fs::path file, FileOps& ops) : _file(std::move(file)), _ops(ops) {}

void SharedVersions::load()
{
    // Only the first call reads; later calls and a path-less instance return at once.
    if (std::exchange(_loaded, true) || _file.empty())
        return;
    std::string content;
    if (_ops.read(_file, MAX_FILE_BYTES, content) != FileOps::ReadStatus::Ok)
        return;
    // With exceptions off, malformed text yields a discarded value, which is_object() rejects, so
    // a damaged file just leaves the history empty.
    const json document = json::parse(content, nullptr, false);
    if (!document.is_object() || !document.contains("versions") || !document["versions"].is_array())
        return;
    for (const json& entry : document["versions"]) {
        if (!entry.is_object() || !entry.contains("modified_ns") || !entry.contains("plans") ||
            !entry["modified_ns"].is_number_integer())
            continue;
        // The plans are turned back into text so parse_plans() checks them by the same rule as a
        // plan file; the replace handler stops invalid UTF-8 from throwing.
        const std::string plans =
            entry["plans"].dump(-1, ' ', false, json::error_handler_t::replace);
        ParseResult parsed = parse_plans(plans);
        if (parsed.status != ParseStatus::Ok)
            continue;
        const bool written = entry.contains("written") && entry["written"].is_boolean() &&
                             entry["written"].get<bool>();
        remember(parsed.plans, plans.size(), entry["modified_ns"].get<std::int64_t>(),
                 written ? Origin::Written : Origin::Read);
    }
    // Entries just loaded match the file, so the dirtiness that remember() set for them is
    // cleared.
    _dirty = false;
}

void SharedVersions::remember(const PlanList& plans, std::size_t bytes, std::int64_t modified_ns,
                              Origin origin)
{
    // What its entry takes in the memory's file, about.
    bytes += 64;
    // A version counts only if it is not the same as the newest one, so rereading or touching an
    // unchanged file adds nothing.
    if (bytes > MAX_BYTES || (!_versions.empty() && _versions.back().plans == plans))
        return; // too large to keep; or read back, or touched: nothing new
    _versions.push_back({plans, modified_ns, origin, bytes});
    _bytes += bytes;
    // Eviction runs oldest first; since a kept version never exceeds MAX_BYTES, the one just added
    // always survives. Adding a 33rd version pops the first.
    while (_versions.size() > MAX_VERSIONS || _bytes > MAX_BYTES) {
        _bytes -= _versions.front().bytes;
        _versions.pop_front();
    }
    _dirty = true;
}

bool SharedVersions::persist()
{
    // Clearing the flag first means a second call with nothing new returns true without touching
    // the disk.
    if (!std::exchange(_dirty, false) || _file.empty())
        return true;
    std::string content = "{\"versions\": [\n";
    for (std::size_t i = 0; i < _versions.size(); ++i) {
        const Version& v = _versions[i];
        content += "{\"modified_ns\": " + std::to_string(v.modified_ns) +
                   ", \"written\": " + (v.origin == Origin::Written ? "true" : "false") +
                   ", \"plans\": " + serialize_plans(v.plans, "\n") + "}";
        content += i + 1 < _versions.size() ? ",\n" : "\n";
    }
    content += "]}\n";
    // The account's own, for its eyes only: it holds plan texts.
    std::error_code ignored;
    // Permissions are set only when the folder was created just now; an existing folder keeps its
    // mode.
    if (fs::create_directories(_file.parent_path(), ignored))
        fs::permissions(_file.parent_path(), fs::perms::owner_all, ignored);
    // The generator is seeded once, and the random suffix keeps each temporary name apart from the
    // others.
    static std::mt19937_64 random{std::random_device{}()};
    char unique[32];
    std::snprintf(unique, sizeof unique, ".saving-%016llx",
                  static_cast<unsigned long long>(random()));
    fs::path temp = _file;
    temp += unique;
    FileOps::Target like;
    like.exists = true; // the mode below, not the umask's
    like.mode = 0600;
    FileOps::Handle handle{};
    if (!_ops.create(temp, like, handle))
        return false;
    // The write result is kept so that the handle is closed whether or not the write worked.
    const bool written = _ops.write(handle, content);
    // The file is replaced only after the content was fully written and closed; otherwise the
    // leftover temporary file is removed.
    if (!_ops.close(handle) || !written || !_ops.replace(temp, _file)) {
        _ops.remove(temp);
        return false;
    }
    return true;
}

std::optional<PlanList> SharedVersions::base_for(const PlanList& copy,
                                                 std::int64_t copy_modified_ns) const
{
    // For example, a version stamped 2 s after the copy still counts as older, because TICK_NS
    // allows 3 s.
    const auto older = [&](const Version& v) {
        return v.modified_ns <= copy_modified_ns + TICK_NS && v.plans != copy;
    };
    // A copy of this computer's own saves: what they started from.
    for (std::size_t i = _versions.size(); i-- > 0;) {
        // Scans from newest to oldest for a version written here that is identical to the copy.
        if (_versions[i].origin != Origin::Written || _versions[i].plans != copy)
            continue;
        // Walks back to the last version read before that run of saves. If that one is not older,
        // the result is none, with no fallback search.
        while (i-- > 0) {
            if (_versions[i].origin == Origin::Read)
                return older(_versions[i]) ? std::optional(_versions[i].plans) : std::nullopt;
        }
        // When no read version precedes the match, the nearest-version search below is used.
        break;
    }
    const Version* best = nullptr;
    std::size_t best_distance = 0;
    for (const Version& v : _versions) {
        if (!older(v))
            continue;
        const std::size_t d = distance(v.plans, copy);
        // The history runs oldest to newest, so `<=` lets a later candidate win a tie in
        // distance().
        if (!best || d <= best_distance) { // the later of two as near
            best = &v;
            best_distance = d;
        }
    }
    if (!best)
        return std::nullopt;
    return best->plans;
}

} // namespace tovalo
