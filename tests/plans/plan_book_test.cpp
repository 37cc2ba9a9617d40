/*
 * Tests PlanBook, which keeps the list the user sees and saves each change through a PlanStore to
 * plans.json. It keeps undo and redo history and reconciles its list with versions other writers
 * saved, with merged conflict copies and with a rescue file. The fixture gives each book its own
 * subfolder of a fresh temporary folder and a shared FailingFileOps. Setting that object's fail or
 * read_inaccessible makes file creation, replacement or reads fail until they are cleared. on_disk
 * reads the file without the store. Saves happen either inside the book's change calls or, as the
 * program's file thread makes them, through save_ticket, the store's sync and take_result.
 */
#include "plans/plan_book.h"

#include <gtest/gtest.h>

#include "plans/plan_file.h"
#include "support/failing_file_ops.h"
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
    // The steady-clock count keeps folders from different runs apart.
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
        // Each name gets its own folder, so cases in one test never see each other's files.
        fs::create_directories(dir / name);
        std::ofstream(dir / name / "plans.json", std::ios::binary)
            << tovalo::serialize_plans(plans, "\n");
        // The store uses the fixture's ops object, so later changes to ops.fail or
        // ops.read_inaccessible affect this book's saves.
        auto b = std::make_unique<PlanBook>(
            std::make_unique<tovalo::PlanStore>(dir / name / "plans.json", ops, "\n"));
        // The book starts from what load read from disk.
        b->load();
        return b;
    }
    // Another program writes the file in place, as an editor saves.
    void write_theirs(const PlanList& plans, const std::string& name = "a") const
    {
        std::ofstream(dir / name / "plans.json", std::ios::binary)
            << tovalo::serialize_plans(plans, "\n");
    }
    std::vector<std::string> entries(const std::string& name = "a") const
    {
        std::vector<std::string> names;
        // Lists the folder so a test can check that no side file was left, or that exactly one was
        // set aside.
        for (const auto& e : fs::directory_iterator(dir / name))
            names.push_back(e.path().filename().string());
        return names;
    }
    PlanList on_disk(const std::string& name = "a") const
    {
        std::ifstream in(dir / name / "plans.json", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return tovalo::parse_plans(s.str()).plans;
    }

    // Every store here refers to this one object. Books are locals of the test bodies, so they are
    // gone before it.
    tovalo::test::FailingFileOps ops;
    fs::path dir;
};

} // namespace

// Each case starts from a fresh copy of start and checks the return value, the shown list, the
// file and unsaved. Add trims ASCII whitespace and the ideographic space U+3000. A blank add, and
// index 3 (one past the three plans), change nothing and return false.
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
             // clear_completed returns a count rather than a bool, so the lambda supplies the true
             // the table expects. Here only b is done.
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

// a and c are done, so 2 plans go, and b and d keep their order.
TEST_F(PlanBookTest, ClearCompletedKeepsTheOrderOfTheRest)
{
    auto b = book({{"a", true}, {"b", false}, {"c", true}, {"d", false}});
    EXPECT_EQ(b->clear_completed(), 2u);
    EXPECT_EQ(b->plans(), (PlanList{{"b", false}, {"d", false}}));
}

// With creation failing, the save fails but the change is kept in the list and unsaved stays true.
// The first change after creation works again writes the whole list, so the file gets a ticked and
// b added and ticked in one save.
TEST_F(PlanBookTest, AFailedSaveKeepsTheChangeAndSaysSoUntilASaveSucceeds)
{
    auto b = book({{"a", false}});
    // No new file can be made in the folder (a full disk, a read-only moment).
    ops.fail = tovalo::test::FailingFileOps::Call::Create;
    EXPECT_TRUE(b->add("b"));
    EXPECT_TRUE(b->unsaved());
    EXPECT_EQ(b->plans(), (PlanList{{"a", false}, {"b", false}}));
    EXPECT_TRUE(b->set_done(0, true));
    EXPECT_TRUE(b->unsaved());
    // Back again: the next change saves the whole list, the earlier ones included.
    ops.fail = tovalo::test::FailingFileOps::Call::None;
    EXPECT_TRUE(b->set_done(1, true));
    EXPECT_FALSE(b->unsaved());
    EXPECT_EQ(on_disk(), (PlanList{{"a", true}, {"b", true}}));
}

