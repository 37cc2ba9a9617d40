/*
 * Exercises PlanStore on real temporary folders, through FailingFileOps so that any single file
 * call can be made to fail or report a chosen state. load reads plans.json once, with retries
 * paced by a pause hook, and records an outcome such as Missing, Loaded, Unreadable or
 * Inaccessible. save writes a full new version to a uniquely named plans.json.saving-… file and
 * renames it into place, rewriting in place for hard-linked files. It sets aside an unreadable
 * file or copies skipped items first. check and sync compare the file with the version last read,
 * so that another writer's version is returned to be merged rather than written over.
 */
#include "plans/plan_store.h"

#include <gtest/gtest.h>

#include "support/failing_file_ops.h"
#include "support/plan_printer.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

#include "support/call_log.h"
#include "support/ordinary_account.h"
#endif

namespace fs = std::filesystem;
using tovalo::FileOps;
using tovalo::PlanList;
using tovalo::PlanStore;

namespace {

using tovalo::test::FailingFileOps;

// Each test gets its own empty folder and a store built by store(), sharing one FailingFileOps
// whose injected faults stay set until a test clears them.
class PlanStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The steady clock's count and the test name make the folder unique across reruns and
        // parallel test processes.
        dir = fs::temp_directory_path() /
              ("tovalo-store-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Anything left at that path by an earlier crashed run is removed first, so entries()
        // starts empty.
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "plans.json";
    }
    void TearDown() override
    {
        // Some tests take write or search permission from the folder, and remove_all would fail
        // without it. It is restored before the removal.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }

    PlanStore store()
    {
        // The clock always returns the same instant, so set-aside and copy names can be computed
        // in advance with set_aside_name(1765812600, n).
        PlanStore s(file, ops, "\n", [] { return std::time_t{1765812600}; });
        // Pauses only increment the counter, so retries cost no time and their number can be
        // checked.
        s.set_pause([this](std::chrono::milliseconds) { ++pauses; });
        return s;
    }

    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const fs::path& p, const std::string& content)
    {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the store reads it.
        std::ofstream(p, std::ios::binary) << content;
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // Sorted so that whole folder listings can be compared with vector equality.
        std::sort(names.begin(), names.end());
        return names;
    }

    FailingFileOps ops;
    fs::path dir;
    fs::path file;
    int pauses = 0; // a damaged file is read again after each
};

// The exact bytes the store writes with "\n" for one plan ("a", not done) and for two plans, used
// to check files byte for byte.
const std::string ONE = "[\n  {\n    \"text\": \"a\",\n    \"done\": false\n  }\n]";
const std::string TWO = "[\n  {\n    \"text\": \"a\",\n    \"done\": false\n  },\n  {\n"
                        "    \"text\": \"b\",\n    \"done\": true\n  }\n]";

} // namespace

TEST_F(PlanStoreTest, MissingFileGivesEmptyListAndCreatesNothingUntilSaved)
{
    PlanStore s = store();
    // A missing file is a normal start: the list is empty, and the outcome tells it apart from an
    // unreadable file.
    EXPECT_TRUE(s.load().empty());
    EXPECT_EQ(s.last_load(), PlanStore::LoadOutcome::Missing);
    EXPECT_TRUE(entries().empty());
    ASSERT_TRUE(s.save({}));
    // An empty list is written as "[]"; only the file itself is created, and no temporary name
    // remains.
    EXPECT_EQ(read(file), "[]");
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
}

TEST_F(PlanStoreTest, LoadingNeverWritesAndTheNextSaveRewritesExactly)
{
    // Compact, with done given as 1, a padded text, an extra member and a blank item: everything
    // the next save would normalise.
    const std::string crafted = "[{\"done\":1,\"text\":\"  a \",\"x\":[1]},{\"text\":\" \"}]";
    write(file, crafted);
    PlanStore s = store();
    const PlanList plans = s.load();
    EXPECT_EQ(plans, (PlanList{{"a", true}}));
    // Loading never rewrites the file, even when what it read differs from what the writer would
    // produce.
    EXPECT_EQ(read(file), crafted);
    ASSERT_TRUE(s.save(plans));
    EXPECT_EQ(read(file), "[\n  {\n    \"text\": \"a\",\n    \"done\": true\n  }\n]");
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
}

TEST_F(PlanStoreTest, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryFile)
{
    using Call = FailingFileOps::Call;
    // A fault is injected at each step of a save in turn; every step must fail the save cleanly.
    for (Call call :
         {Call::Inspect, Call::Create, Call::Write, Call::Flush, Call::Close, Call::Replace}) {
        SCOPED_TRACE(static_cast<int>(call));
        write(file, ONE);
        PlanStore s = store();
        PlanList plans = s.load();
        plans.push_back({"b", true});
        ops.fail = call;
        EXPECT_FALSE(s.save(plans));
        EXPECT_EQ(read(file), ONE);
        // No temporary file is left in the folder after any of the failures.
        EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
        // The change stayed in memory: the next good save writes all of it.
        ops.fail = Call::None;
        ASSERT_TRUE(s.save(plans));
        EXPECT_EQ(read(file), TWO);
        EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
    }
}

TEST_F(PlanStoreTest, NamesAlreadyTakenNeverBlockOrRedirectASave)
{
    // Whatever stands under names like the temporary files', a directory or a
    // link to another file, is neither followed nor in the way.
    const fs::path victim = dir / "victim";
    write(victim, "keep");
    // Directories stand at the plain ".saving" name and at a well-formed temporary name. A link
    // from another temporary name points at victim.
    fs::create_directories(dir / "plans.json.saving");
    fs::create_directories(dir / "plans.json.saving-0000000000000000");
#ifndef _WIN32
    fs::create_symlink(victim, dir / "plans.json.saving-1111111111111111");
#endif
    PlanStore s = store();
    ASSERT_TRUE(s.save({{"a", false}}));
    // The victim still holding "keep" shows that the save opened no temporary file through the
    // link.
    EXPECT_EQ(read(victim), "keep");
    EXPECT_EQ(read(file), ONE);
    // A second save must also find a free temporary name while those names stay taken.
    ASSERT_TRUE(s.save({{"a", false}}));
    EXPECT_EQ(read(file), ONE);
}

