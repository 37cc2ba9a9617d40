#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tovalo {

// The running executable, absolute, with symbolic links resolved; its directory.
// Empty if the platform cannot tell.
std::filesystem::path executable_file();
std::filesystem::path executable_dir();

// The program's directory, where its pictures lie, and its plan file: set once
// by init_paths() at start-up, before the main window exists, and read-only for
// everything else. The window and the store take theirs as arguments.
extern const std::filesystem::path& APP_DIR;
extern const std::filesystem::path& RESOURCE_DIR;
extern const std::filesystem::path& DATA_FILE;
// Where plans that could not be saved at the end wait for the next start in
// the same program folder: the account's own data folder ($XDG_DATA_HOME, or
// ~/.local/share; %LOCALAPPDATA% on Windows), tovalo/rescue-<a hash of
// DATA_FILE>.json. Empty when there is no such folder.
extern const std::filesystem::path& RESCUE_FILE;
// Beside it, tovalo/versions-<the same hash>.json: the recent versions of
// DATA_FILE read or written here (see SharedVersions). Empty with RESCUE_FILE.
extern const std::filesystem::path& VERSIONS_FILE;

// Sets the paths from the running executable's directory; later calls change nothing.
void init_paths();

// A short name, the same in every run, for one path: 16 hex digits (FNV-1a of
// its UTF-8 spelling). What the program keeps per program folder is named by it.
std::string path_hash(const std::filesystem::path& path);

// dir joined with the components, in order. Tests nothing on disk.
std::filesystem::path resource_path(const std::filesystem::path& dir,
                                    std::initializer_list<std::string_view> components);

} // namespace tovalo
