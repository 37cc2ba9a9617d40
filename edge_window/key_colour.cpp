#include "edge_window/key_colour.h"

#include <QGuiApplication>
#include <QImage>

namespace tovalo::key_colour {

Support request([[maybe_unused]] QWidget* window, [[maybe_unused]] const QColor& key)
{
#ifdef _WIN32
    return set_layered_colour_key(window, key) ? Support::ColourKey : Support::None;
#else
    // X11 has no colour key, but shaped windows: the window cuts the key colour out.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return Support::Shape;
    return Support::None;
#endif
}

QRegion opaque_region(const QPixmap& picture, const QColor& key)
{
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb key_rgb = key.rgb() & 0xFFFFFF;
    QRegion region;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int run_start = -1;
        for (int x = 0; x <= image.width(); ++x) {
            const bool opaque = x < image.width() && qAlpha(line[x]) > 0 &&
                                (line[x] & 0xFFFFFF) != key_rgb;
            if (opaque && run_start < 0) {
                run_start = x;
            } else if (!opaque && run_start >= 0) {
                region += QRect(run_start, y, x - run_start, 1);
                run_start = -1;
            }
        }
    }
    return region;
}

} // namespace tovalo::key_colour
