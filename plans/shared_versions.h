#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>

#include "plans/file_ops.h"
#include "plans/plan.h"

namespace tovalo {

// The recent versions of one plan file that this computer read or wrote, with
// each version's modification time, so that a sync client's copy of a version
// that lost can be merged against the version both sides last shared. Kept in
// the account's own data folder (never in the program folder, which a sync
// client carries), readable by the account alone, bounded in count and size.
//
// Remembering costs no file access: the memory is written by persist(), which
// its owner runs when the file thread has nothing else to do. A memory that
// cannot be read or written only means that no shared version is known.
// One thread at a time, as the store it belongs to.
class SharedVersions {
public:
    enum class Origin { Read, Written };

    // An empty file: kept in memory only.
    explicit SharedVersions(std::filesystem::path file, FileOps& ops = native_file_ops());

    // Reads the memory file; once, before the first remember().
    void load();
    // A version, whose file takes bytes, as last modified at modified_ns.
    void remember(const PlanList& plans, std::size_t bytes, std::int64_t modified_ns,
                  Origin origin);
    // Something was remembered since the last persist().
    bool dirty() const { return _dirty; }
    // Writes the memory aside and renames it over the file; false when that failed.
    bool persist();

    // The version a copy (last modified at copy_modified_ns) most likely grew
    // from: a version of this computer's, older than the copy (within a time
    // stamp's tick), and not the copy itself, since a copy is the version that
    // lost: none that the current one grew from. For a copy of a version
    // written here, the version read before this computer's run of saves that
    // led to it; otherwise the nearest such version, by how many changes lie
    // between. None when nothing older is known.
    std::optional<PlanList> base_for(const PlanList& copy, std::int64_t copy_modified_ns) const;

    static constexpr std::size_t MAX_VERSIONS = 32;
    // What the versions take on disk, at most; a larger version is not remembered.
    static constexpr std::size_t MAX_BYTES = 1u << 20;
    // How far a modification time may lie after the copy's and still count as older.
    static constexpr std::int64_t TICK_NS = 3'000'000'000;

private:
    struct Version {
        PlanList plans;
        std::int64_t modified_ns = 0;
        Origin origin = Origin::Read;
        std::size_t bytes = 0;
    };
    std::filesystem::path _file;
    FileOps& _ops;
    std::deque<Version> _versions;
    std::size_t _bytes = 0;
    bool _loaded = false;
    bool _dirty = false;
};

} // namespace tovalo
