#pragma once

#include <QColor>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

namespace tovalo::key_colour {

enum class Support {
    ColourKey, // the platform makes the key colour transparent itself (Windows)
    Shape,     // X11: the window is shaped to the pixels that are not of the key colour
    None,      // e.g. Qt's offscreen platform: the key colour stays visible
};

// Windows: the window's opacity while keyed; rounds to 255 of 255.
inline constexpr qreal KEEPS_LAYERED_OPACITY = 0.999;

// Asks the platform to make the key colour transparent; never reports a refusal.
Support request(QWidget* window, const QColor& key);

// The pixels of picture that are neither transparent nor of the key colour.
QRegion opaque_region(const QPixmap& picture, const QColor& key);

// The pixels of a window of this size that are not see-through: the panel to the
// right of the tab, and in the tab only the picture's opaque pixels, centred as
// the tab centres the picture. Without a picture the whole tab is opaque. All
// sizes in device pixels.
QRegion visible_region(QSize window, int tab_width, const QRegion* picture_pixels,
                       QSize picture_size);

// Shapes the window to these device pixels (Support::Shape): exactly, at any
// scale, where Qt's own mask would round them to whole logical pixels.
void apply_shape(QWidget* window, const QRegion& device_pixels);

} // namespace tovalo::key_colour
