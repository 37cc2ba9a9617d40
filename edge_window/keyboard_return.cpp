#include "edge_window/keyboard_return.h"

#include <utility>

#include <QGuiApplication>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>
#endif

#include "edge_window/window_system.h"

namespace tovalo {

#ifdef _WIN32

void KeyboardReturn::remember(const QWidget& note)
{
    const HWND foreground = GetForegroundWindow();
    if (!foreground || foreground == reinterpret_cast<HWND>(note.winId()))
        return;
    _foreground = reinterpret_cast<std::uintptr_t>(foreground);
}

namespace {

// The window Windows activates when the active one goes away: the next one
// down the stacking order that is shown, takes input and is no tool window
// (the taskbar, a floating palette). The note's own are passed over.
HWND next_window(HWND note)
{
    for (HWND w = GetWindow(note, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == note || !IsWindowVisible(w) || !IsWindowEnabled(w) ||
            (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) ||
            GetWindow(w, GW_OWNER) == note)
            continue;
        return w;
    }
    return nullptr;
}

} // namespace

bool KeyboardReturn::give_back(const QWidget& note)
{
    const HWND own = reinterpret_cast<HWND>(note.winId());
    HWND previous = reinterpret_cast<HWND>(std::exchange(_foreground, 0));
    // Given away already: Qt hears of an activation a moment after Windows made it.
    if (GetForegroundWindow() != own)
        return true;
    if (!previous || !IsWindow(previous) || !IsWindowVisible(previous))
        previous = next_window(own);
    // The foreground program may hand the foreground on.
    return previous && SetForegroundWindow(previous);
}

#else

namespace {

// The window manager's active window, when one runs and says so.
xcb_window_t active_window(xcb_connection_t* c)
{
    const xcb_atom_t net_active = window_system::x11_atom(c, "_NET_ACTIVE_WINDOW", true);
    if (net_active == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window_system::x11_root(c), net_active, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t window = 0; // None
    if (reply && xcb_get_property_value_length(reply) == 4)
        window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return window;
}

// True for the note's window and anything inside it (Qt's input-method and
// other helper windows are children of the root, not of it).
bool belongs_to(xcb_connection_t* c, xcb_window_t window, xcb_window_t note)
{
    for (int depth = 0; window != XCB_WINDOW_NONE && depth < 64; ++depth) {
        if (window == note)
            return true;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return false;
        const xcb_window_t parent = tree->parent;
        const bool at_root = parent == tree->root;
        std::free(tree);
        if (at_root)
            return false;
        window = parent;
    }
    return false;
}

} // namespace

void KeyboardReturn::remember(const QWidget& note)
{
    xcb_connection_t* c = window_system::x11_connection();
    if (!c)
        return;
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!focus)
        return;
    const xcb_window_t focused = focus->focus;
    std::free(focus);
    const auto own = static_cast<xcb_window_t>(note.winId());
    if (focused > XCB_INPUT_FOCUS_POINTER_ROOT && belongs_to(c, focused, own))
        return;
    _focus = focused;
    const xcb_window_t active = active_window(c);
    _active = active == own ? xcb_window_t(XCB_WINDOW_NONE) : active;
}

bool KeyboardReturn::give_back(const QWidget& note)
{
    xcb_connection_t* c = window_system::x11_connection();
    if (!c || !_focus)
        return true; // nothing remembered
    const xcb_window_t focus = *std::exchange(_focus, std::nullopt);
    const xcb_window_t active = std::exchange(_active, XCB_WINDOW_NONE);
    // Straight to the window that had it: an override-redirect window took the
    // keyboard without the window manager, which may still count that window as
    // active and ignore a request for it. A window gone or unmapped since is an
    // error, checked here so that it never reaches Qt; the pointer then decides.
    xcb_void_cookie_t cookie =
        xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, focus, XCB_CURRENT_TIME);
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        std::free(error);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            XCB_CURRENT_TIME);
    }
    // And the window manager is told, as a pager would, so that its idea of the
    // active window (its title bar, its focus order) agrees.
    if (active != XCB_WINDOW_NONE && active != static_cast<xcb_window_t>(note.winId())) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = active;
        message.type = window_system::x11_atom(c, "_NET_ACTIVE_WINDOW", true);
        message.data.data32[0] = 2; // from a pager: not subject to focus-stealing rules
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, window_system::x11_root(c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(c);
    return true;
}

#endif

} // namespace tovalo