// Every change must undo to start in both the list and the file, and redo to after in both. At
// each end nothing more is left to undo or redo. Deleting or clearing first, middle and last plans
// checks that undo puts plans back at their old places. Clearing removes a, c and e as one step.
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

// Trace: [a], then add b gives [a, b], tick a gives [a✓, b], remove 1 gives [a✓]. The repeated
// tick changes nothing and records no step, so the undos give [a✓, b], then [a, b], then [a]. One
// redo gives [a, b], and the new add then drops the undone tick.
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

// Neither the clear nor its undo can be saved while creation fails. Once files can be written,
// redo saves [a], and undoing again saves [a, b✓].
TEST_F(PlanBookTest, AnUndoAfterAFailedSaveIsSavedOnceTheFileCanBeWritten)
{
    auto b = book({{"a", false}, {"b", true}});
    ops.fail = tovalo::test::FailingFileOps::Call::Create;
    EXPECT_EQ(b->clear_completed(), 1u);
    EXPECT_TRUE(b->unsaved());
    ASSERT_TRUE(b->undo());
    EXPECT_TRUE(b->unsaved()) << "the file still cannot be written";
    ops.fail = tovalo::test::FailingFileOps::Call::None;
    ASSERT_TRUE(b->redo());
    EXPECT_FALSE(b->unsaved());
    EXPECT_EQ(on_disk(), (PlanList{{"a", false}}));
    ASSERT_TRUE(b->undo());
    EXPECT_EQ(on_disk(), (PlanList{{"a", false}, {"b", true}}));
}