TEST_F(PlanStoreTest, OwnLeftoversGoAtTheNextStartAndNothingElse)
{
    write(file, ONE);
    const std::string leftover = "plans.json.saving-0123456789abcdef";
    // Exactly sixteen lowercase hex digits after ".saving-": the form of the store's own temporary
    // files, which load deletes.
    write(dir / leftover, "half a sa");
    // Names that resemble but do not match that form: no suffix, non-hex characters, seventeen
    // digits, and an unrelated file. All of them must survive.
    const std::vector<std::string> others = {"plans.json.saving", "plans.json.saving-xyz",
                                             "plans.json.saving-0123456789abcdef0", "notes.txt"};
    for (const auto& name : others)
        write(dir / name, "theirs");
    // A directory with a well-formed name is kept as well; it is not one of the store's leftover
    // files.
    fs::create_directories(dir / "plans.json.saving-fedcba9876543210");
    PlanStore s = store();
    EXPECT_EQ(s.load(), (PlanList{{"a", false}}));
    EXPECT_FALSE(fs::exists(dir / leftover));
    for (const auto& name : others)
        EXPECT_EQ(read(dir / name), "theirs") << name;
    EXPECT_TRUE(fs::is_directory(dir / "plans.json.saving-fedcba9876543210"));
}

TEST_F(PlanStoreTest, AFileTheNextStartWouldNotReadIsNotWritten)
{
    write(file, ONE);
    PlanStore s = store();
    s.load();
    // Just over the limit once written out, with the layout's 38 bytes per plan.
    const std::string text(tovalo::MAX_PLAN_FILE_BYTES, 'x');
    EXPECT_FALSE(s.save({{text, false}}));
    EXPECT_EQ(read(file), ONE);
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
}

TEST_F(PlanStoreTest, AFileThatCannotBeReadYetIsNeitherMissingNorDamaged)
{
    // Taken for a missing file it would be replaced; for a damaged one, set
    // aside. It is neither: nothing is written until it has been read, and then
    // its plans come as another writer's version.
    struct Case {
        const char* name;
        // A pointer to a bool member of FailingFileOps, so each row switches on a different fault
        // through ops.*c.fault.
        bool FailingFileOps::*fault;
    };
    const Case cases[] = {
        {"held without read sharing, or closed to this account",
         &FailingFileOps::read_inaccessible},
        {"a stat error other than absence", &FailingFileOps::presence_unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        write(file, TWO);
        ops.*c.fault = true;
        PlanStore s = store();
        EXPECT_TRUE(s.load().empty());
        EXPECT_EQ(s.last_load(), PlanStore::LoadOutcome::Inaccessible);
        EXPECT_TRUE(s.unread());
        EXPECT_EQ(pauses, 0); // no start waits for a holder
        // Every attempt fails without waiting: check, sync and save each refuse while the file has
        // not been read.
        for (int tries = 0; tries < 3; ++tries) {
            EXPECT_EQ(s.check().outcome, PlanStore::SyncOutcome::Failed);
            EXPECT_EQ(s.sync({{"b", false}}).outcome, PlanStore::SyncOutcome::Failed);
            EXPECT_FALSE(s.save({{"b", false}}));
        }
        // Nor when not even its identity can be told for a moment.
        ops.fail = FailingFileOps::Call::Identify;
        EXPECT_EQ(s.check().outcome, PlanStore::SyncOutcome::Failed);
        ops.fail = FailingFileOps::Call::None;
        EXPECT_EQ(read(file), TWO);
        EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});

        ops.*c.fault = false;
        const PlanStore::SyncResult read_at_last = s.check();
        EXPECT_EQ(read_at_last.outcome, PlanStore::SyncOutcome::Changed);
        EXPECT_EQ(read_at_last.plans, (PlanList{{"a", false}, {"b", true}}));
        EXPECT_FALSE(s.unread());
        EXPECT_EQ(s.sync({{"a", false}}).outcome, PlanStore::SyncOutcome::Saved);
        EXPECT_EQ(read(file), ONE);
        EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
        pauses = 0;
    }
}

TEST_F(PlanStoreTest, ASyncReadsAFileNotReadYetBeforeItWritesAnything)
{
    // Held at the start, freed before the first save: the save brings the
    // file's plans back to be merged instead of writing over them.
    write(file, TWO);
    ops.read_inaccessible = true;
    PlanStore s = store();
    s.load();
    ops.read_inaccessible = false;
    // sync with the store's own list returns the file's plans as Changed instead of saving, and
    // the file is left as it was.
    const PlanStore::SyncResult first = s.sync({{"mine", false}});
    EXPECT_EQ(first.outcome, PlanStore::SyncOutcome::Changed);
    EXPECT_EQ(first.plans, (PlanList{{"a", false}, {"b", true}}));
    EXPECT_EQ(read(file), TWO);
    // With the file's version now read, the next sync saves.
    EXPECT_EQ(s.sync({{"a", false}}).outcome, PlanStore::SyncOutcome::Saved);
    EXPECT_EQ(read(file), ONE);

    // Gone meanwhile: nothing of it to keep, an empty list saved over nothing.
    write(file, TWO);
    ops.read_inaccessible = true;
    PlanStore gone = store();
    gone.load();
    ops.read_inaccessible = false;
    // The file is deleted while it is still unread, so check reports it Gone rather than Failed.
    fs::remove(file);
    EXPECT_EQ(gone.check().outcome, PlanStore::SyncOutcome::Gone);
}

