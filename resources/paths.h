#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace tovalo {

// The directory of the running executable, absolute, with symbolic links resolved.
// Empty if the platform cannot tell.
std::filesystem::path executable_dir();

// Fixed once at start-up by init_paths(), before the main window exists.
extern std::filesystem::path APP_DIR;
extern std::filesystem::path RESOURCE_DIR;
extern std::filesystem::path DATA_FILE;

void init_paths();

// RESOURCE_DIR joined with the components, in order. Tests nothing on disk.
std::filesystem::path resource_path(std::initializer_list<std::string_view> components);

} // namespace tovalo
