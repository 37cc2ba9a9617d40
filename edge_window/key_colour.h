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

// Asks the platform to make the key colour transparent; never reports a refusal.
Support request(QWidget* window, const QColor& key);

// The pixels of picture that are neither transparent nor of the key colour.
QRegion opaque_region(const QPixmap& picture, const QColor& key);

} // namespace tovalo::key_colour