TEST_F(PlanStoreTest, AFileHeldWhileTheProgramRunsIsNeverSetAside)
{
    // Read and saved here, then held by a scanner for longer than any pause
    // of the store: the saves fail, nothing is moved, and once it is free the
    // next save goes through.
    PlanStore s = store();
    s.load();
    ASSERT_TRUE(s.save({{"a", false}}));
    // Written by someone else meanwhile, so that its version must be read.
    write(file, TWO);
    ops.read_inaccessible = true;
    // While the file cannot be read, every sync and check fails, with no pause and no file moved
    // aside.
    for (int tries = 0; tries < 6; ++tries) {
        EXPECT_EQ(s.sync({{"a", false}, {"c", false}}).outcome, PlanStore::SyncOutcome::Failed);
        EXPECT_EQ(s.check().outcome, PlanStore::SyncOutcome::Failed);
    }
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(read(file), TWO);
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
    ops.read_inaccessible = false;
    // Once freed, the first sync reads the other writer's version and returns it as Changed rather
    // than writing.
    const PlanStore::SyncResult freed = s.sync({{"a", false}, {"c", false}});
    EXPECT_EQ(freed.outcome, PlanStore::SyncOutcome::Changed);
    EXPECT_EQ(freed.plans, (PlanList{{"a", false}, {"b", true}}));
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
}

TEST_F(PlanStoreTest, AnUnreadableFileRemovedMeanwhileDoesNotBlockSaves)
{
    write(file, "garbage");
    PlanStore s = store();
    s.load();
    // The unreadable file disappears before the first save, so there is nothing to set aside, and
    // the save simply creates the file.
    fs::remove(file);
    ASSERT_TRUE(s.save({{"a", false}}));
    EXPECT_EQ(read(file), ONE);
    ASSERT_TRUE(s.save({}));
    EXPECT_EQ(read(file), "[]");
}

