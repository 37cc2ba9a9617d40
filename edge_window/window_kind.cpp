/*
 * Picks the window kind by checking Windows, then X11, then XWayland; only XWayland gives alpha
 * see-through, lagging positions, and management unless the window manager is Weston's.
 */
#include "edge_window/window_kind.h"

namespace tovalo {

WindowKind choose_window_kind(const DisplayFacts& facts)
{
    if (facts.windows)
        return {false, SeeThrough::ColourKey};
    if (!facts.x11)
        return {false, SeeThrough::None};
    if (!facts.xwayland)
        return {false, SeeThrough::Shape};
    return {facts.window_manager != WESTON_WINDOW_MANAGER, SeeThrough::Alpha, true};
}

} // namespace tovalo