// Each case loads start and may first save a change of its own. Another writer then overwrites the
// file, and the book makes one change. That change must apply by content onto their version, not
// by place in the book's stale list. Start repeats "a" and has a done "b", so places alone would
// pick wrong plans. dropped counts changes whose plan their version no longer has, such as a tick
// or edit of the removed c. An untick of a plan they already unticked, or a clear that now takes
// their newly ticked a, counts as no loss.
TEST_F(PlanBookTest, EveryChangeIsMadeByContentOnTheVersionAnotherWriterSaved)
{
    // Texts repeat, one plan is done: places alone would pick the wrong plan.
    const PlanList start{{"a", false}, {"b", true}, {"c", false}, {"a", false}};
    struct Case {
        const char* name;
        std::function<void(PlanBook&)> before; // ours, saved before they write
        PlanList theirs;
        std::function<void(PlanBook&)> change;
        PlanList after;
        std::size_t dropped;
    };
    // For cases with no earlier change of the book's own.
    const auto none = [](PlanBook&) {};
    const Case cases[] = {
        {"add; they added",
         none,
         {{"a", false}, {"b", true}, {"c", false}, {"a", false}, {"x", false}},
         [](PlanBook& b) { b.add("y"); },
         {{"a", false}, {"b", true}, {"c", false}, {"a", false}, {"x", false}, {"y", false}},
         0},
        {"tick; they removed another plan",
         none,
         {{"a", false}, {"c", false}, {"a", false}},
         [](PlanBook& b) { b.set_done(2, true); },
         {{"a", false}, {"c", true}, {"a", false}},
         0},
        {"untick; they reordered",
         none,
         {{"c", false}, {"a", false}, {"a", false}, {"b", true}},
         [](PlanBook& b) { b.set_done(1, false); },
         {{"c", false}, {"a", false}, {"a", false}, {"b", false}},
         0},
        {"delete one of two equal plans; they added one before",
         none,
         {{"z", false}, {"a", false}, {"b", true}, {"c", false}, {"a", false}},
         [](PlanBook& b) { b.remove(3); },
         {{"z", false}, {"a", false}, {"b", true}, {"c", false}},
         0},
        {"delete; they unticked it",
         none,
         {{"a", false}, {"b", false}, {"c", false}, {"a", false}},
         [](PlanBook& b) { b.remove(1); },
         {{"a", false}, {"c", false}, {"a", false}},
         0},
        {"edit; they ticked it",
         none,
         {{"a", false}, {"b", true}, {"c", true}, {"a", false}},
         [](PlanBook& b) { b.edit(2, "c2"); },
         {{"a", false}, {"b", true}, {"c2", true}, {"a", false}},
         0},
        {"tick; they removed that plan",
         none,
         {{"a", false}, {"b", true}, {"a", false}},
         [](PlanBook& b) { b.set_done(2, true); },
         {{"a", false}, {"b", true}, {"a", false}},
         1},
        {"edit; they removed that plan",
         none,
         {{"a", false}, {"b", true}, {"a", false}},
         [](PlanBook& b) { b.edit(2, "c2"); },
         {{"a", false}, {"b", true}, {"a", false}},
         1},
        {"untick; they unticked it too",
         none,
         {{"a", false}, {"b", false}, {"c", false}, {"a", false}},
         [](PlanBook& b) { b.set_done(1, false); },
         {{"a", false}, {"b", false}, {"c", false}, {"a", false}},
         0},
        {"clear completed takes what is done now; they ticked a plan",
         none,
         {{"a", true}, {"b", true}, {"c", false}, {"a", false}},
         [](PlanBook& b) { b.clear_completed(); },
         {{"c", false}, {"a", false}},
         0},
        {"undo a delete; they added",
         [](PlanBook& b) { b.remove(2); },
         {{"a", false}, {"b", true}, {"a", false}, {"x", false}},
         [](PlanBook& b) { b.undo(); },
         {{"a", false}, {"b", true}, {"c", false}, {"a", false}, {"x", false}},
         0},
        {"redo a delete; they reordered",
         [](PlanBook& b) {
             // Delete and undo leave a redo step. Redone onto their reordered list, it removes one
             // "a" and keeps the other.
             b.remove(0);
             b.undo();
         },
         {{"b", true}, {"c", false}, {"a", false}, {"a", false}},
         [](PlanBook& b) { b.redo(); },
         {{"b", true}, {"c", false}, {"a", false}},
         0},
        {"undo an add; they ticked it",
         [](PlanBook& b) { b.add("y"); },
         {{"a", false}, {"b", true}, {"c", false}, {"a", false}, {"y", true}},
         [](PlanBook& b) { b.undo(); },
         {{"a", false}, {"b", true}, {"c", false}, {"a", false}},
         0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::to_string(n++);
        auto b = book(start, name);
        c.before(*b);
        // Written after the book's own save, so the book's idea of the file is stale when the
        // change comes.
        write_theirs(c.theirs, name);
        c.change(*b);
        EXPECT_EQ(b->plans(), c.after);
        EXPECT_EQ(on_disk(name), c.after);
        EXPECT_FALSE(b->unsaved());
        EXPECT_FALSE(b->dirty());
        EXPECT_EQ(b->take_dropped(), c.dropped);
        // Its steps knew places in a list that is gone.
        EXPECT_FALSE(b->can_undo());
        // Nothing is set aside even though the file changed under the book.
        EXPECT_EQ(entries(name), std::vector<std::string>{"plans.json"}) << "nothing set aside";
    }
}

// With the file unchanged, an empty ticket and a fresh check yield no change. Their version, once
// found as Changed, is taken without making the book dirty, and a second check sees nothing new.
// When the rewritten file equals the book's own list, taking it reports no change and keeps the
// undo history.
TEST_F(PlanBookTest, AnotherWritersVersionIsTakenWithoutAChangeHere)
{
    auto b = book({{"a", false}});
    EXPECT_FALSE(b->take_result({}, b->store()->check()));
    write_theirs({{"a", true}, {"x", false}});
    const auto found = b->store()->check();
    ASSERT_EQ(found.outcome, tovalo::PlanStore::SyncOutcome::Changed);
    EXPECT_TRUE(b->take_outside_version(found.plans));
    EXPECT_EQ(b->plans(), (PlanList{{"a", true}, {"x", false}}));
    EXPECT_FALSE(b->dirty()) << "nothing to write back";
    // Read once: the same version again is no change.
    EXPECT_EQ(b->store()->check().outcome, tovalo::PlanStore::SyncOutcome::Unchanged);
    // A version of the same list, as from a touch, keeps the history.
    b->add("y");
    write_theirs({{"a", true}, {"x", false}, {"y", false}});
    EXPECT_FALSE(b->take_outside_version(b->store()->check().plans));
    EXPECT_TRUE(b->can_undo());
}

// The pause hook stands in for the store's waits and runs settle at the first pause only. A file
// deleted or half written before the change may come back whole, and then y lands on their list.
// If the file stays gone, the book's list is written again. If it stays damaged, it is set aside
// as a second entry in the folder before ours is written. Every case stays under SETTLE_TRIES
// pauses.
TEST_F(PlanBookTest, AFileMissingOrHalfWrittenForAMomentIsWaitedFor)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> meanwhile; // before the change here
        std::function<void(const fs::path&)> settle;    // at the store's first pause
        PlanList after;
        bool set_aside;
    };
    const auto theirs = [](const fs::path& f) {
        std::ofstream(f, std::ios::binary)
            << tovalo::serialize_plans({{"a", false}, {"x", false}}, "\n");
    };
    const auto half = [](const fs::path& f) {
        // Cut off inside an object, so the text cannot parse as plans.
        std::ofstream(f, std::ios::binary) << "[\n  {\n    \"text\": \"a\",";
    };
    const Case cases[] = {
        {"deleted, then written again",
         [](const fs::path& f) { fs::remove(f); },
         theirs,
         {{"a", false}, {"x", false}, {"y", false}},
         false},
        {"half written, then whole",
         half,
         theirs,
         {{"a", false}, {"x", false}, {"y", false}},
         false},
        {"deleted for good: ours is written again",
         [](const fs::path& f) { fs::remove(f); },
         [](const fs::path&) {},
         {{"a", false}, {"y", false}},
         false},
        {"damaged for good: set aside, ours written",
         half,
         [](const fs::path&) {},
         {{"a", false}, {"y", false}},
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::to_string(n++);
        auto b = book({{"a", false}}, name);
        const fs::path file = dir / name / "plans.json";
        int pauses = 0;
        // The hook replaces real waiting, so the test does not sleep. It only counts the calls.
        b->store()->set_pause([&](std::chrono::milliseconds) {
            if (pauses++ == 0)
                c.settle(file);
        });
        c.meanwhile(file);
        b->add("y");
        EXPECT_EQ(b->plans(), c.after);
        EXPECT_EQ(on_disk(name), c.after);
        EXPECT_LT(pauses, tovalo::PlanStore::SETTLE_TRIES);
        EXPECT_EQ(entries(name).size(), c.set_aside ? 2u : 1u);
    }
}

