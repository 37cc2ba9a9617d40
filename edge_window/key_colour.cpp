#include "edge_window/key_colour.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>

#include "edge_window/layered_window.h"
#include "edge_window/tab_picture.h"

#ifndef _WIN32
#include <vector>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "edge_window/loaded_library.h"
#endif

namespace tovalo::key_colour {

Support request([[maybe_unused]] QWidget* window, [[maybe_unused]] const QColor& key,
                [[maybe_unused]] SeeThrough wanted)
{
#ifdef _WIN32
    // Qt drops the layered style of a frameless window without alpha at full
    // opacity whenever it repaints it, and the colour key with it. Just below
    // full opacity (still 255 of 255) the window stays layered, and Qt paints it
    // as an ordinary one: the key set here holds.
    window->setWindowOpacity(KEEPS_LAYERED_OPACITY);
    const bool keyed = set_layered_colour_key(
        static_cast<std::uintptr_t>(window->winId()), static_cast<std::uint8_t>(key.red()),
        static_cast<std::uint8_t>(key.green()), static_cast<std::uint8_t>(key.blue()));
    return keyed ? Support::ColourKey : Support::None;
#else
    // X11 has no colour key, but shaped windows (the window cuts the key colour
    // out) and, under a compositor, windows with an alpha channel.
    if (wanted == Support::Alpha)
        window->setAttribute(Qt::WA_TranslucentBackground);
    return wanted;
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
            const bool opaque =
                x < image.width() && qAlpha(line[x]) > 0 && (line[x] & 0xFFFFFF) != key_rgb;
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

QRegion visible_region(QSize window, int tab_width, const QRegion* picture_pixels,
                       QSize picture_size)
{
    const int tab = std::min(tab_width, window.width());
    QRegion visible;
    if (picture_pixels) {
        visible = picture_pixels->translated(
                      TabPicture::offset(QSize(tab_width, window.height()), picture_size)) &
                  QRegion(0, 0, tab, window.height());
    } else {
        visible = QRegion(0, 0, tab, window.height());
    }
    visible += QRegion(tab_width, 0, std::max(0, window.width() - tab_width), window.height());
    return visible;
}

void apply_shape([[maybe_unused]] QWidget* window, [[maybe_unused]] const QRegion& device_pixels)
{
#ifndef _WIN32
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    // The X server's shape extension, from the library Qt's own X support has loaded.
    static const LoadedLibrary library("libxcb-shape.so.0");
    static const auto shape_rectangles =
        library.get<decltype(xcb_shape_rectangles)>("xcb_shape_rectangles");
    if (!shape_rectangles)
        return;
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& r : device_pixels)
        rectangles.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                              static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
    shape_rectangles(x11->connection(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                     XCB_CLIP_ORDERING_UNSORTED, static_cast<xcb_window_t>(window->winId()), 0, 0,
                     static_cast<uint32_t>(rectangles.size()), rectangles.data());
    xcb_flush(x11->connection());
#endif
}

} // namespace tovalo::key_colour
