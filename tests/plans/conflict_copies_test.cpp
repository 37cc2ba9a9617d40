/*
 * Tests that ConflictCopies::find picks out only the conflict copies that sync clients leave
 * beside the plan file, and that remove_if_held deletes a copy only when the current list holds
 * the copy as it was read. Each test runs in a fresh temporary folder. The folder's name mixes
 * Chinese, a space, parentheses and an apostrophe, and the folder starts with a plans.json holding
 * one plan, "a". found() passes no shared versions to find and returns the sorted file names of
 * the copies it reports.
 */
#include "plans/conflict_copies.h"

#include <gtest/gtest.h>

#include "plans/plan_file.h"
#include "plans/shared_versions.h"
#include "support/plan_printer.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using tovalo::ConflictCopies;
using tovalo::PlanList;

namespace {

// Builds the path from the bytes as UTF-8 through std::u8string. A plain std::string would be read
// in the narrow locale encoding, which on Windows need not be UTF-8.
fs::path u8(const std::string& name)
{
    return fs::path(std::u8string(name.begin(), name.end()));
}

class ConflictCopiesTest : public ::testing::Test {
protected:
    // The steady-clock count keeps each test's folder apart from other runs. The plan file is
    // written first so that find has a file to look beside.
    void SetUp() override
    {
        // The program folder as people name theirs: Chinese, a space, parentheses, an apostrophe.
        dir = fs::temp_directory_path() /
              u8("tovalo-copies-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                 " 计划 (Anna's)");
        fs::create_directories(dir);
        write("plans.json", {{"a", false}});
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& name, const PlanList& plans) const
    {
        // Binary mode stops newline translation, so the file holds exactly the "\n"-separated text
        // from serialize_plans.
        std::ofstream(dir / u8(name), std::ios::binary) << tovalo::serialize_plans(plans, "\n");
    }
    std::vector<std::string> found() const
    {
        std::vector<std::string> names;
        // With nullptr for the versions, no shared version is known, so the copies come without a
        // base.
        for (const auto& copy :
             ConflictCopies::find(dir / "plans.json", tovalo::native_file_ops(), nullptr)) {
            const std::u8string name = copy.path.filename().u8string();
            names.emplace_back(name.begin(), name.end());
        }
        // Sorting makes the result independent of directory iteration order, which the filesystem
        // does not fix.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

const char* const SYNCTHING = "plans.sync-conflict-20261217-131500-ABCDEF7.json";
const char* const DROPBOX = "plans (小明's conflicted copy 2026-12-17).json";

} // namespace

// Only two of the entries qualify. "plans-old.json" has no conflict name. The directory and the
// symlink (made only off Windows) are not regular files. The last file stops mid-JSON, so it
// cannot be read as plans.
TEST_F(ConflictCopiesTest, OnlyReadableRegularFilesUnderACopysNameAreFound)
{
    write(SYNCTHING, {{"b", false}});
    write(DROPBOX, {{"c", false}});
    write("plans-old.json", {{"d", false}});
    fs::create_directories(dir / "plans (conflicted copy 2026-12-17 131500).json");
    std::ofstream(dir / "plans_conflict-20261217-131500.json", std::ios::binary) << "[{\"te";
#ifndef _WIN32
    fs::create_symlink(dir / "plans.json",
                       dir / "plans (SFConflict a@example.com 2026-12-17-13-15-00).json");
#endif
    EXPECT_EQ(found(), (std::vector<std::string>{DROPBOX, SYNCTHING}));
}

// The copy holds a and b, and the remembered read version [a] becomes its base. A list of only [a]
// lacks b, so the copy is kept. After the copy is rewritten, the list [a, b] matches the first
// read but not the current content, so the copy is still kept. Once the copy is found again, [a,
// b, c] holds it, it is deleted, and plans.json is untouched.
TEST_F(ConflictCopiesTest, ACopyGoesOnlyOnceTheFileHoldsItAndOnlyAsItWasRead)
{
    write(SYNCTHING, {{"a", false}, {"b", false}});
    tovalo::SharedVersions versions({});
    versions.remember({{"a", false}}, 40, 0, tovalo::SharedVersions::Origin::Read);
    auto copies = ConflictCopies::find(dir / "plans.json", tovalo::native_file_ops(), &versions);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].base, (PlanList{{"a", false}}));
    auto& ops = tovalo::native_file_ops();
    EXPECT_FALSE(ConflictCopies::remove_if_held(copies[0], {{"a", false}}, ops));
    EXPECT_TRUE(fs::exists(dir / SYNCTHING));
    // Written again since it was read: what it holds now was not merged.
    write(SYNCTHING, {{"a", false}, {"b", false}, {"c", false}});
    // Moving the time 5 seconds on makes the rewrite show even where timestamp granularity would
    // give both writes the same time.
    fs::last_write_time(dir / SYNCTHING,
                        fs::last_write_time(dir / SYNCTHING) + std::chrono::seconds(5));
    EXPECT_FALSE(ConflictCopies::remove_if_held(copies[0], {{"a", false}, {"b", false}}, ops));
    EXPECT_TRUE(fs::exists(dir / SYNCTHING));
    copies = ConflictCopies::find(dir / "plans.json", ops, &versions);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(
        ConflictCopies::remove_if_held(copies[0], {{"a", false}, {"b", false}, {"c", false}}, ops));
    EXPECT_FALSE(fs::exists(dir / SYNCTHING));
    EXPECT_TRUE(fs::exists(dir / "plans.json"));
}

// The item 42 gives no plan, so the copy's plans are just b. The list already holds b, yet the
// copy stays on disk, since deleting it would lose the item that gave no plan.
TEST_F(ConflictCopiesTest, ACopyWithItemsThatGiveNoPlanIsMergedButKept)
{
    std::ofstream(dir / DROPBOX, std::ios::binary) << R"([{"text": "b"}, 42])";
    const auto copies =
        ConflictCopies::find(dir / "plans.json", tovalo::native_file_ops(), nullptr);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].plans, (PlanList{{"b", false}}));
    EXPECT_FALSE(ConflictCopies::remove_if_held(copies[0], {{"a", false}, {"b", false}},
                                                tovalo::native_file_ops()));
    EXPECT_TRUE(fs::exists(dir / DROPBOX));
}
