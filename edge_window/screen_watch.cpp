/*
 * Calls the changed callback when another screen becomes primary or the primary screen's geometry
 * changes, keeping one geometry connection.
 */
#include "edge_window/screen_watch.h"

#include <utility>

#include <QGuiApplication>
#include <QScreen>

namespace tovalo {

ScreenWatch::ScreenWatch(std::function<void()> changed, QObject* parent)
    : QObject(parent), _changed(std::move(changed))
{
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
        watch(screen);
        _changed();
    });
    watch(QGuiApplication::primaryScreen());
}

void ScreenWatch::watch(QScreen* screen)
{
    // Drops the former screen's connection first, so it no longer reports.
    disconnect(_geometry_watch);
    if (screen)
        _geometry_watch = connect(screen, &QScreen::geometryChanged, this, [this] { _changed(); });
}

} // namespace tovalo
