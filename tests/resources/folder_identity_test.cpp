/*
 * Tests that folder_identity gives one non-empty string for one folder, however its path is
 * spelled, and a different string for another folder. On Windows the spellings also include case
 * changes, the short 8.3 name, a trailing backslash and a followed link. file_identity is the
 * folder's identity followed by "/" and the file name. A folder that does not exist still gets a
 * distinct identity from its path. The fixture makes a per-process root holding a non-ASCII folder
 * and a second folder.
 */
#include "resources/folder_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <cwctype>

#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using tovalo::file_identity;
using tovalo::folder_identity;

namespace {

struct Folders : ::testing::Test {
    void SetUp() override
    {
#ifdef _WIN32
        const std::string id = std::to_string(GetCurrentProcessId());
#else
        const std::string id = std::to_string(::getpid());
#endif
        root = fs::temp_directory_path() / ("tovalo-identity-" + id);
        // The name mixes non-ASCII characters and spaces.
        folder = root / fs::path(u8"下载的程序 Tovalo Notes");
        other = root / "Other Folder";
        fs::create_directories(folder);
        fs::create_directories(other);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps teardown from throwing.
        fs::remove_all(root, ignored);
    }
    fs::path root, folder, other;
};

#ifdef _WIN32
std::wstring recased(std::wstring text, bool upper)
{
    for (wchar_t& c : text)
        c = upper ? static_cast<wchar_t>(std::towupper(c)) : static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring short_name(const fs::path& path)
{
    std::vector<wchar_t> buffer(MAX_PATH * 2);
    const DWORD length =
        GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    // GetShortPathNameW returns 0 on failure and the needed size when the buffer is too small;
    // both cases give an empty string.
    return length && length < buffer.size() ? std::wstring(buffer.data(), length) : std::wstring();
}
#endif

} // namespace

TEST_F(Folders, OneFolderHasOneIdentityHoweverItIsSpelled)
{
    const std::string identity = folder_identity(folder);
    ASSERT_FALSE(identity.empty());
    // "sub" does not exist, so "sub/.." must also be resolved to the folder.
    std::vector<fs::path> spellings = {folder, folder / "sub" / "..",
                                       root / "." / folder.filename()};
#ifdef _WIN32
    // Shortcuts and the Start menu spell a path as they like.
    spellings.emplace_back(recased(folder.wstring(), true));
    spellings.emplace_back(recased(folder.wstring(), false));
    const std::wstring short_spelling = short_name(folder);
    ASSERT_FALSE(short_spelling.empty());
    spellings.emplace_back(short_spelling);
    spellings.emplace_back(folder.wstring() + L"\\");
    // A link, where links can be made and followed (Wine 8 makes one it cannot open).
    const fs::path link = root / "link";
    std::error_code no_link;
    // The link is only tried when it was made and can be followed as a directory.
    if (CreateSymbolicLinkW(link.c_str(), folder.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
        fs::is_directory(link, no_link))
        spellings.push_back(link);
#endif
    for (const fs::path& spelling : spellings)
        EXPECT_EQ(folder_identity(spelling), identity) << spelling;
}

TEST_F(Folders, AnotherFolderHasAnotherIdentity)
{
    EXPECT_NE(folder_identity(other), folder_identity(folder));
    EXPECT_NE(folder_identity(root), folder_identity(folder));
}

TEST_F(Folders, AFileIsNamedWithinItsFolder)
{
    // The file's identity is its folder's identity plus "/plans.json".
    EXPECT_EQ(file_identity(folder / "plans.json"), folder_identity(folder) + "/plans.json");
#ifdef _WIN32
    EXPECT_EQ(file_identity(fs::path(recased(folder.wstring(), true)) / "plans.json"),
              file_identity(folder / "plans.json"));
#endif
    EXPECT_NE(file_identity(other / "plans.json"), file_identity(folder / "plans.json"));
}

TEST_F(Folders, AFolderThatIsNotThereIsToldByItsPath)
{
    const fs::path missing = root / "missing";
    // A missing folder still gets an identity, and a different one from another missing path.
    EXPECT_FALSE(folder_identity(missing).empty());
    EXPECT_NE(folder_identity(missing), folder_identity(root / "gone"));
}
