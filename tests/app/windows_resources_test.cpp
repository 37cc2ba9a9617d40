// The Windows program's resources, compiled by windres into this test as into
// tovalo.exe: the icon at every size Windows asks for, and the version.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <windows.h>

namespace {

#pragma pack(push, 2)
// Mirrors one entry of a group icon resource; the 2-byte packing keeps each field at its offset in
// the resource bytes, so no padding comes between bytes and id.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
// entries[1] stands in for the run of count entries that follows the header; the loop below reads
// past index 0 into the resource data.
struct GroupIcon {
    WORD reserved, type, count;
    GroupIconEntry entries[1];
};
#pragma pack(pop)

} // namespace

TEST(WindowsResources, TheIconHoldsEverySize)
{
    HRSRC found = FindResourceW(nullptr, L"IDI_TOVALO", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(found, nullptr);
    const auto* group = static_cast<const GroupIcon*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_NE(group, nullptr);
    std::set<int> sizes;
    for (WORD i = 0; i < group->count; ++i) {
        const GroupIconEntry& e = group->entries[i];
        // An entry's width is one byte, so 256 pixels is stored as 0; such an entry goes into the
        // set as 256.
        sizes.insert(e.width == 0 ? 256 : e.width);
        EXPECT_EQ(e.width, e.height);
        EXPECT_EQ(e.bits, 32);
    }
    // Both sets must match exactly: a missing size or an extra one fails, while repeated entries
    // of one size collapse in the set.
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 256}));
}

TEST(WindowsResources, TheVersionIsTheProjectsVersion)
{
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));
    wchar_t* version = nullptr;
    UINT length = 0;
    // The path names one language and code page block; a version resource written under another
    // block makes this query fail.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\080404b0\\ProductVersion",
                               reinterpret_cast<void**>(&version), &length));
    // The empty wide literal in front joins the macro's string into a wide literal by
    // concatenation.
    EXPECT_EQ(std::wstring(version), std::wstring(L"" TOVALO_VERSION_W));
}
