#pragma once

#include <optional>
#include <string>

namespace tovalo {

// What the session says about its display servers.
struct Session {
    std::string wayland_display; // WAYLAND_DISPLAY
    std::string session_type;    // XDG_SESSION_TYPE
    std::string x_display;       // DISPLAY
};

// The Qt platform to ask for, or none to take Qt's own choice. A Wayland window
// cannot place itself at the screen's edge, so where the session also offers
// XWayland the program runs as an X11 client.
std::optional<std::string> platform_for(const Session& session);

} // namespace tovalo