// With creation failing, the add stays unsaved and rescue writes the list to the rescue file. Once
// a save succeeds, the rescue file is deleted, so it can no longer bring old plans back at a later
// start.
TEST_F(PlanBookTest, ARescueMadeWhileTheProgramGoesOnIsRemovedOnceTheFileIsSaved)
{
    // A session's end that another program cancels: the plans were rescued,
    // and the program runs on.
    auto b = book({{"a", false}});
    const fs::path rescue = dir / "data" / "rescue.json";
    b->store()->set_rescue_file(rescue);
    ops.fail = tovalo::test::FailingFileOps::Call::Create;
    EXPECT_TRUE(b->add("b"));
    ASSERT_TRUE(b->unsaved());
    ASSERT_TRUE(b->rescue());
    ASSERT_TRUE(fs::exists(rescue));
    // Its plans reach the file: the next start must not bring back old ones.
    ops.fail = tovalo::test::FailingFileOps::Call::None;
    EXPECT_TRUE(b->set_done(1, true));
    EXPECT_FALSE(b->unsaved());
    EXPECT_EQ(on_disk(), (PlanList{{"a", false}, {"b", true}}));
    EXPECT_FALSE(fs::exists(rescue));
}

TEST_F(PlanBookTest, AMergedCopyIsSavedEndsTheHistoryAndHoldsOnAnotherWritersVersion)
{
    // The book adds "mine" before the merge, so the undo history is not empty.
    auto b = book({{"a", false}, {"b", false}});
    ASSERT_TRUE(b->add("mine"));
    ASSERT_TRUE(b->can_undo());
    // The copy ticked a and added its own, against the list both had.
    const PlanList base{{"a", false}, {"b", false}};
    // The copy's tick of a and its plan "theirs" are redone on [a, b, mine]. The result is saved
    // at once and clears the undo history. The same copy merged again changes nothing and leaves
    // nothing to save.
    EXPECT_TRUE(b->merge_copy({{"a", true}, {"b", false}, {"theirs", false}}, base));
    EXPECT_FALSE(b->can_undo()) << "undo steps knew places in a list that changed";
    EXPECT_EQ(on_disk(), (PlanList{{"a", true}, {"b", false}, {"mine", false}, {"theirs", false}}));
    EXPECT_FALSE(b->merge_copy({{"a", true}, {"b", false}, {"theirs", false}}, base));
    EXPECT_FALSE(b->dirty()) << "nothing new: nothing to save";

    // Merged while another writer's version waits, which removed a and b: the
    // copy's edit of b holds, its tick of the deleted a does not, and nothing
    // counts as the user's change dropped.
    b->save_elsewhere();
    write_theirs({{"mine", false}, {"theirs", false}});
    // The copy edited b against a base that had a, b and theirs, while the waiting version removed
    // a and b. So "b 2" is appended, the tick of a goes, and take_dropped reports 0.
    EXPECT_TRUE(b->merge_copy({{"a", true}, {"b 2", false}, {"theirs", false}},
                              PlanList{{"a", false}, {"b", false}, {"theirs", false}}));
    PlanBook::SaveTicket ticket = b->save_ticket();
    // take_result returns true while the book wants another save, so each round uses a fresh
    // ticket until it is satisfied.
    while (b->take_result(ticket, b->store()->sync(ticket.plans)))
        ticket = b->save_ticket();
    EXPECT_EQ(on_disk(), (PlanList{{"mine", false}, {"theirs", false}, {"b 2", false}}));
    EXPECT_EQ(b->take_dropped(), 0u);
}

