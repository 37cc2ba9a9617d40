#pragma once

#include <filesystem>
#include <optional>

#include <QPixmap>

namespace tovalo {

// The PNG picture at path, or no value when nothing is there or it cannot be
// read or decoded. Reports nothing either way.
std::optional<QPixmap> load_png(const std::filesystem::path& path);

} // namespace tovalo
