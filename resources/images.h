#pragma once

#include <filesystem>
#include <optional>

#include <QPixmap>

namespace tovalo {

// The PNG picture at path, or no value when nothing is there or it cannot be
// read or decoded. Reports nothing either way.
std::optional<QPixmap> load_png(const std::filesystem::path& path);

// The scales, besides 1, at which every picture is also painted, as name@1.25x.png
// and so on beside name.png.
inline constexpr double PICTURE_SCALES[] = {1.25, 1.5, 2, 3};
std::filesystem::path scaled_picture_path(const std::filesystem::path& path, double scale);

// The picture at path for a screen of this device pixel ratio, at the picture's
// own size in logical pixels and one picture pixel per screen pixel: the one
// painted for that scale, else the nearest larger (else smaller) one scaled
// without smoothing, so that no colour is blended into another; the 1x picture
// where no other is there. No value when there is no 1x picture either.
std::optional<QPixmap> load_picture(const std::filesystem::path& path, double device_pixel_ratio);

} // namespace tovalo
