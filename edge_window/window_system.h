#pragma once

#include <optional>

#include <QtCore/qnamespace.h>

#ifndef _WIN32
#include <xcb/xcb.h>
#endif

#include "edge_window/dock.h"
#include "edge_window/window_kind.h"

class QWidget;

namespace tovalo::window_system {

// Sends the requests queued for the window system at once, without waiting for
// an answer. X11 otherwise keeps them until the event loop next waits; Windows
// queues none, and there this does nothing.
void send_queued();

// The window the display lets the note be (needs the application's display).
WindowKind window_kind();
// Sends what window_kind() will ask the display, so that its answer is on its
// way while the program does other things: no waiting for it before the map.
void ask_ahead();

// The flags of a note's window of this kind.
Qt::WindowFlags window_flags(const WindowKind& kind);

// The primary screen's rectangle on the desktop, origin included; empty when
// there is no screen at all for a moment.
Geometry primary_screen_area();

// Asks the window manager to leave the managed window out of the taskbar and the
// pager, as a note at the screen's edge. Before the window is first shown.
void keep_out_of_taskbar(QWidget* window);

// Whether the pointer is over this top-level window as the window system sees
// it, or nothing when it cannot tell. Under XWayland this holds where the
// pointer's position does not: once the pointer is over a Wayland surface the X
// server keeps the position where it left its X windows.
std::optional<bool> pointer_on(const QWidget* window);

// The pointer entered the window: its leave is to be reported promptly. Wine
// checks for the leave a window asked for on a timer of the hover time, 400 ms
// by default, so that the panel started back up to that much late; asking for
// a hover of LEAVE_CHECK_MS as well makes it look that often. Windows reports
// the leave at once either way, and sends one hover message nobody reads.
// Nothing elsewhere.
inline constexpr unsigned LEAVE_CHECK_MS = 20;
void track_leave_promptly(QWidget* window);

#ifndef _WIN32
// The application's X connection, or null on another platform.
xcb_connection_t* x11_connection();
xcb_window_t x11_root(xcb_connection_t* c);
// XCB_ATOM_NONE when only_if_exists and no client has named it yet.
xcb_atom_t x11_atom(xcb_connection_t* c, const char* name, bool only_if_exists = false);
#endif

} // namespace tovalo::window_system
