/*
 * Tests for SharedVersions, which remembers plan lists with their file size, modification time and
 * origin. They check that base_for finds the older version a conflicting copy grew from, and that
 * the memory is bounded in both entries and bytes. The memory is saved with persist and read back
 * with load, and a damaged file only means nothing is known. A memory that cannot be written must
 * not fail a PlanStore's save. The fixture gives each test a fresh temporary folder with a
 * "program" subfolder; memory() is a path under a separate data folder.
 */
#include "plans/shared_versions.h"

#include <gtest/gtest.h>

#include "plans/plan_file.h"
#include "plans/plan_store.h"
#include "support/failing_file_ops.h"
#include "support/plan_printer.h"

#include <chrono>
#include <fstream>
#include <limits>
#include <string>

namespace fs = std::filesystem;
using tovalo::PlanList;
using tovalo::SharedVersions;
using Origin = SharedVersions::Origin;

namespace {

// Times are in nanoseconds, so 100 * S stands for a file stamped at 100 seconds.
constexpr std::int64_t S = 1'000'000'000; // one second in ns

class SharedVersionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The steady clock's tick count makes the folder name fresh for each test.
        dir = fs::temp_directory_path() /
              ("tovalo-versions-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir / "program");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path memory() const { return dir / "data" / "tovalo" / "versions-0123.json"; }

    fs::path dir;
};

// Remembered as a store does: with the size of its file.
void keep(SharedVersions& versions, const PlanList& plans, std::int64_t modified_ns, Origin origin)
{
    // The size passed is the byte length of the plans serialized with "\n" line endings, the same
    // size a store would see for its file.
    versions.remember(plans, tovalo::serialize_plans(plans, "\n").size(), modified_ns, origin);
}

// B is the shared starting point; HOME adds "home", while WORK marks "b" done and adds "work".
const PlanList B{{"a", false}, {"b", false}};
const PlanList HOME{{"a", false}, {"b", false}, {"home", false}};
const PlanList WORK{{"a", false}, {"b", true}, {"work", false}};

} // namespace

TEST_F(SharedVersionsTest, TheBaseOfACopyIsTheVersionItGrewFrom)
{
    // The computer where the copy's version lost to another that arrived.
    SharedVersions home({});
    keep(home, B, 100 * S, Origin::Read);
    // HOME, at 110 s, is also older than the 111 s copy, yet the expected base is the B read at
    // 100 s.
    keep(home, HOME, 110 * S, Origin::Written);
    EXPECT_EQ(home.base_for(WORK, 111 * S), B) << "the nearest older version";
    // The computer that wrote the copy's version, in two saves, then read the winner.
    SharedVersions work({});
    keep(work, B, 100 * S, Origin::Read);
    // Two saves from B, at 105 s and 111 s, then HOME read with its own older stamp of 110 s.
    keep(work, {{"a", false}, {"b", true}}, 105 * S, Origin::Written);
    keep(work, WORK, 111 * S, Origin::Written);
    keep(work, HOME, 110 * S, Origin::Read);
    EXPECT_EQ(work.base_for(WORK, 111 * S), B) << "what its saves started from";
    // Never the copy itself, never a version newer than it.
    SharedVersions late({});
    keep(late, WORK, 100 * S, Origin::Read);
    keep(late, B, 200 * S, Origin::Read);
    // WORK itself is the only entry older than 150 s, and B at 200 s is newer, so there is no
    // base.
    EXPECT_EQ(late.base_for(WORK, 150 * S), std::nullopt);
    // A memory with nothing remembered has no base for anything.
    EXPECT_EQ(SharedVersions({}).base_for(WORK, 150 * S), std::nullopt);
}

