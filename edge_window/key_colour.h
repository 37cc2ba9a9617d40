#pragma once

#include <QColor>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include "edge_window/window_kind.h"

namespace tovalo::key_colour {

using Support = SeeThrough;

// Windows: the window's opacity while keyed; rounds to 255 of 255.
inline constexpr qreal KEEPS_LAYERED_OPACITY = 0.999;

// Asks the platform to make the key colour transparent the way the display
// honours (Alpha: the window gets an alpha channel, so it must not exist yet);
// never reports a refusal.
Support request(QWidget* window, const QColor& key, SeeThrough wanted);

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
