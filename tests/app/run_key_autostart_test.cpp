/*
 * Exercises RunKeyAutostart against FakeRunKey, an in-memory map behind the RunKey interface, so
 * turning autostart on and off is checked without the registry. set_enabled returns an empty
 * optional on success and otherwise a failure carrying the code, a denied flag and the key's
 * place. enabled() reports whether any value starts this executable, judged by path or by an
 * optional identity function, so values under other names are recognised and removed while other
 * programs' values stay. One Windows-only test runs on real files and their 8.3 short names.
 */
#include "app/run_key_autostart.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>

#ifdef _WIN32
#include <windows.h>
#endif

#include "app/login_entry.h"
#include "app/run_key.h"
#include "resources/folder_identity.h"

namespace {

using tovalo::RunKey;
using tovalo::RunKeyAutostart;

// The registry's Run key, in memory; refuses writes when told to, as a policy does.
class FakeRunKey final : public RunKey {
public:
    std::vector<Value> values() const override
    {
        std::vector<Value> found;
        // Values come back in map order, sorted by name.
        for (const auto& [name, data] : entries)
            found.push_back({name, data});
        return found;
    }
    int set(const std::wstring& name, const std::wstring& data) override
    {
        // A non-zero refusal is returned as the error code and nothing changes; 0 lets every write
        // through.
        if (refusal)
            return refusal;
        entries[name] = data;
        return 0;
    }
    int remove(const std::wstring& name) override
    {
        if (refusal)
            return refusal;
        entries.erase(name);
        return 0;
    }
    std::string place() const override { return "HKCU\\Run"; }

    std::map<std::wstring, std::wstring> entries;
    int refusal = 0;
};

// The path holds a space, non-ASCII characters and '%'.
const std::wstring EXE = L"C:\\Users\\u\\便签 %\\tovalo.exe";
const std::wstring NAME = L"tovalo-0123456789abcdef";

} // namespace

TEST(RunKeyAutostart, TurnsOnAndOffThisFolderOnly)
{
    FakeRunKey key;
    key.entries[L"OneDrive"] = L"\"C:\\Program Files\\OneDrive\\OneDrive.exe\" /background";
    RunKeyAutostart autostart(key, EXE, NAME);
    // Only another program's value is present, so autostart counts as off.
    EXPECT_FALSE(autostart.enabled());

    // set_enabled returns an empty optional on success, so EXPECT_FALSE means it worked.
    EXPECT_FALSE(autostart.set_enabled(true));
    EXPECT_TRUE(autostart.enabled());
    EXPECT_EQ(key.entries[NAME], L"\"" + EXE + L"\"");

    EXPECT_FALSE(autostart.set_enabled(false));
    EXPECT_FALSE(autostart.enabled());
    EXPECT_EQ(key.entries.count(NAME), 0u);
    EXPECT_EQ(key.entries.size(), 1u); // the other program's value stays
}

TEST(RunKeyAutostart, AMovedFoldersOldValueIsNotOnHere)
{
    FakeRunKey key;
    // Written where the folder was before, under the same value name.
    key.entries[NAME] = L"\"D:\\old\\tovalo.exe\"";
    key.entries[L"tovalo-ffffffffffffffff"] = L"\"E:\\copy\\tovalo.exe\"";
    RunKeyAutostart autostart(key, EXE, NAME);
    EXPECT_FALSE(autostart.enabled());
    EXPECT_FALSE(autostart.set_enabled(true));
    EXPECT_EQ(key.entries[NAME], L"\"" + EXE + L"\"");
    EXPECT_TRUE(autostart.enabled());
    // Off removes what starts this program, also by another name, and nothing else.
    key.entries[L"Tovalo by hand"] = L"c:/users/u/便签 %/TOVALO.EXE";
    EXPECT_FALSE(autostart.set_enabled(false));
    EXPECT_FALSE(autostart.enabled());
    EXPECT_EQ(key.entries.size(), 1u);
    EXPECT_EQ(key.entries.count(L"tovalo-ffffffffffffffff"), 1u);
}

TEST(RunKeyAutostart, ARefusalIsReportedWithItsPlace)
{
    FakeRunKey key;
    key.refusal = 5; // ERROR_ACCESS_DENIED
    RunKeyAutostart autostart(key, EXE, NAME);
    // With every write refused, set_enabled reports the failure, and enabled() stays false.
    const auto failure = autostart.set_enabled(true);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->denied);
    EXPECT_EQ(failure->code, 5);
    EXPECT_EQ(failure->place, "HKCU\\Run");
    EXPECT_FALSE(autostart.enabled());
}

