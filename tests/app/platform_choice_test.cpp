/*
 * Checks that platform_for answers "xcb" when the session shows Wayland, through either the
 * Wayland display or the session type, and an X display is also present (the third field). In
 * every other case it returns nullopt, leaving the choice to Qt.
 */
#include "app/platform_choice.h"

#include <gtest/gtest.h>

using tovalo::platform_for;

TEST(PlatformChoice, AsksForX11WhereAWaylandSessionOffersXWayland)
{
    struct Case {
        const char* name;
        tovalo::Session session;
        std::optional<std::string> platform;
    };
    const Case cases[] = {
        {"wayland with xwayland", {"wayland-0", "wayland", ":0"}, "xcb"},
        {"wayland display only, with xwayland", {"wayland-1", "", ":1"}, "xcb"},
        {"session type only, with xwayland", {"", "wayland", ":0"}, "xcb"},
        {"wayland without xwayland: Qt's choice", {"wayland-0", "wayland", ""}, std::nullopt},
        {"x11 session", {"", "x11", ":0"}, std::nullopt},
        {"no session information", {"", "", ":0"}, std::nullopt},
        {"nothing at all", {"", "", ""}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform_for(c.session), c.platform);
    }
}
