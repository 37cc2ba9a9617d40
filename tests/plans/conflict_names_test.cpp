/*
 * Checks ConflictNames::is_copy, which decides from two names alone whether the first is a sync
 * client's conflict copy of the file named second. Each accepted pattern in the table sits beside
 * near misses that differ in one detail. The second test shows the patterns follow the plan file's
 * own stem and extension, not a fixed plans.json.
 */
#include "plans/conflict_names.h"

#include <gtest/gtest.h>

using tovalo::ConflictNames;

TEST(ConflictNamesTest, EachClientsCopyOfThePlanFileIsKnownAndNothingElse)
{
    // A file name and whether it must count as a copy.
    struct Case {
        const char* name;
        bool copy;
    };
    // Rejected names include a lowercase device part and a device part one character short. Also
    // rejected are a seven-digit date, the conflict part placed after the extension, a missing
    // time, and an empty or parenthesized owner. The list also covers a changed case of the stem,
    // a trailing extension, and the program's own lock, unreadable, skipped and saving files.
    const Case cases[] = {
        // Syncthing: the first 7 characters of the device ID.
        {"plans.sync-conflict-20261217-131500-ABCDEF7.json", true},
        {"plans.sync-conflict-20261217-131500-abcdef7.json", false},
        {"plans.sync-conflict-20261217-131500-ABCDEF.json", false},
        {"plans.sync-conflict-2026121-131500-ABCDEF7.json", false},
        {"plans.json.sync-conflict-20261217-131500-ABCDEF7.lock", false},
        {"plans.json.sync-conflict-20261217-131500-ABCDEF7", false},
        // Nextcloud, ownCloud.
        {"plans (conflicted copy 2026-12-17 131500).json", true},
        {"plans (conflicted copy 2026-12-17).json", false},
        {"plans_conflict-20261217-131500.json", true},
        {"plans_conflict-20261217-1315.json", false},
        // Dropbox, in English: any name, also Chinese, spaces and apostrophes.
        {"plans (Anna's conflicted copy 2026-12-17).json", true},
        {"plans (小明's conflicted copy 2026-12-17).json", true},
        {"plans (O'Neil Laptop's conflicted copy 2026-12-17).json", true},
        {"plans ('s conflicted copy 2026-12-17).json", false},
        {"plans (Anna (2)'s conflicted copy 2026-12-17).json", false},
        {"plans (Anna の競合コピー 2026-12-17).json", false},
        // Seafile.
        {"plans (SFConflict name@example.com 2026-12-17-13-15-00).json", true},
        {"plans (SFConflict 2026-12-17-13-15-00).json", false},
        // The program's own files and the user's.
        {"plans.json", false},
        {"plans.json.lock", false},
        {"plans.json.unreadable-20261217-131500", false},
        {"plans.json.skipped-20261217-131500", false},
        {"plans.json.saving-0123456789abcdef", false},
        {"plans-old.json", false},
        {"plans-LAPTOP.json", false},
        {"other.sync-conflict-20261217-131500-ABCDEF7.json", false},
        {"plans.sync-conflict-20261217-131500-ABCDEF7.json.bak", false},
        {"Plans.sync-conflict-20261217-131500-ABCDEF7.json", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConflictNames::is_copy(c.name, "plans.json"), c.copy) << c.name;
}

TEST(ConflictNamesTest, TheNamesFollowTheFilesOwnNameAndExtension)
{
    EXPECT_TRUE(
        ConflictNames::is_copy("计划 (conflicted copy 2026-12-17 131500).json", "计划.json"));
    EXPECT_TRUE(
        ConflictNames::is_copy("todo.sync-conflict-20261217-131500-ABCDEF7.txt", "todo.txt"));
    // Same stem, but .json against the plan file's .txt, so it is not a copy.
    EXPECT_FALSE(
        ConflictNames::is_copy("todo.sync-conflict-20261217-131500-ABCDEF7.json", "todo.txt"));
}
