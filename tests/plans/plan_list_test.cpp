/*
 * Checks the list edits in plan_ops. add and set_text trim their input and refuse a text that
 * trims to nothing; add also allows duplicates. set_done, set_text and remove return false for an
 * index at or past the end and leave the list unchanged. count_unfinished counts the plans whose
 * done is false.
 */
#include "plans/plan_list.h"

#include <gtest/gtest.h>

#include "support/plan_printer.h"

using tovalo::Plan;
using tovalo::PlanList;
namespace ops = tovalo::plan_ops;

TEST(PlanOps, AddTrimsAndRefusesBlankInput)
{
    PlanList plans;
    // Spaces, a tab and an ideographic space trim to nothing, so the add is refused and nothing is
    // appended.
    EXPECT_FALSE(ops::add(plans, " \t\u3000 "));
    EXPECT_TRUE(plans.empty());
    EXPECT_TRUE(ops::add(plans, "  买 牛奶\u3000"));
    // The same text as the trimmed one before is added again: duplicates are kept.
    EXPECT_TRUE(ops::add(plans, "买 牛奶"));
    EXPECT_EQ(plans, (PlanList{{"买 牛奶", false}, {"买 牛奶", false}}));
}

TEST(PlanOps, SetDoneCopiesTheValueAndRemoveShiftsLaterPlans)
{
    PlanList plans{{"a", false}, {"b", true}, {"c", false}};
    EXPECT_TRUE(ops::set_done(plans, 1, false));
    EXPECT_TRUE(ops::set_done(plans, 2, true));
    // Index 3 equals the list's size, so it names no plan and the call returns false.
    EXPECT_FALSE(ops::set_done(plans, 3, true));
    EXPECT_EQ(plans, (PlanList{{"a", false}, {"b", false}, {"c", true}}));
    EXPECT_TRUE(ops::remove(plans, 0));
    // After the removal two plans remain, so index 2 is past the end.
    EXPECT_FALSE(ops::remove(plans, 2));
    EXPECT_EQ(plans, (PlanList{{"b", false}, {"c", true}}));
    EXPECT_EQ(ops::count_unfinished(plans), 1u);
}

TEST(PlanOps, CountsOnlyTheUnfinishedPlans)
{
    struct Case {
        PlanList plans;
        std::size_t unfinished;
    };
    const Case cases[] = {
        {{}, 0},
        {{{"a", true}, {"b", true}}, 0},
        {{{"a", false}, {"b", false}, {"c", false}}, 3},
        {{{"a", true}, {"b", false}, {"c", true}, {"d", true}}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ops::count_unfinished(c.plans), c.unfinished);
}

TEST(PlanOps, SetTextTrimsAndRefusesBlankInputOrAMissingPlan)
{
    PlanList plans{{"a", true}, {"b", false}};
    // Leading and trailing ideographic space, space and newline are trimmed, and the plan keeps
    // its done value.
    EXPECT_TRUE(ops::set_text(plans, 0, "\u3000 新的 a \n"));
    EXPECT_FALSE(ops::set_text(plans, 1, " \t"));
    EXPECT_FALSE(ops::set_text(plans, 2, "c"));
    EXPECT_EQ(plans, (PlanList{{"新的 a", true}, {"b", false}}));
}