namespace {

// Saves as the program's file thread makes them, one after another while the
// book asks for another: the tries that a failed save's schedule brings.
void try_saving(PlanBook& b)
{
    // At most four rounds, stopping early once take_result asks for no further save.
    for (int round = 0; round < 4; ++round) {
        const PlanBook::SaveTicket ticket = b.save_ticket();
        if (!b.take_result(ticket, b.store()->sync(ticket.plans)))
            return;
    }
}

} // namespace

// The file holds alpha, beta and gamma, and the rescue adds "rescued" and a done beta. While reads
// fail, the book shows the rescue, takes "typed", and saves nothing to disk. When the file can be
// read but replacing it fails, the book reads the freed content and merges it, and it finally
// saves once replacing works. The rescued and typed plans appear once, whether the freed file
// already had "rescued", was changed by another writer or was empty. Then the rescue file is
// deleted.
TEST_F(PlanBookTest, ARescueTakenBackBeforeTheFileCanBeReadAddsNothingTheFileHas)
{
    // The rescue holds the list as the user last saw it, a plan the file lacks
    // at the end. The start finds the file held; the file turns out to hold
    // this when it is free; the first save there fails as well.
    const PlanList rescue{{"alpha", false}, {"beta", true}, {"gamma", false}, {"rescued", false}};
    struct Case {
        const char* name;
        PlanList freed; // the file once it can be read
        PlanList after;
    };
    const Case cases[] = {
        {"as it was",
         {{"alpha", false}, {"beta", false}, {"gamma", false}},
         {{"alpha", false},
          {"beta", true},
          {"gamma", false},
          {"rescued", false},
          {"typed", false}}},
        {"with the rescued plan already (an earlier save reached it)",
         rescue,
         {{"alpha", false},
          {"beta", true},
          {"gamma", false},
          {"rescued", false},
          {"typed", false}}},
        {"changed by another writer",
         {{"alpha", false}, {"theirs", false}, {"gamma", true}},
         {{"alpha", false},
          {"theirs", false},
          {"gamma", false},
          {"beta", true},
          {"rescued", false},
          {"typed", false}}},
        {"empty",
         {},
         {{"alpha", false},
          {"beta", true},
          {"gamma", false},
          {"rescued", false},
          {"typed", false}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "case" + std::to_string(n++);
        fs::create_directories(dir / name);
        write_theirs({{"alpha", false}, {"beta", false}, {"gamma", false}}, name);
        const fs::path rescue_file = dir / name / "data" / "rescue.json";
        fs::create_directories(rescue_file.parent_path());
        std::ofstream(rescue_file, std::ios::binary) << tovalo::serialize_plans(rescue, "\n");

        // Reads of the plan file fail, so load cannot read it and the book stays unread.
        ops.read_inaccessible = true;
        auto store = std::make_unique<tovalo::PlanStore>(dir / name / "plans.json", ops, "\n");
        store->set_rescue_file(rescue_file);
        PlanBook b(std::move(store));
        b.load();
        EXPECT_TRUE(b.unread());
        EXPECT_EQ(b.plans(), rescue); // shown meanwhile
        EXPECT_TRUE(b.add("typed"));
        for (int tries = 0; tries < 3; ++tries)
            try_saving(b);
        EXPECT_TRUE(b.unsaved());
        // While the book is unread, no save reaches the file, which still holds the three plans
        // written first.
        EXPECT_EQ(on_disk(name), (PlanList{{"alpha", false}, {"beta", false}, {"gamma", false}}));
        EXPECT_TRUE(fs::exists(rescue_file));

        write_theirs(c.freed, name);
        ops.read_inaccessible = false;
        // Read at last, and merged; the save itself fails a few times more.
        ops.fail = tovalo::test::FailingFileOps::Call::Replace;
        for (int tries = 0; tries < 3; ++tries)
            try_saving(b);
        EXPECT_FALSE(b.unread());
        EXPECT_EQ(b.plans(), c.after);
        ops.fail = tovalo::test::FailingFileOps::Call::None;
        try_saving(b);
        EXPECT_FALSE(b.unsaved());
        EXPECT_EQ(on_disk(name), c.after);
        EXPECT_FALSE(fs::exists(rescue_file));
    }
}

// The file and the rescue hold the same list with "a" twice. Matching by count finds every rescued
// plan already in the file, so loading adds nothing, leaves nothing dirty and deletes the rescue.
TEST_F(PlanBookTest, ARescueWhoseEveryPlanTheFileHasChangesNothingAndGoes)
{
    // Taken back twice (a start that ended before the rescue went): never doubled.
    const PlanList plans{{"a", false}, {"a", false}, {"b", true}};
    fs::create_directories(dir / "a");
    write_theirs(plans);
    const fs::path rescue_file = dir / "data" / "rescue.json";
    fs::create_directories(rescue_file.parent_path());
    std::ofstream(rescue_file, std::ios::binary) << tovalo::serialize_plans(plans, "\n");
    auto store = std::make_unique<tovalo::PlanStore>(dir / "a" / "plans.json", ops, "\n");
    store->set_rescue_file(rescue_file);
    PlanBook b(std::move(store));
    b.load();
    EXPECT_EQ(b.plans(), plans);
    EXPECT_FALSE(b.dirty());
    EXPECT_FALSE(fs::exists(rescue_file));
}