TEST_F(SharedVersionsTest, TheMemoryIsBoundedAndComesBackFromItsFileForTheAccountAlone)
{
    {
        SharedVersions versions(memory());
        versions.load();
        // 100 written versions, "plan 0" to "plan 99", stamped 0 s to 99 s.
        for (int i = 0; i < 100; ++i)
            keep(versions, {{"plan " + std::to_string(i), false}}, i * S, Origin::Written);
        // Remembering marks the memory dirty until persist succeeds.
        EXPECT_TRUE(versions.dirty());
        ASSERT_TRUE(versions.persist());
        EXPECT_FALSE(versions.dirty());
    }
    SharedVersions again(memory());
    again.load();
    // The oldest went; the recent ones are there, with their times and origin.
    EXPECT_EQ(again.base_for({{"x", false}}, 99 * S), (PlanList{{"plan 99", false}}));
    EXPECT_EQ(again.base_for({{"plan 5", false}}, 5 * S), std::nullopt);
    // 4 s before the oldest of the last MAX_VERSIONS stamps, no version remains.
    EXPECT_EQ(again.base_for({{"x", false}}, (100 - SharedVersions::MAX_VERSIONS) * S - 4 * S),
              std::nullopt);
    EXPECT_LE(fs::file_size(memory()), SharedVersions::MAX_BYTES);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(memory().parent_path()))
        ++files;
    // persist leaves the memory file alone in its folder.
    EXPECT_EQ(files, 1u) << "no temporary file left";
#ifndef _WIN32
    // On POSIX the memory is readable and writable by its owner only, and its folder is open to
    // its owner only.
    EXPECT_EQ(fs::status(memory()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(memory().parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
#endif
    // A version too large to keep is not remembered, and costs no other.
    keep(again, {{std::string(SharedVersions::MAX_BYTES, 'x'), false}}, 200 * S, Origin::Written);
    // "plan 99" is still the base at 300 s, so the oversized entry neither landed nor pushed
    // anything out.
    EXPECT_EQ(again.base_for({{"x", false}}, 300 * S), (PlanList{{"plan 99", false}}));
}

TEST_F(SharedVersionsTest, ADamagedOrMissingMemoryOnlyMeansNothingIsKnown)
{
    // An empty file, truncated JSON, a top-level array, "versions" that is not an array, and an
    // entry with a non-number time beside a non-object entry.
    for (const char* content : {"", "{", "[1, 2]", "{\"versions\": 3}",
                                "{\"versions\": [{\"modified_ns\": \"x\", \"plans\": []}, 7]}"}) {
        fs::create_directories(memory().parent_path());
        std::ofstream(memory(), std::ios::binary) << content;
        SharedVersions versions(memory());
        versions.load();
        EXPECT_EQ(versions.base_for({{"x", false}}, 100 * S), std::nullopt) << content;
    }
}

TEST_F(SharedVersionsTest, AMemoryThatCannotBeWrittenNeverFailsOrTouchesASave)
{
    tovalo::test::FailingFileOps ops;
    const fs::path file = dir / "program" / "plans.json";
    // Each file operation is made to fail in turn.
    for (const auto call : {tovalo::test::FailingFileOps::Call::Create,
                            tovalo::test::FailingFileOps::Call::Replace}) {
        // The plan file is rewritten each round so the store loads B again.
        std::ofstream(file, std::ios::binary) << tovalo::serialize_plans(B, "\n");
        auto versions = std::make_shared<SharedVersions>(memory(), ops);
        // The store writes through the native file operations, so only the memory's writes fail.
        tovalo::PlanStore store(file, tovalo::native_file_ops(), "\n");
        store.set_versions(versions);
        EXPECT_EQ(store.load(), B);
        ops.fail = call;
        EXPECT_TRUE(store.save(HOME));
        EXPECT_FALSE(versions->persist());
        ops.fail = tovalo::test::FailingFileOps::Call::None;
        // Remembered all the same, and nothing of it in the program folder.
        EXPECT_EQ(versions->base_for(WORK, std::numeric_limits<std::int64_t>::max() / 2), B);
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "program"))
            ++files;
        // Only plans.json is in the program folder, because the memory is written elsewhere.
        EXPECT_EQ(files, 1u);
    }
}
