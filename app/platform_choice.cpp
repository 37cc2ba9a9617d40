/*
 * Asks for xcb only when a Wayland session also offers an X display; otherwise Qt chooses.
 */
#include "app/platform_choice.h"

namespace tovalo {

std::optional<std::string> platform_for(const Session& session)
{
    const bool wayland = !session.wayland_display.empty() || session.session_type == "wayland";
    if (wayland && !session.x_display.empty())
        return "xcb";
    return std::nullopt;
}

} // namespace tovalo