#ifndef _WIN32
TEST_F(PlanStoreTest, ASaveKeepsTheFilesPermissionsLinksAndOwner)
{
    struct Case {
        const char* name;
        // Runs before the save to build the file, link or hard link under the case's name.
        std::function<void()> set_up;
        // Where the save must put the content: the link's final target, or the file itself for a
        // plain file.
        fs::path written; // where the content must arrive
    };
    const fs::path synced = dir / "synced" / "plans-real.json";
    fs::create_directories(synced.parent_path());
    const Case cases[] = {
        {"private file",
         [&] {
             write(file, ONE);
             fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
         },
         file},
        {"absolute link",
         [&] {
             write(synced, ONE);
             fs::create_symlink(synced, file);
         },
         synced},
        {"relative link through a second link",
         [&] {
             write(synced, ONE);
             fs::create_symlink("synced/plans-real.json", dir / "middle");
             fs::create_symlink("middle", file);
         },
         synced},
        {"dangling link", [&] { fs::create_symlink(synced, file); }, synced},
        {"hard link",
         [&] {
             write(synced, ONE);
             fs::create_hard_link(synced, file);
         },
         synced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the file, the intermediate link and the target, so the cases do
        // not affect one another.
        for (const fs::path& p : {file, dir / "middle", synced})
            fs::remove(p);
        c.set_up();
        const bool was_link = fs::is_symlink(file);
        // The mode is compared afterwards only when a target existed; a dangling link has no mode
        // to keep.
        const auto mode =
            fs::exists(c.written) ? fs::status(c.written).permissions() : fs::perms::none;
        PlanStore s = store();
        s.load();
        ASSERT_TRUE(s.save({{"a", false}, {"b", true}}));
        EXPECT_EQ(read(c.written), TWO);
        EXPECT_EQ(read(file), TWO);
        // A link stays a link: the save writes through to its target instead of replacing the link
        // with a file.
        EXPECT_EQ(fs::is_symlink(file), was_link);
        if (mode != fs::perms::none) {
            EXPECT_EQ(fs::status(c.written).permissions(), mode);
        }
        if (std::string(c.name) == "hard link") {
            // A count of 2 shows the hard-linked file was rewritten in place, so both names still
            // share the new content.
            EXPECT_EQ(fs::hard_link_count(synced), 2u);
        }
        // A shorter list leaves nothing of the longer one behind it.
        ASSERT_TRUE(s.save({{"a", false}}));
        EXPECT_EQ(read(c.written), ONE);
        // The target's folder holds no temporary file afterwards.
        for (const auto& e : fs::directory_iterator(synced.parent_path()))
            EXPECT_FALSE(e.path().filename().string().find(".saving-") != std::string::npos);
    }
}

TEST_F(PlanStoreTest, AFileThatAllowsNoWritingIsReadOnlyEvenForRoot)
{
    write(file, ONE);
    // Without a write bit the store refuses the save before trying to replace the file
    // (replace_calls stays 0). This holds even for root, who could otherwise write.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    PlanStore s = store();
    EXPECT_EQ(s.load(), (PlanList{{"a", false}}));
    EXPECT_FALSE(s.save({{"b", false}}));
    EXPECT_EQ(ops.replace_calls, 0);
    EXPECT_EQ(read(file), ONE);
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
    // Adding the owner's write bit back lets the next save go through.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(s.save({{"a", false}, {"b", true}}));
    EXPECT_EQ(read(file), TWO);
}

TEST_F(PlanStoreTest, SetAsideNameCarriesTheLocalDateAndTime)
{
    struct Case {
        const char* tz;
        const char* stamp; // of 2025-12-15 15:30:00 UTC
    };
    // POSIX TZ strings, in which the offset's sign is inverted: CST-8 is eight hours ahead of UTC
    // and EST5 five hours behind. Each row's stamp is the fixed instant in that zone.
    const Case cases[] = {
        {"UTC", "20251215-153000"},
        {"CST-8", "20251215-233000"}, // China: eight hours ahead
        {"JST-9", "20251216-003000"}, // already the next day
        {"EST5", "20251215-103000"},
    };
    // TZ is saved and restored afterwards, so the zone set here does not reach the tests that
    // follow.
    const char* const old_tz = ::getenv("TZ");
    const std::string kept = old_tz ? old_tz : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        // Attempt 1 gives the bare stamp, and attempt 3 appends "-3". skipped_copy_name uses the
        // same stamp with another word.
        EXPECT_EQ(store().set_aside_name(1765812600, 1).filename(),
                  std::string("plans.json.unreadable-") + c.stamp);
        EXPECT_EQ(store().set_aside_name(1765812600, 3).filename(),
                  std::string("plans.json.unreadable-") + c.stamp + "-3");
        EXPECT_EQ(store().skipped_copy_name(1765812600, 1).filename(),
                  std::string("plans.json.skipped-") + c.stamp);
    }
    if (old_tz)
        ::setenv("TZ", kept.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
#endif

TEST_F(PlanStoreTest, UnreadableFilesAreSetAsideUnchangedBeforeTheFirstSave)
{
    struct Case {
        const char* name;
        std::string content;
    };
    // A cut-off list, a lone object, a cut-off list after a byte order mark, and an empty file all
    // load as Unreadable.
    const Case cases[] = {
        {"damaged", "[{\"text\":\"a\"},"},
        {"not a list", "{\"text\":\"a\"}"},
        {"damaged after a byte order mark", "\xEF\xBB\xBF[{\"text\":\"a\"},"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        write(file, c.content);
        PlanStore s = store();
        EXPECT_TRUE(s.load().empty());
        EXPECT_EQ(s.last_load(), PlanStore::LoadOutcome::Unreadable);
        EXPECT_EQ(read(file), c.content); // loading leaves it alone
        // The name is known before saving because the clock is fixed, and the save must move the
        // file to exactly this name.
        const fs::path aside = s.set_aside_name(1765812600, 1);
        ASSERT_TRUE(s.save({{"a", false}}));
        EXPECT_EQ(read(aside), c.content);
        EXPECT_EQ(read(file), ONE);
        // Set aside once: later saves only replace the new file.
        ASSERT_TRUE(s.save({}));
        EXPECT_EQ(entries(), (std::vector<std::string>{"plans.json", aside.filename().string()}));
    }
}

TEST_F(PlanStoreTest, SetAsideNameSaysWhatAndWhenAndNeverOverwrites)
{
    PlanStore s = store();
    const std::string first = s.set_aside_name(1765812600, 1).filename().string();
    // The name carries the kind of file and a local stamp with the same length as its fixed form.
    EXPECT_TRUE(first.starts_with("plans.json.unreadable-20"));
    EXPECT_EQ(first.size(), std::string("plans.json.unreadable-20251215-153000").size());
    write(file, "garbage");
    // The first name is already taken by an older set-aside file, which must not be overwritten.
    write(s.set_aside_name(1765812600, 1), "older garbage");
    s.load();
    ASSERT_TRUE(s.save({}));
    EXPECT_EQ(read(s.set_aside_name(1765812600, 1)), "older garbage");
    // The current file goes to attempt 2 instead.
    EXPECT_EQ(read(s.set_aside_name(1765812600, 2)), "garbage");
}

TEST_F(PlanStoreTest, WhenSettingAsideFailsTheSaveFailsAndTheFileStays)
{
    write(file, "garbage");
    PlanStore s = store();
    s.load();
    // The rename that sets the file aside fails, so the save fails before writing and the damaged
    // file stays under its name.
    ops.fail = FailingFileOps::Call::RenameNew;
    EXPECT_FALSE(s.save({{"a", false}}));
    EXPECT_EQ(read(file), "garbage");
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
    ops.fail = FailingFileOps::Call::None;
    ASSERT_TRUE(s.save({{"a", false}}));
    // Once the rename works, the retried save sets the file aside under attempt 1 as usual.
    EXPECT_EQ(read(s.set_aside_name(1765812600, 1)), "garbage");
}

TEST_F(PlanStoreTest, AnErrorAfterAFailedSetAsideIsNoFileThatWentAway)
{
    write(file, "garbage");
    PlanStore s = store();
    s.load();
    ops.fail = FailingFileOps::Call::RenameNew;
    // With the file's presence also unknown, the failed rename must not be taken to mean that the
    // file has vanished and a new one may be written.
    ops.presence_unknown = true; // the file's state cannot be told either
    EXPECT_FALSE(s.save({{"a", false}}));
    EXPECT_EQ(read(file), "garbage");
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
}

TEST_F(PlanStoreTest, ANewFileIsNeverWhatAlreadyHasItsName)
{
    const fs::path victim = dir / "victim";
    FileOps::Target like_existing;
    like_existing.exists = true;
    // Describes an existing file with mode 0600; create is tried both as a brand new file and as a
    // replacement for such a file.
    like_existing.mode = 0600;
    for (const FileOps::Target& like : {FileOps::Target{}, like_existing}) {
        SCOPED_TRACE(like.exists ? "in place of a file" : "a new file");
        fs::remove_all(dir);
        fs::create_directories(dir);
        write(victim, "keep");
        FileOps::Handle handle{};
        // create refuses a name that is already taken and leaves that file untouched.
        EXPECT_FALSE(tovalo::native_file_ops().create(victim, like, handle));
        EXPECT_EQ(read(victim), "keep");
#ifndef _WIN32
        fs::create_symlink(victim, dir / "link");
        // A link to an existing file is refused as well, and nothing is written through it.
        EXPECT_FALSE(tovalo::native_file_ops().create(dir / "link", like, handle));
        EXPECT_EQ(read(victim), "keep");
        fs::create_symlink(dir / "nowhere", dir / "dangling");
        // A dangling link is refused too, without creating the file it points to.
        EXPECT_FALSE(tovalo::native_file_ops().create(dir / "dangling", like, handle));
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
#endif
    }
}

TEST_F(PlanStoreTest, ADirectoryNamedPlansJsonIsUnreadableAndKept)
{
    // A directory, with a file inside it, stands where plans.json should be.
    fs::create_directories(file);
    write(file / "inside", "x");
    PlanStore s = store();
    EXPECT_TRUE(s.load().empty());
    EXPECT_EQ(s.last_load(), PlanStore::LoadOutcome::Unreadable);
    ASSERT_TRUE(s.save({{"a", false}}));
    // The whole directory is renamed aside with its contents, and a new file takes the name.
    EXPECT_EQ(read(s.set_aside_name(1765812600, 1) / "inside"), "x");
    EXPECT_EQ(read(file), ONE);
}

#ifndef _WIN32
TEST_F(PlanStoreTest, ADirectoryThatCannotBeWrittenFailsTheSaveAndKeepsTheFile)
{
    write(file, ONE);
    // The owner keeps full access while group and others can only read and search, so the folder
    // is not writable by an ordinary account.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // Root may write anywhere: the save then runs in a child as an ordinary user,
    // to whom the directory is read-only.
    if (::geteuid() != 0)
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    const bool held = tovalo::testing::as_ordinary_account([&] {
        PlanStore s = store();
        const bool loaded = s.load() == PlanList{{"a", false}};
        const bool saved = s.save({{"b", false}});
        // Success means the file was read and the save was refused, as seen from the child.
        return loaded && !saved;
    });
    // Write access is restored before the checks so that the listing and TearDown can proceed.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_TRUE(held) << "read, and the save refused";
    EXPECT_EQ(read(file), ONE);
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
}
#endif

TEST_F(PlanStoreTest, AFileTooLargeIsUnreadableAndKept)
{
    {
        std::ofstream out(file, std::ios::binary);
        out << "[";
        // Seeking past the end makes a sparse file of MAX_PLAN_FILE_BYTES + 1 bytes without
        // writing them all.
        out.seekp(static_cast<std::streamoff>(tovalo::MAX_PLAN_FILE_BYTES));
        out << "]";
    }
    PlanStore s = store();
    EXPECT_TRUE(s.load().empty());
    EXPECT_EQ(s.last_load(), PlanStore::LoadOutcome::Unreadable);
    ASSERT_TRUE(s.save({}));
    // The oversized file is set aside whole, at its full size, before the empty list is written.
    EXPECT_EQ(fs::file_size(s.set_aside_name(1765812600, 1)), tovalo::MAX_PLAN_FILE_BYTES + 1);
}

TEST_F(PlanStoreTest, TheSizeLimitHoldsToTheByteWhenReadingAndWhenWriting)
{
    constexpr std::size_t SIXTY_FOUR_MIB = 64u * 1024 * 1024;
    // The bytes of a one-plan file other than its one-character text. A text of size − layout
    // bytes therefore makes a file of exactly size bytes.
    const std::size_t layout = tovalo::serialize_plans({{"x", false}}, "\n").size() - 1;
    for (const std::size_t size : {SIXTY_FOUR_MIB - 1, SIXTY_FOUR_MIB, SIXTY_FOUR_MIB + 1}) {
        SCOPED_TRACE(size);
        // The limit is inclusive: exactly 64 MiB is accepted and one byte more is refused, for
        // reading and writing alike.
        const bool within = size <= SIXTY_FOUR_MIB;
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Read: a list of no plans, padded with white space to the size.
        write(file, "[" + std::string(size - 2, ' ') + "]");
        PlanStore reader = store();
        EXPECT_TRUE(reader.load().empty());
        EXPECT_EQ(reader.last_load(),
                  within ? PlanStore::LoadOutcome::Loaded : PlanStore::LoadOutcome::Unreadable);
        // Written: one plan whose file has the size, read back by the next start.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const PlanList plans{{std::string(size - layout, 'x'), false}};
        PlanStore writer = store();
        writer.load();
        EXPECT_EQ(writer.save(plans), within);
        if (within) {
            EXPECT_EQ(fs::file_size(file), size);
            PlanStore next = store();
            EXPECT_TRUE(next.load() == plans);
        } else {
            // A save over the limit creates no file and leaves no temporary file.
            EXPECT_TRUE(entries().empty());
        }
    }
}

TEST_F(PlanStoreTest, ChineseDirectoryAndFileNamesWork)
{
    // The u8 literal makes the path's non-ASCII characters UTF-8 on every platform.
    const fs::path chinese = dir / fs::path(u8"我的 计划");
    fs::create_directories(chinese);
    const fs::path data = chinese / "plans.json";
    {
        // Built without a clock, since this part sets nothing aside; the damaged-file store below
        // passes the fixed clock so that its set-aside name can be predicted.
        PlanStore s(data, ops, "\n");
        EXPECT_TRUE(s.load().empty());
        ASSERT_TRUE(s.save({{"买牛奶", false}}));
    }
    PlanStore again(data, ops, "\n");
    EXPECT_EQ(again.load(), (PlanList{{"买牛奶", false}}));
    std::ofstream(data, std::ios::binary) << "damaged";
    PlanStore damaged(data, ops, "\n", [] { return std::time_t{1765812600}; });
    damaged.load();
    ASSERT_TRUE(damaged.save({}));
    EXPECT_EQ(read(damaged.set_aside_name(1765812600, 1)), "damaged");
}

TEST_F(PlanStoreTest, WritesThePlatformsLineEndingByDefault)
{
    // Only the path is given, so the store uses its default file calls and the platform's newline.
    PlanStore s(file);
    ASSERT_TRUE(s.save({{"a", false}}));
#ifdef _WIN32
    EXPECT_EQ(read(file), "[\r\n  {\r\n    \"text\": \"a\",\r\n    \"done\": false\r\n  }\r\n]");
#else
    EXPECT_EQ(read(file), ONE);
#endif
}

#ifdef _WIN32
TEST_F(PlanStoreTest, AReadOnlyFileFailsTheSaveWithoutWaitingAndStaysAsItIs)
{
    write(file, ONE);
    // The Windows read-only attribute makes the save fail before any replace is attempted.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    PlanStore s(file, ops, "\n");
    EXPECT_EQ(s.load(), (PlanList{{"a", false}}));
    EXPECT_FALSE(s.save({{"b", false}}));
    // Known before anything is replaced: no attempt, so no retries that freeze the panel.
    EXPECT_EQ(ops.replace_calls, 0);
    EXPECT_EQ(read(file), ONE);
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(s.save({{"b", false}}));
}

TEST_F(PlanStoreTest, AFileHeldOpenBrieflyIsReplacedOnceReleasedAndKeptIfNot)
{
    write(file, ONE);
    PlanStore s(file, ops, "\n");
    s.load();
    const auto hold = [&] {
        // Opened with no sharing, so the store can neither read nor replace the file while the
        // handle is held.
        return CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE held = hold();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // No set_pause hook is set on this store, so its retries really wait, and they end before the
    // file is released.
    EXPECT_FALSE(s.save({{"b", false}})); // held throughout: the save gives up
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"}); // no temporary file left
    // The release comes 40 ms into the second save, within its retries, so that save succeeds.
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        CloseHandle(held);
    });
    EXPECT_TRUE(s.save({{"b", false}})); // released within the retries
    release.join();
    EXPECT_EQ(read(file), "[\n  {\n    \"text\": \"b\",\n    \"done\": false\n  }\n]");
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
}
#endif

TEST_F(PlanStoreTest, ItemsThatGaveNoPlanAreCopiedAsideOnceBeforeTheFirstSave)
{
    // Of the four items only the first gives a plan. The bare string, the number and the text-less
    // object are skipped.
    const std::string hand_edited = R"([{"text":"a"}, "a bare string", 42, {"done":true}])";
    write(file, hand_edited);
    PlanStore s = store();
    EXPECT_EQ(s.load(), (PlanList{{"a", false}})); // the list is what the rules give
    EXPECT_EQ(read(file), hand_edited);
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"}); // loading writes nothing
    // Like set-aside names, the copy's name comes from the fixed clock and an attempt number.
    const fs::path copy = s.skipped_copy_name(1765812600, 1);
    EXPECT_NE(copy.filename().string().find("plans.json.skipped-"), std::string::npos);

    // A copy that cannot be written fails the save: the file keeps its items.
    ops.fail = FailingFileOps::Call::Write;
    EXPECT_FALSE(s.save({{"a", false}, {"b", true}}));
    EXPECT_EQ(read(file), hand_edited);
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});

    ops.fail = FailingFileOps::Call::None;
    ASSERT_TRUE(s.save({{"a", false}, {"b", true}}));
    EXPECT_EQ(read(copy), hand_edited);
    EXPECT_EQ(read(file), TWO);
    // The copy is made only once: the second save adds no further file.
    ASSERT_TRUE(s.save({{"a", false}}));
    EXPECT_EQ(entries(), (std::vector<std::string>{"plans.json", copy.filename().string()}));

    // A file whose every item gave a plan is copied nowhere.
    PlanStore clean = store();
    clean.load();
    ASSERT_TRUE(clean.save({}));
    EXPECT_EQ(entries().size(), 2u);
}

