#include "edge_window/window_system.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#ifndef _WIN32
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_extension_t, for an extension of no library's
#else
#include <windows.h>
#endif

namespace tovalo::window_system {

#ifndef _WIN32
xcb_connection_t* x11_connection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t x11_root(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t x11_atom(xcb_connection_t* c, const char* name, bool only_if_exists)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c,
        xcb_intern_atom(c, only_if_exists ? 1 : 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

namespace {

// The whole value of a property, or nothing when the window has none of this type.
std::vector<char> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                           xcb_atom_t type)
{
    std::vector<char> value;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr);
    if (reply && reply->type == type) {
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
        value.assign(data, data + xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return value;
}

// XWayland 23.1 and later announce themselves by an extension; every version
// names its outputs XWAYLAND0, XWAYLAND1...
xcb_extension_t xwayland_extension{"XWAYLAND", 0};

bool is_xwayland(xcb_connection_t* c)
{
    // libxcb keeps the answer (asked for by ask_ahead, or now).
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(c, &xwayland_extension);
    const bool announced = reply && reply->present;
    if (announced)
        return true;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [](const QScreen* screen) {
        return screen->name().startsWith(QLatin1String("XWAYLAND"));
    });
}

// The name the running window manager gives its check window (EWMH).
std::string window_manager_name(xcb_connection_t* c)
{
    const std::vector<char> check =
        property(c, x11_root(c), x11_atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t window = 0;
    std::memcpy(&window, check.data(), sizeof window);
    const std::vector<char> name =
        property(c, window, x11_atom(c, "_NET_WM_NAME"), x11_atom(c, "UTF8_STRING"));
    return std::string(name.begin(), name.end());
}

} // namespace
#endif

void send_queued()
{
#ifndef _WIN32
    if (xcb_connection_t* c = x11_connection())
        xcb_flush(c);
#endif
}

void ask_ahead()
{
#ifndef _WIN32
    if (xcb_connection_t* c = x11_connection()) {
        xcb_prefetch_extension_data(c, &xwayland_extension);
        xcb_flush(c);
    }
#endif
}

WindowKind window_kind()
{
    DisplayFacts facts;
#ifdef _WIN32
    facts.windows = true;
#else
    xcb_connection_t* c = x11_connection();
    facts.x11 = c && QGuiApplication::platformName() == QLatin1String("xcb");
    if (facts.x11) {
        facts.xwayland = is_xwayland(c);
        if (facts.xwayland)
            facts.window_manager = window_manager_name(c);
    }
#endif
    return choose_window_kind(facts);
}

Geometry primary_screen_area()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect area = screen->geometry();
    return {area.x(), area.y(), area.width(), area.height()};
}

Qt::WindowFlags window_flags(const WindowKind& kind)
{
    // Frameless: no title bar, no frame, no handles to move or resize it.
    const Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    // Left out of the window manager's care (override-redirect on X11), it stands
    // exactly where it is put. Tool keeps it out of the taskbar.
    if (!kind.managed)
        return flags | Qt::Tool | Qt::X11BypassWindowManagerHint;
    // Managed: an ordinary window, which the window manager places where it asks
    // and keeps above the others. Tool would make it the transient of an unmapped
    // window, which some window managers then place in a corner.
    return flags;
}

void track_leave_promptly([[maybe_unused]] QWidget* window)
{
#ifdef _WIN32
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER,
                          reinterpret_cast<HWND>(window->winId()), LEAVE_CHECK_MS};
    TrackMouseEvent(&track);
#endif
}

void keep_out_of_taskbar([[maybe_unused]] QWidget* window)
{
#ifndef _WIN32
    xcb_connection_t* c = x11_connection();
    if (!c)
        return;
    // Qt keeps the states it does not set itself when it maps the window.
    const xcb_atom_t states[] = {x11_atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 x11_atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->winId()),
                        x11_atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
#endif
}

#ifndef _WIN32
namespace {

// The root's child that holds this window: the window itself, or the frame a
// window manager put around it. Nothing when the tree cannot be read.
std::optional<xcb_window_t> top_level(xcb_connection_t* c, xcb_window_t w)
{
    for (int depth = 0; depth < 64; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            return std::nullopt;
        const xcb_window_t parent = tree->parent;
        const bool at_root = parent == tree->root || parent == XCB_WINDOW_NONE;
        std::free(tree);
        if (at_root)
            return w;
        w = parent;
    }
    return std::nullopt;
}

} // namespace
#endif

std::optional<bool> pointer_on([[maybe_unused]] const QWidget* window)
{
#ifndef _WIN32
    xcb_connection_t* c = x11_connection();
    if (!c)
        return std::nullopt;
    xcb_query_pointer_reply_t* pointer =
        xcb_query_pointer_reply(c, xcb_query_pointer(c, x11_root(c)), nullptr);
    if (!pointer)
        return std::nullopt;
    const xcb_window_t under =
        pointer->same_screen ? pointer->child : xcb_window_t(XCB_WINDOW_NONE);
    std::free(pointer);
    if (under == XCB_WINDOW_NONE)
        return false;
    // Asked at every motion over the window: its top level is looked up again
    // only when the pointer is not over the one found last (a window manager
    // may have framed it since).
    static xcb_window_t known_window = XCB_WINDOW_NONE, known_top = XCB_WINDOW_NONE;
    const auto own = static_cast<xcb_window_t>(window->winId());
    if (own == known_window && under == known_top)
        return true;
    const std::optional<xcb_window_t> top = top_level(c, own);
    if (!top)
        return std::nullopt;
    known_window = own;
    known_top = *top;
    return under == *top;
#else
    return std::nullopt;
#endif
}

} // namespace tovalo::window_system
