/*
 * Parameterised test that hands each row of a table of display facts to choose_window_kind and
 * compares the result with the expected window kind. Among the cases whose third fact is set, only
 * the exact name "Weston WM" clears the result's first field; "Weston WM 2" and an empty name keep
 * it set. Without the third fact, the name changes nothing.
 */
#include <gtest/gtest.h>

#include "edge_window/window_kind.h"

namespace tovalo {
namespace {

// One table row. Its name becomes the test's suffix through the lambda below, so it must hold only
// letters, digits and underscores, as gtest requires.
struct KindCase {
    const char* name;
    DisplayFacts facts;
    WindowKind expected;
};

class WindowKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(WindowKindTest, FollowsWhatTheDisplayHonours)
{
    EXPECT_EQ(choose_window_kind(GetParam().facts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, WindowKindTest,
    ::testing::Values(
        KindCase{"windows", {true, false, false, ""}, {false, SeeThrough::ColourKey}},
        KindCase{"x11_bare", {false, true, false, ""}, {false, SeeThrough::Shape}},
        // A window manager's name changes nothing on a real X server.
        KindCase{"x11_weston_named", {false, true, false, "Weston WM"}, {false, SeeThrough::Shape}},
        KindCase{"xwayland_mutter", {false, true, true, "Mutter"}, {true, SeeThrough::Alpha, true}},
        KindCase{"xwayland_kwin", {false, true, true, "KWin"}, {true, SeeThrough::Alpha, true}},
        // Not yet started, or one that does not say: managed, as most are.
        KindCase{"xwayland_unnamed", {false, true, true, ""}, {true, SeeThrough::Alpha, true}},
        KindCase{"xwayland_weston", {false, true, true, "Weston WM"}, {false, SeeThrough::Alpha, true}},
        KindCase{"xwayland_weston_prefix",
                 {false, true, true, "Weston WM 2"},
                 {true, SeeThrough::Alpha, true}},
        KindCase{"offscreen", {false, false, false, ""}, {false, SeeThrough::None}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace tovalo