#ifndef _WIN32
TEST_F(PlanStoreTest, NewFilesGetWhatTheUmaskLeavesAndOldOnesKeepTheirMode)
{
    struct Case {
        mode_t umask;
        fs::perms created;
    };
    // New files get the usual 0666 minus the umask: 022 gives 0644, 077 gives 0600 and 002 gives
    // 0664.
    const Case cases[] = {
        {022, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read},
        {077, fs::perms::owner_read | fs::perms::owner_write},
        {002, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.umask);
        fs::remove(file);
        // The umask is process-wide, so it is restored right after the save that depends on it.
        const mode_t old = ::umask(c.umask);
        PlanStore s = store();
        s.load();
        const bool created = s.save({{"a", false}});
        ::umask(old);
        ASSERT_TRUE(created);
        EXPECT_EQ(fs::status(file).permissions(), c.created);
        // An existing file keeps its mode whatever the umask says now.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::group_write);
        // An existing file of mode 0660 keeps that mode even under umask 077, because its mode is
        // carried over rather than taken from the umask.
        const mode_t strict = ::umask(077);
        const bool saved = s.save({{"b", false}});
        ::umask(strict);
        ASSERT_TRUE(saved);
        EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                      fs::perms::group_read |
                                                      fs::perms::group_write);
    }
}

