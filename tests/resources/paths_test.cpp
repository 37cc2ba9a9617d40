/*
 * Tests the path setup. executable_dir is absolute and holds the test binary, and init_paths sets
 * APP_DIR and RESOURCE_DIR to it and DATA_FILE to plans.json inside it. On POSIX a helper that
 * prints these paths is started from several working directories and through links, and its output
 * must not change. resource_path only joins path components onto a directory.
 */
#include "resources/paths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

TEST(AppDir, HoldsTheRunningExecutable)
{
    const fs::path dir = tovalo::executable_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(dir.is_absolute());
    // TEST_EXECUTABLE is defined outside the code as the test binary's name.
    EXPECT_TRUE(fs::is_regular_file(dir / TEST_EXECUTABLE)) << dir;
    tovalo::init_paths();
    EXPECT_EQ(tovalo::APP_DIR, dir);
    EXPECT_EQ(tovalo::RESOURCE_DIR, dir);
    EXPECT_EQ(tovalo::DATA_FILE, dir / "plans.json");
}

#ifndef _WIN32
namespace {

// Runs a shell command and returns what it printed.
std::string run(const std::string& command)
{
    std::string out;
    // Opens the command's output for reading; a failed popen gives an empty string.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 512> buffer{};
    // Reads in 512-byte pieces until the end of the output.
    while (fgets(buffer.data(), buffer.size(), pipe))
        out += buffer.data();
    pclose(pipe);
    return out;
}

struct TempDir {
    TempDir()
    {
        path = fs::temp_directory_path() / ("tovalo-paths-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

} // namespace

TEST(AppDir, IsTheExecutablesDirectoryWhateverTheStart)
{
    // canonical gives the helper's real location; the expected output is its folder and
    // folder/plans.json, each on its own line.
    const fs::path exe = fs::canonical(PRINT_APP_DIR);
    const std::string expected =
        exe.parent_path().string() + "\n" + (exe.parent_path() / "plans.json").string() + "\n";
    TempDir temp;
    fs::create_directories(temp.path / "elsewhere" / "deeper");
    fs::create_symlink(exe, temp.path / "elsewhere" / "link");
    // A link to the link: resolved all the way.
    fs::create_symlink(temp.path / "elsewhere" / "link", temp.path / "elsewhere" / "deeper" / "l2");

    // Started by absolute path from /, as ./ from its own folder, through one link, through two
    // links from /tmp, and by name through PATH.
    const std::string starts[] = {
        "cd / && '" + exe.string() + "'",
        "cd '" + exe.parent_path().string() + "' && ./" + exe.filename().string(),
        "cd '" + temp.path.string() + "' && ./elsewhere/link",
        "cd /tmp && '" + (temp.path / "elsewhere" / "deeper" / "l2").string() + "'",
        "cd '" + temp.path.string() + "' && PATH=\"" + (temp.path / "elsewhere").string() +
            ":$PATH\" link",
    };
    for (const std::string& start : starts) {
        SCOPED_TRACE(start);
        EXPECT_EQ(run(start), expected);
    }
}

#endif

TEST(ResourcePath, JoinsComponentsOntoTheResourceDirectoryWithoutTouchingTheDisk)
{
    const fs::path dir = fs::path("no") / "such" / "dir";
    EXPECT_EQ(tovalo::resource_path(dir, {"assets", "mascot_crayfish_peek.png"}),
              fs::path("no") / "such" / "dir" / "assets" / "mascot_crayfish_peek.png");
    // An empty component list gives the directory itself.
    EXPECT_EQ(tovalo::resource_path(dir, {}), dir);
}
