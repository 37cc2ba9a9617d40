#include "app/win32_run_key.h"

#include <gtest/gtest.h>

#include "app/login_entry.h"
#include "app/run_key_autostart.h"

// The account's real Run key (Wine's registry when run here), under a value
// name of the test's own.
TEST(Win32RunKey, TurnsOnAndOffThroughTheRegistry)
{
    tovalo::Win32RunKey key;
    const std::wstring exe = L"C:\\Users\\测试 100%\\tovalo.exe";
    const std::wstring name = L"tovalo-test-win32-run-key";
    tovalo::RunKeyAutostart autostart(key, exe, name);
    ASSERT_FALSE(autostart.set_enabled(false));
    EXPECT_FALSE(autostart.enabled());

    ASSERT_FALSE(autostart.set_enabled(true));
    EXPECT_TRUE(autostart.enabled());
    bool found = false;
    for (const auto& value : key.values())
        found |= value.name == name && value.data == tovalo::login_entry::run_command(exe);
    EXPECT_TRUE(found);

    ASSERT_FALSE(autostart.set_enabled(false));
    EXPECT_FALSE(autostart.enabled());
    for (const auto& value : key.values())
        EXPECT_NE(value.name, name);
}