TEST_F(PlanStoreTest, AnotherAccountsLinkIsSetAsideAndNeverWrittenThrough)
{
    // Only root can give a link another owner.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a link of another account's";
    const fs::path mine = dir / "other-file.txt";
    const fs::path nowhere = dir / "created-by-the-link";
    struct Case {
        const char* name;
        fs::path target;
    };
    const Case cases[] = {{"to a file of mine", mine}, {"dangling", nowhere}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        write(mine, "my other notes");
        fs::create_symlink(c.target, file);
        // lchown changes the link's own owner, not its target's.
        ASSERT_EQ(::lchown(file.c_str(), 65534, 65534), 0);
        PlanStore s = store();
        EXPECT_TRUE(s.load().empty());
        // A link owned by another account loads as Unreadable and is neither followed nor read.
        EXPECT_EQ(s.last_load(), PlanStore::LoadOutcome::Unreadable);
        ASSERT_TRUE(s.save({{"a", false}}));
        EXPECT_EQ(read(mine), "my other notes");
        EXPECT_FALSE(fs::exists(nowhere));
        // The link is set aside as a link, and a plain file takes its place. The file it pointed
        // to is unchanged, and a dangling link's target is never created.
        EXPECT_FALSE(fs::is_symlink(file));
        EXPECT_EQ(read(file), ONE);
        EXPECT_TRUE(fs::is_symlink(s.set_aside_name(1765812600, 1)));
    }

    // Put in place while the program runs: set aside at the next save.
    fs::remove(file);
    PlanStore s = store();
    s.load();
    ASSERT_TRUE(s.save({{"a", false}}));
    fs::remove(file);
    fs::create_symlink(mine, file);
    ASSERT_EQ(::lchown(file.c_str(), 65534, 65534), 0);
    // A foreign link put in place after the store has saved is set aside in the same way at the
    // next save.
    ASSERT_TRUE(s.save({{"a", false}, {"b", true}}));
    EXPECT_EQ(read(mine), "my other notes");
    EXPECT_EQ(read(file), TWO);

    // The account's own links and root's are followed, as before.
    fs::remove(file);
    write(mine, "[]");
    fs::create_symlink(mine, file);
    // A link owned by the running account is followed as before, and the save writes into its
    // target.
    PlanStore own = store();
    own.load();
    ASSERT_TRUE(own.save({{"a", false}}));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(read(mine), ONE);
}
#endif

