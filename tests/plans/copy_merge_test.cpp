/*
 * Tests merge_copy, which redoes on the winning list whatever a conflict copy changed against the
 * version both last shared, and holds_copy, which says whether a list already has all of that.
 * Each case is checked four ways. A first merge reports a change exactly when the result differs
 * from the file. A second merge changes nothing. The result holds the copy. When a base is known,
 * merging the file onto the copy gives a list at distance 0 from the result, so both computers end
 * up with one list.
 */
#include "plans/copy_merge.h"

#include <gtest/gtest.h>

#include "support/plan_printer.h"

using tovalo::PlanList;

TEST(CopyMergeTest, WhatTheCopyChangedAgainstTheSharedVersionIsMadeAgainOnTheFile)
{
    struct Case {
        const char* name;
        // std::nullopt means no shared version is known. The merge then only adds the copy's plans
        // that the file lacks, and removes or unticks nothing.
        std::optional<PlanList> base; // what both sides last shared
        PlanList file;                // the version that won
        PlanList copy;                // the version that lost
        PlanList merged;
    };
    // Example: base [a, b, c], the file deleted b, the copy ticked c, so the result is [a, c✓].
    // Where one side deletes a plan and the other edits its text, the edit survives. A plan the
    // file deleted and the copy only ticked stays deleted. Repeated texts are matched by count:
    // against [x, y, x, y], a copy [x, y✓, y] deleted one x and ticked one y.
    const Case cases[] = {
        {"adds on both sides",
         PlanList{{"a", false}},
         {{"a", false}, {"home", false}},
         {{"a", false}, {"work", false}},
         {{"a", false}, {"home", false}, {"work", false}}},
        {"the same add on both sides is one plan",
         PlanList{{"a", false}},
         {{"a", false}, {"milk", false}},
         {{"a", false}, {"milk", false}},
         {{"a", false}, {"milk", false}}},
        {"a tick against a delete of another plan",
         PlanList{{"a", false}, {"b", false}, {"c", false}},
         {{"a", false}, {"c", false}},
         {{"a", false}, {"b", false}, {"c", true}},
         {{"a", false}, {"c", true}}},
        {"a delete against a tick of another plan",
         PlanList{{"a", false}, {"b", false}, {"c", false}},
         {{"a", false}, {"b", false}, {"c", true}},
         {{"a", false}, {"c", false}},
         {{"a", false}, {"c", true}}},
        {"a delete against an unchanged plan",
         PlanList{{"a", false}, {"b", false}},
         {{"a", false}, {"b", false}, {"x", false}},
         {{"b", false}},
         {{"b", false}, {"x", false}}},
        {"a plan deleted on the file's side stays deleted, ticked in the copy",
         PlanList{{"a", false}, {"b", false}},
         {{"b", false}},
         {{"a", true}, {"b", false}},
         {{"b", false}}},
        {"an edit in the copy against a delete of the same plan keeps the edit",
         PlanList{{"a", false}, {"b", false}},
         {{"b", false}},
         {{"a 2", false}, {"b", false}},
         {{"b", false}, {"a 2", false}}},
        {"a delete in the copy against an edit of the same plan keeps the edit",
         PlanList{{"a", false}, {"b", false}},
         {{"a 2", false}, {"b", false}},
         {{"b", false}},
         {{"a 2", false}, {"b", false}}},
        {"an edit holds where the file kept the plan",
         PlanList{{"a", false}, {"b", true}, {"c", false}},
         {{"a", false}, {"b", true}, {"c", false}, {"d", false}},
         {{"a", false}, {"b 2", true}, {"c", false}},
         {{"a", false}, {"b 2", true}, {"c", false}, {"d", false}}},
        {"repeated texts: one of two deleted, one of two ticked",
         PlanList{{"x", false}, {"y", false}, {"x", false}, {"y", false}},
         {{"x", false}, {"y", false}, {"x", false}, {"y", false}, {"z", false}},
         {{"x", false}, {"y", true}, {"y", false}},
         {{"x", false}, {"y", true}, {"y", false}, {"z", false}}},
        {"an edit of a text that the file has twice now renames one",
         PlanList{{"x", false}},
         {{"x", false}, {"x", false}},
         {{"y", false}},
         {{"y", false}, {"x", false}}},
        {"repeated texts: a second plan of a text added",
         PlanList{{"x", false}},
         {{"x", false}, {"n", false}},
         {{"x", false}, {"x", false}},
         {{"x", false}, {"n", false}, {"x", false}}},
        {"no shared version: the copy's plans the file lacks come, nothing goes",
         std::nullopt,
         {{"a", false}, {"c", true}},
         {{"a", true}, {"b", false}, {"b", false}, {"c", false}},
         {{"a", false}, {"c", true}, {"b", false}, {"b", false}}},
        {"no shared version, the copy all in the file",
         std::nullopt,
         {{"a", false}, {"b", false}},
         {{"b", false}},
         {{"a", false}, {"b", false}}},
    };
    for (const Case& c : cases) {
        PlanList plans = c.file;
        // merge_copy returns whether plans changed. So "the same add on both sides" must return
        // false, because the merged list equals the file.
        EXPECT_EQ(tovalo::merge_copy(plans, c.copy, c.base), c.merged != c.file) << c.name;
        EXPECT_EQ(plans, c.merged) << c.name;
        // The same copy merged twice, or by the other computer onto the merge.
        EXPECT_FALSE(tovalo::merge_copy(plans, c.copy, c.base)) << c.name;
        EXPECT_EQ(plans, c.merged) << c.name;
        EXPECT_TRUE(tovalo::holds_copy(plans, c.copy, c.base)) << c.name;
        // The copy against the file that lost to it gives the same list: both
        // computers that see the merge end with one list.
        if (c.base) {
            PlanList other = c.copy;
            tovalo::merge_copy(other, c.file, c.base);
            // This compares by distance rather than ==, since the reverse merge may order plans
            // differently. In the edit-against-delete case, for example, the result has b before
            // "a 2".
            EXPECT_EQ(tovalo::distance(other, plans), 0u) << c.name;
        }
    }
}

// Against base [a], the list [a] does not hold a copy that ticked a, one that added b, or one that
// deleted a. With no base, an empty copy asks for nothing the list lacks, so it is held.
TEST(CopyMergeTest, AFileThatLacksTheCopysChangesDoesNotHoldIt)
{
    const PlanList base{{"a", false}};
    EXPECT_FALSE(tovalo::holds_copy({{"a", false}}, {{"a", true}}, base));
    EXPECT_FALSE(tovalo::holds_copy({{"a", false}}, {{"a", false}, {"b", false}}, base));
    EXPECT_FALSE(tovalo::holds_copy({{"a", false}}, {}, base));
    EXPECT_TRUE(tovalo::holds_copy({{"a", false}}, {}, std::nullopt));
}