TEST(RunKeyAutostart, EverySpellingOfThisExecutableIsThisExecutable)
{
    // Told by what the file system says a path is, not by how it is written.
    FakeRunKey key;
    const std::wstring short_exe = L"C:\\USERS\\U\\____~S1U\\TOVALO.EXE";
    // Both spellings map to the same identity, so the left-over value under another name is
    // recognised even though its text differs from EXE.
    const auto identity = [&](std::wstring_view path) {
        const std::wstring p(path);
        return p == short_exe || p == EXE ? std::string("one") : std::string("other");
    };
    key.entries[L"tovalo-left-over"] = L"\"" + short_exe + L"\"";
    key.entries[L"OneDrive"] = L"\"C:\\Program Files\\OneDrive\\OneDrive.exe\" /background";
    RunKeyAutostart autostart(key, EXE, NAME, identity);
    EXPECT_TRUE(autostart.enabled());
    EXPECT_FALSE(autostart.set_enabled(true));
    // Enabling when a matching value already exists adds no second value.
    EXPECT_EQ(key.entries.size(), 2u); // nothing added beside it
    EXPECT_FALSE(autostart.set_enabled(false));
    EXPECT_FALSE(autostart.enabled());
    EXPECT_EQ(key.entries.size(), 1u);
    EXPECT_EQ(key.entries.count(L"OneDrive"), 1u);
}

#ifdef _WIN32
TEST(RunKeyAutostart, AStartThroughTheShortNameWritesTheLongPathUnderTheSameName)
{
    // The folder a user unpacked into, and the 8.3 spelling a shortcut may use.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / L"下载 的程序 run key" / L"tovalo";
    std::filesystem::remove_all(folder.parent_path());
    std::filesystem::create_directories(folder);
    const std::filesystem::path exe = folder / L"tovalo.exe";
    std::ofstream(exe) << "MZ";
    const std::filesystem::path long_exe = tovalo::spelled_path(exe);
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(exe.c_str(), buffer, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    std::wstring short_exe(buffer, length);
    // The short spelling must not contain the long name; otherwise the test has nothing to
    // compare.
    ASSERT_EQ(short_exe.find(L"下载"), std::wstring::npos) << "no short name was made";
    std::wstring upper_exe = long_exe.wstring();
    for (wchar_t& c : upper_exe)
        c = static_cast<wchar_t>(std::towupper(c));

    FakeRunKey key;
    const auto started_as = [&](const std::wstring& path) {
        // for_executable builds the autostart from the path the program was started as.
        return RunKeyAutostart::for_executable(key, std::filesystem::path(path));
    };
    {
        RunKeyAutostart through_short = started_as(short_exe);
        EXPECT_FALSE(through_short.set_enabled(true));
    }
    ASSERT_EQ(key.entries.size(), 1u);
    const auto [name, data] = *key.entries.begin();
    // Though started through the short name, the value holds the long path that spelled_path
    // gives.
    EXPECT_EQ(data, L"\"" + long_exe.wstring() + L"\"");
    EXPECT_NE(data.find(L"下载 的程序 run key"), std::wstring::npos);
    // Every spelling of the same file finds the value and reuses its name, so the count stays at
    // one.
    for (const std::wstring& spelling : {exe.wstring(), short_exe, upper_exe}) {
        SCOPED_TRACE(std::filesystem::path(spelling).string());
        RunKeyAutostart again = started_as(spelling);
        EXPECT_TRUE(again.enabled());
        EXPECT_FALSE(again.set_enabled(true));
        EXPECT_EQ(key.entries.size(), 1u);
        EXPECT_EQ(key.entries.begin()->first, name);
    }
    // A value an older copy wrote through the short name goes with the untick.
    key.entries[L"tovalo-0000000000000000"] = L"\"" + short_exe + L"\"";
    RunKeyAutostart through_long = started_as(exe.wstring());
    EXPECT_FALSE(through_long.set_enabled(false));
    EXPECT_TRUE(key.entries.empty());
    std::filesystem::remove_all(folder.parent_path());
}
#endif
