#pragma once

#include <filesystem>
#include <string>

namespace tovalo {

// The same text for one folder however its path is spelled, so that every start
// from it finds the copy already running there and the plans it rescued. On
// Windows, where shortcuts and the Start menu spell a path as they like, it is
// the path as the file system spells it (another letter case, a short 8.3 name,
// a link or a substituted drive all resolved), in upper case, as Windows
// compares names; the path as given, in upper case, when the folder cannot be
// opened. Elsewhere it is the path itself: start-up has resolved its links
// already, and a folder that hangs must not hang the start. UTF-8.
std::string folder_identity(const std::filesystem::path& folder);
// A file's name within its folder so told: folder_identity, a slash, its name.
std::string file_identity(const std::filesystem::path& file);
// A file or folder's path in the file system's own spelling, in its own letter
// case, every short 8.3 name and link resolved (Windows); the path itself,
// absolute, when it cannot be opened, and elsewhere.
std::filesystem::path spelled_path(const std::filesystem::path& path);

} // namespace tovalo