#ifndef _WIN32
TEST_F(PlanStoreTest, AFileOrFolderTheAccountMayNotReadIsNoMissingFile)
{
    // Taken for a missing file, it would be replaced by the first save; taken
    // for a damaged one, set aside. It stays as it is until it can be read.
    struct Case {
        const char* name;
        fs::perms file, folder;
    };
    const Case cases[] = {
        {"a file it may not read", fs::perms::owner_write, fs::perms::all},
        {"a folder it may not search", fs::perms::owner_read | fs::perms::owner_write,
         fs::perms::owner_read | fs::perms::owner_write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        write(file, ONE);
        fs::permissions(file, c.file);
        fs::permissions(dir, c.folder);
        EXPECT_TRUE(tovalo::testing::as_ordinary_account([&] {
            PlanStore s = store();
            // Both must load as Inaccessible, not Missing or Unreadable. Save and sync then fail
            // instead of replacing the file or setting it aside.
            const bool unread =
                s.load().empty() && s.last_load() == PlanStore::LoadOutcome::Inaccessible;
            return unread && !s.save({{"b", false}}) &&
                   s.sync({{"b", false}}).outcome == PlanStore::SyncOutcome::Failed;
        }));
        // Rights are restored so that the listing and the file can be checked from this account.
        fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
        fs::permissions(file, fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(read(file), ONE);
    }
}

TEST_F(PlanStoreTest, ASaveKeepsTheFilesOwnerAndGroupWhicheverDiffers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file another owner";
    const uid_t other = tovalo::testing::ORDINARY_UID;
    struct Case {
        uid_t owner;
        gid_t group;
    };
    // Every mix of root and the ordinary account as owner and group. The rewritten file must keep
    // both, whichever differs.
    const Case cases[] = {{0, 0}, {0, other}, {other, 0}, {other, other}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.owner << ":" << c.group);
        write(file, ONE);
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
        PlanStore s = store();
        s.load();
        ASSERT_TRUE(s.save({{"a", false}, {"b", true}}));
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_gid, c.group);
    }
}

TEST_F(PlanStoreTest, WhenRewritingAHardLinkedFileFailsItsNewVersionStaysBesideIt)
{
    write(file, ONE);
    fs::create_hard_link(file, dir / "synced.json");
    PlanStore s = store();
    s.load();
    // The in-place rewrite of a hard-linked file fails after the new version has been written
    // completely to its temporary file.
    ops.fail = FailingFileOps::Call::Overwrite;
    EXPECT_FALSE(s.save({{"a", false}, {"b", true}}));
    EXPECT_EQ(read(file), ONE);
    std::vector<std::string> copies;
    for (const std::string& name : entries()) {
        // is_temp_name picks out the store's temporary names for plans.json, so the count shows
        // that exactly one such file was left.
        if (PlanStore::is_temp_name(name, "plans.json"))
            copies.push_back(name);
    }
    ASSERT_EQ(copies.size(), 1u) << "the complete new version, on the disk";
    // That file holds the full new version, so the content of the failed save is not lost.
    EXPECT_EQ(read(dir / copies[0]), TWO);
}

