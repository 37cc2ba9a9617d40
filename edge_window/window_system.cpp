#include "edge_window/window_system.h"

#include <QGuiApplication>

#ifndef _WIN32
#include <xcb/xcb.h>
#endif

namespace tovalo::window_system {

void send_queued()
{
#ifndef _WIN32
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection())
        xcb_flush(x11->connection());
#endif
}

} // namespace tovalo::window_system
