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
