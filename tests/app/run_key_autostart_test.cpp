#include "app/run_key_autostart.h"

#include <gtest/gtest.h>

#include <map>

#include "app/login_entry.h"
#include "app/run_key.h"

namespace {

using tovalo::RunKey;
using tovalo::RunKeyAutostart;

// The registry's Run key, in memory; refuses writes when told to, as a policy does.
class FakeRunKey final : public RunKey {
public:
    std::vector<Value> values() const override
    {
        std::vector<Value> found;
        for (const auto& [name, data] : entries)
            found.push_back({name, data});
        return found;
    }
    int set(const std::wstring& name, const std::wstring& data) override
    {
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

const std::wstring EXE = L"C:\\Users\\u\\便签 %\\tovalo.exe";
const std::wstring NAME = L"tovalo-0123456789abcdef";

} // namespace

TEST(RunKeyAutostart, TurnsOnAndOffThisFolderOnly)
{
    FakeRunKey key;
    key.entries[L"OneDrive"] = L"\"C:\\Program Files\\OneDrive\\OneDrive.exe\" /background";
    RunKeyAutostart autostart(key, EXE, NAME);
    EXPECT_FALSE(autostart.enabled());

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
    const auto failure = autostart.set_enabled(true);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->denied);
    EXPECT_EQ(failure->code, 5);
    EXPECT_EQ(failure->place, "HKCU\\Run");
    EXPECT_FALSE(autostart.enabled());
}
