#include "plans/plan_book.h"

#include <gtest/gtest.h>

#include "plans/plan_file.h"
#include "support/plan_printer.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;
using tovalo::PlanBook;
using tovalo::PlanList;

namespace {

class PlanBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("tovalo-book-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A book over dir/name/plans.json, holding plans, with its file read.
    std::unique_ptr<PlanBook> book(const PlanList& plans, const std::string& name = "a")
    {
        fs::create_directories(dir / name);
        std::ofstream(dir / name / "plans.json", std::ios::binary)
            << tovalo::serialize_plans(plans, "\n");
        auto b = std::make_unique<PlanBook>(std::make_unique<tovalo::PlanStore>(
            dir / name / "plans.json", tovalo::native_file_ops(), "\n"));
        b->load();
        return b;
    }
    PlanList on_disk(const std::string& name = "a") const
    {
        std::ifstream in(dir / name / "plans.json", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return tovalo::parse_plans(s.str()).plans;
    }

    fs::path dir;
};

} // namespace

TEST_F(PlanBookTest, EveryChangeIsSavedAtOnceAndOnlyChangesAreSaved)
{
    const PlanList start{{"a", false}, {"b", true}, {"c", false}};
    struct Case {
        const char* name;
        std::function<bool(PlanBook&)> change; // whether it reports a change
        bool changed;
        PlanList after;
    };
    const Case cases[] = {
        {"add, trimmed",
         [](PlanBook& b) { return b.add("  d \u3000"); },
         true,
         {{"a", false}, {"b", true}, {"c", false}, {"d", false}}},
        {"add blank", [](PlanBook& b) { return b.add(" \t "); }, false, start},
        {"tick",
         [](PlanBook& b) { return b.set_done(2, true); },
         true,
         {{"a", false}, {"b", true}, {"c", true}}},
        {"tick a plan not there", [](PlanBook& b) { return b.set_done(3, true); }, false, start},
        {"delete in the middle",
         [](PlanBook& b) { return b.remove(1); },
         true,
         {{"a", false}, {"c", false}}},
        {"delete a plan not there", [](PlanBook& b) { return b.remove(3); }, false, start},
        {"clear completed",
         [](PlanBook& b) {
             b.clear_completed();
             return true;
         },
         true,
         {{"a", false}, {"c", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = book(start);
        EXPECT_EQ(c.change(*b), c.changed);
        EXPECT_EQ(b->plans(), c.after);
        EXPECT_EQ(on_disk(), c.after);
        EXPECT_FALSE(b->unsaved());
    }
}

TEST_F(PlanBookTest, ClearCompletedKeepsTheOrderOfTheRest)
{
    auto b = book({{"a", true}, {"b", false}, {"c", true}, {"d", false}});
    EXPECT_EQ(b->clear_completed(), 2u);
    EXPECT_EQ(b->plans(), (PlanList{{"b", false}, {"d", false}}));
}

TEST_F(PlanBookTest, AFailedSaveKeepsTheChangeAndSaysSoUntilASaveSucceeds)
{
    auto b = book({{"a", false}});
    // The folder goes away: nothing can be written there.
    fs::remove_all(dir / "a");
    EXPECT_TRUE(b->add("b"));
    EXPECT_TRUE(b->unsaved());
    EXPECT_EQ(b->plans(), (PlanList{{"a", false}, {"b", false}}));
    EXPECT_TRUE(b->set_done(0, true));
    EXPECT_TRUE(b->unsaved());
    // Back again: the next change saves the whole list, the earlier ones included.
    fs::create_directories(dir / "a");
    EXPECT_TRUE(b->set_done(1, true));
    EXPECT_FALSE(b->unsaved());
    EXPECT_EQ(on_disk(), (PlanList{{"a", true}, {"b", true}}));
}

TEST_F(PlanBookTest, EachChangeIsUndoneToTheListAndFileBeforeItAndRedoneToTheListAfter)
{
    // Plans in the middle and at both ends, ticked and not, so that places count.
    const PlanList start{{"a", true}, {"b", false}, {"c", true}, {"d", false}, {"e", true}};
    struct Case {
        const char* name;
        std::function<void(PlanBook&)> change;
        PlanList after;
    };
    const Case cases[] = {
        {"add",
         [](PlanBook& b) { b.add("f"); },
         {{"a", true}, {"b", false}, {"c", true}, {"d", false}, {"e", true}, {"f", false}}},
        {"tick",
         [](PlanBook& b) { b.set_done(1, true); },
         {{"a", true}, {"b", true}, {"c", true}, {"d", false}, {"e", true}}},
        {"untick",
         [](PlanBook& b) { b.set_done(2, false); },
         {{"a", true}, {"b", false}, {"c", false}, {"d", false}, {"e", true}}},
        {"delete in the middle",
         [](PlanBook& b) { b.remove(2); },
         {{"a", true}, {"b", false}, {"d", false}, {"e", true}}},
        {"delete the first",
         [](PlanBook& b) { b.remove(0); },
         {{"b", false}, {"c", true}, {"d", false}, {"e", true}}},
        {"delete the last",
         [](PlanBook& b) { b.remove(4); },
         {{"a", true}, {"b", false}, {"c", true}, {"d", false}}},
        {"clear completed: first, middle and last",
         [](PlanBook& b) { b.clear_completed(); },
         {{"b", false}, {"d", false}}},
        {"edit",
         [](PlanBook& b) { b.edit(3, "D"); },
         {{"a", true}, {"b", false}, {"c", true}, {"D", false}, {"e", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = book(start);
        EXPECT_FALSE(b->can_undo());
        c.change(*b);
        ASSERT_EQ(b->plans(), c.after);
        ASSERT_TRUE(b->undo());
        EXPECT_EQ(b->plans(), start);
        EXPECT_EQ(on_disk(), start);
        EXPECT_FALSE(b->undo()) << "nothing before the first change";
        ASSERT_TRUE(b->redo());
        EXPECT_EQ(b->plans(), c.after);
        EXPECT_EQ(on_disk(), c.after);
        EXPECT_FALSE(b->redo());
        // And back and forth once more: nothing wears out.
        ASSERT_TRUE(b->undo());
        ASSERT_TRUE(b->redo());
        EXPECT_EQ(b->plans(), c.after);
    }
}

TEST_F(PlanBookTest, UndoGoesBackOneChangeAtATimeAndANewChangeDropsWhatWasUndone)
{
    auto b = book({{"a", false}});
    b->add("b");
    b->set_done(0, true);
    b->remove(1);
    b->set_done(0, true); // no change: nothing to undo for it
    ASSERT_TRUE(b->undo());
    EXPECT_EQ(b->plans(), (PlanList{{"a", true}, {"b", false}}));
    ASSERT_TRUE(b->undo());
    EXPECT_EQ(b->plans(), (PlanList{{"a", false}, {"b", false}}));
    ASSERT_TRUE(b->undo());
    EXPECT_EQ(b->plans(), (PlanList{{"a", false}}));
    EXPECT_FALSE(b->can_undo());
    ASSERT_TRUE(b->redo());
    EXPECT_TRUE(b->can_redo());
    b->add("c");
    EXPECT_FALSE(b->can_redo());
    EXPECT_FALSE(b->redo());
    EXPECT_EQ(b->plans(), (PlanList{{"a", false}, {"b", false}, {"c", false}}));
    EXPECT_EQ(on_disk(), b->plans());
}

TEST_F(PlanBookTest, AnUndoAfterAFailedSaveIsSavedOnceTheFileCanBeWritten)
{
    auto b = book({{"a", false}, {"b", true}});
    fs::remove_all(dir / "a");
    EXPECT_EQ(b->clear_completed(), 1u);
    EXPECT_TRUE(b->unsaved());
    ASSERT_TRUE(b->undo());
    EXPECT_TRUE(b->unsaved()) << "the file still cannot be written";
    fs::create_directories(dir / "a");
    ASSERT_TRUE(b->redo());
    EXPECT_FALSE(b->unsaved());
    EXPECT_EQ(on_disk(), (PlanList{{"a", false}}));
    ASSERT_TRUE(b->undo());
    EXPECT_EQ(on_disk(), (PlanList{{"a", false}, {"b", true}}));
}