TEST_F(PlanStoreTest, TheNewVersionReachesTheDiskBeforeItsNameAndTheNameRightAfter)
{
    // What a power cut at any moment leaves depends on this order alone.
    struct Case {
        const char* name;
        std::function<void()> set_up;
        // Each call is recorded with its paths. The folder is shown as D, and unique name parts as
        // *.
        std::vector<std::string> calls; // D: the folder; * a unique part
    };
    const Case cases[] = {
        {"a new file",
         [] {},
         {"fsync D/plans.json.saving-*", "close D/plans.json.saving-*",
          "rename D/plans.json.saving-* D/plans.json", "fsync D", "close D"}},
        {"a file replaced",
         [&] { write(file, ONE); },
         {"fsync D/plans.json.saving-*", "close D/plans.json.saving-*",
          "rename D/plans.json.saving-* D/plans.json", "fsync D", "close D"}},
        {"a hard-linked file rewritten in place",
         [&] {
             write(file, ONE);
             fs::create_hard_link(file, dir / "synced.json");
         },
         {"fsync D/plans.json.saving-*", "close D/plans.json.saving-*", "fsync D/plans.json",
          "close D/plans.json", "unlink D/plans.json.saving-*"}},
        {"a damaged file set aside first",
         [&] { write(file, "garbage"); },
         {"rename D/plans.json D/plans.json.unreadable-*", "fsync D", "close D",
          "fsync D/plans.json.saving-*", "close D/plans.json.saving-*",
          "rename D/plans.json.saving-* D/plans.json", "fsync D", "close D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.set_up();
        PlanStore s = store();
        s.load();
        std::vector<std::string> calls;
        {
            tovalo::testing::CallLog log;
            ASSERT_TRUE(s.save({{"a", false}, {"b", true}}));
            calls = log.calls();
        }
        const std::regex unique("(saving|unreadable)-[0-9a-f-]+");
        for (std::string& call : calls) {
            // Both the canonical and the given folder path are replaced, since the calls may use
            // either.
            for (const std::string& folder : {fs::canonical(dir).string(), dir.string()}) {
                for (std::size_t at; (at = call.find(folder)) != std::string::npos;)
                    call.replace(at, folder.size(), "D");
            }
            // The regex keeps the kind of name and replaces its unique hex part with *, so
            // expected lists can be written out.
            call = std::regex_replace(call, unique, "$1-*");
        }
        EXPECT_EQ(calls, c.calls);
    }
}
#endif

TEST_F(PlanStoreTest, ASaveGoesOnlyToTheFolderTheFileWasReadFrom)
{
    // A stick pulled out leaves its bare mount point, a share gone the same:
    // another folder at the path, which must not receive the plans.
    write(file, ONE);
    PlanStore s = store();
    ASSERT_EQ(s.load(), (PlanList{{"a", false}}));
    // The folder is moved away and an empty one is created at its path, as when a device is
    // removed and its mount point remains.
    const fs::path away = dir.string() + "-away";
    fs::rename(dir, away);
    fs::create_directories(dir);
    EXPECT_FALSE(s.save({{"a", false}, {"b", true}}));
    EXPECT_EQ(s.sync({{"a", false}, {"b", true}}).outcome, PlanStore::SyncOutcome::Failed);
    // The store checks the folder's identity against the one it read from, so nothing is written
    // into the new folder.
    EXPECT_TRUE(entries().empty()) << "nothing written into the folder that took the path";
    // The folder back where it was: saves go on, with nothing of theirs lost.
    fs::remove(dir);
    fs::rename(away, dir);
    EXPECT_EQ(s.sync({{"a", false}, {"b", true}}).outcome, PlanStore::SyncOutcome::Saved);
    EXPECT_EQ(read(file), TWO);
}

TEST_F(PlanStoreTest, SyncNeverWritesOverAVersionItHasNotRead)
{
    write(file, ONE);
    PlanStore s = store();
    s.load();
    EXPECT_EQ(s.check().outcome, PlanStore::SyncOutcome::Unchanged);
    // Another writer renames a new version over it, as sync clients do.
    write(dir / "new", TWO);
    // Renaming a new version over the file gives it a new identity.
    fs::rename(dir / "new", file);
    const PlanList mine{{"a", false}, {"c", false}};
    const auto found = s.sync(mine);
    ASSERT_EQ(found.outcome, PlanStore::SyncOutcome::Changed);
    EXPECT_EQ(found.plans, (PlanList{{"a", false}, {"b", true}}));
    // The sync returns their plans for merging and writes nothing.
    EXPECT_EQ(read(file), TWO) << "their version is read, not written over";
    // Once read, it is the version a save may replace; and its own save is no
    // other writer's.
    EXPECT_EQ(s.sync(mine).outcome, PlanStore::SyncOutcome::Saved);
    // The store's own save does not count as another writer's change.
    EXPECT_EQ(s.check().outcome, PlanStore::SyncOutcome::Unchanged);
    // The same size at the same moment, in place: told by the content.
    const std::string same_size = tovalo::serialize_plans({{"a", false}, {"d", false}}, "\n");
    // The same size written at about the same moment cannot be told apart by size or time, so only
    // the content reveals the change.
    ASSERT_EQ(same_size.size(), read(file).size());
    write(file, same_size);
    EXPECT_EQ(s.check().outcome, PlanStore::SyncOutcome::Changed);
}

TEST_F(PlanStoreTest, AFileHalfWrittenWhenReadIsReadAgainAndNeverSetAsideOnceWhole)
{
    // Whole by the second look.
    write(file, TWO.substr(0, 20));
    PlanStore s = store();
    // The first pause makes the file whole, so the second read succeeds and load reports Loaded.
    s.set_pause([&](std::chrono::milliseconds) {
        if (++pauses == 1)
            write(file, TWO);
    });
    EXPECT_EQ(s.load(), (PlanList{{"a", false}, {"b", true}}));
    EXPECT_EQ(s.last_load(), PlanStore::LoadOutcome::Loaded);

    // Damaged at every look at the start, then written whole by its writer:
    // the whole version is read, and nothing is set aside.
    write(file, TWO.substr(0, 20));
    PlanStore late = store();
    EXPECT_TRUE(late.load().empty());
    // A load whose reads all fail pauses between them: with N tries it makes N − 1 pauses, added
    // to the one pause counted earlier.
    EXPECT_EQ(pauses, 1 + PlanStore::SETTLE_TRIES - 1) << "read again before it counts";
    write(file, TWO);
    // The whole version is picked up by check. Nothing is set aside, because the failed start was
    // not taken as final damage.
    const auto found = late.check();
    EXPECT_EQ(found.outcome, PlanStore::SyncOutcome::Changed);
    EXPECT_EQ(late.sync({{"a", false}}).outcome, PlanStore::SyncOutcome::Saved);
    EXPECT_EQ(entries(), std::vector<std::string>{"plans.json"});
}

TEST_F(PlanStoreTest, AStickMountedAgainIsTheSameFolderOnlyWhileItHoldsTheSameFile)
{
    // Every identity as a FUSE driver reports it; the folder's device number
    // changes with each mount, its inode (the root's) does not.
    std::uint64_t mount = 1;
    // The hook rewrites every reported identity: all claim the FUSE file system, and the folder's
    // device follows the mount counter.
    ops.seen_as = [&](const fs::path& p, FileOps::Identity& i) {
        i.file_system = FileOps::FUSE_FILE_SYSTEM;
        if (p == dir)
            i.device = mount;
    };
    write(file, ONE);
    PlanStore s = store();
    s.load();
    ++mount; // the same stick, mounted again
    // After a remount with the same file, the folder's new identity makes the store read again
    // first, returning Changed; the next sync saves.
    EXPECT_EQ(s.sync({{"a", false}, {"b", true}}).outcome, PlanStore::SyncOutcome::Changed)
        << "read again first: its identity is new";
    EXPECT_EQ(s.sync({{"a", false}, {"b", true}}).outcome, PlanStore::SyncOutcome::Saved);
    EXPECT_EQ(read(file), TWO);
    // Another stick at the path, its folder the same inode, its plans its own.
    ++mount;
    write(file, ONE);
    // After another remount, the file's content differs from the version the store knows, so the
    // sync fails and the file is not written.
    EXPECT_EQ(s.sync({{"a", false}, {"c", false}}).outcome, PlanStore::SyncOutcome::Failed);
    EXPECT_EQ(read(file), ONE);
}

TEST_F(PlanStoreTest, OnAFuseFolderTheContentIsComparedWhateverTheIdentitySays)
{
    // A network folder's client shows a cached identity for seconds after
    // another computer wrote the file.
    write(file, ONE);
    PlanStore s = store();
    s.load();
    FileOps::Identity before;
    ASSERT_TRUE(ops.identify(file, before));
    // From now on the file always reports its earlier identity, as a client with a stale cache
    // would.
    ops.seen_as = [&](const fs::path& p, FileOps::Identity& i) {
        i.file_system = FileOps::FUSE_FILE_SYSTEM;
        if (p == file)
            i = before, i.file_system = FileOps::FUSE_FILE_SYSTEM;
    };
    // Loading again records the identity as the hook shows it, so only the content can reveal the
    // change below.
    s.load(); // known as the client shows it
    write(file, TWO);
    EXPECT_EQ(s.check().outcome, PlanStore::SyncOutcome::Changed);
}

TEST_F(PlanStoreTest, AFileDeletedForGoodIsReportedOnce)
{
    write(file, ONE);
    PlanStore s = store();
    s.load();
    fs::remove(file);
    // Gone is reported once. After that the missing file is the known state, so the next check is
    // Unchanged.
    EXPECT_EQ(s.check().outcome, PlanStore::SyncOutcome::Gone);
    EXPECT_EQ(s.check().outcome, PlanStore::SyncOutcome::Unchanged);
}
