#pragma once

#include <string>

namespace tovalo {

// How the window's see-through parts around the tab's picture are made.
enum class SeeThrough {
    ColourKey, // the platform makes the key colour transparent itself (Windows)
    Shape,     // X11: the window is shaped to the pixels that are not of the key colour
    Alpha,     // the window has an alpha channel and paints those parts transparent
    None,      // e.g. Qt's offscreen platform: the key colour stays visible
};

// What the program finds about the display it starts on.
struct DisplayFacts {
    bool windows = false;       // Win32
    bool x11 = false;           // an X server (Qt's xcb platform)
    bool xwayland = false;      // that X server is a Wayland compositor's XWayland
    std::string window_manager; // the running X window manager's name, empty if none says
};

struct WindowKind {
    // Left to the window manager (an ordinary frameless window that it keeps above
    // the others) rather than override-redirect.
    bool managed = false;
    SeeThrough see_through = SeeThrough::None;
    // Pointer positions are off while the window moves and for a moment after:
    // XWayland reckons them from where it last placed the window.
    bool positions_lag = false;
    friend bool operator==(const WindowKind&, const WindowKind&) = default;
};

// Weston's X window manager names itself so. It keeps a managed window where it
// was mapped, whatever the window asks for later, so the note could not slide.
inline constexpr const char* WESTON_WINDOW_MANAGER = "Weston WM";

// On X11 an override-redirect window stands exactly where it is put and gets the
// keyboard when it asks. Under XWayland the compositor gives the keyboard only to
// a window its window manager manages, and composites an alpha channel but never
// a shape: the window there is managed and see-through by its alpha, except
// under Weston, whose window manager would not let a managed window move.
WindowKind choose_window_kind(const DisplayFacts& facts);

} // namespace tovalo
