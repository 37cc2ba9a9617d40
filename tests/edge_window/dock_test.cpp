#include "edge_window/dock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "support/virtual_clock.h"

using tovalo::EdgeDock;
using tovalo::Geometry;
using tovalo::testing::VirtualClock;

namespace {

struct RecordingWindow final : tovalo::WindowPort {
    std::vector<Geometry> set;
    void set_geometry(const Geometry& geometry) override { set.push_back(geometry); }
};

// A dock on a virtual clock, already put into its collapsed geometry as at start-up.
struct DockFixture {
    explicit DockFixture(int width = 800, int height = 600)
        : dock(Geometry{0, 0, width, height}, window, clock)
    {
        dock.collapse(true);
        window.set.clear();
    }
    // Runs the slide to its end and returns every geometry set meanwhile, with the
    // virtual time at which each was set.
    std::vector<std::pair<long, Geometry>> run()
    {
        std::vector<std::pair<long, Geometry>> timeline;
        std::size_t seen = 0;
        const auto collect = [&] {
            for (; seen < window.set.size(); ++seen)
                timeline.emplace_back(clock.now(), window.set[seen]);
        };
        collect();
        while (clock.pending() > 0) {
            clock.advance(1);
            collect();
        }
        return timeline;
    }
    RecordingWindow window;
    VirtualClock clock;
    EdgeDock dock;
};

struct Xwh {
    int x, width, height;
};

} // namespace

TEST(DockedPositions, FollowScreenSizeAndOrigin)
{
    struct Case {
        int left, top, width, height, y, expanded_x, collapsed_x;
    };
    const Case cases[] = {
        {0, 0, 800, 600, 70, 400, 744},
        {0, 0, 800, 601, 70, 400, 744}, // half of 141, rounded down
        {0, 0, 640, 480, 40, 240, 584}, // half of 20 is below the minimum of 40
        {0, 0, 360, 600, 70, -40, 304}, // narrower than the panel: expanded_x is negative
        {0, 0, 1920, 1080, 310, 1520, 1864},
        {0, 0, 800, 300, 40, 400, 744}, // (300-460)/2 is negative: the minimum holds
        // A primary right of a 1920-wide monitor, and one below a 1080-high one.
        {1920, 0, 1280, 1024, 282, 2800, 3144},
        {0, 1080, 1920, 1080, 1390, 1520, 1864},
        // A primary left of or above another: negative coordinates.
        {-1280, -200, 1280, 1024, 82, -400, -56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " at " << c.left << "," << c.top);
        const auto p = tovalo::dock::docked_positions({c.left, c.top, c.width, c.height});
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.expanded_x, c.expanded_x);
        EXPECT_EQ(p.collapsed_x, c.collapsed_x);
    }
}

TEST(Slide, StartsCollapsedAt800x600)
{
    VirtualClock clock;
    RecordingWindow window;
    EdgeDock dock(Geometry{0, 0, 800, 600}, window, clock);
    dock.collapse(true);
    ASSERT_EQ(window.set.size(), 1u);
    EXPECT_EQ(window.set[0], (Geometry{744, 70, 56, 88}));
    EXPECT_FALSE(dock.is_expanded());
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(Slide, FollowsTheStepTableBothWays)
{
    const Xwh expanding[] = {{712, 88, 120},  {680, 120, 152}, {648, 152, 184}, {616, 184, 216},
                             {584, 216, 248}, {552, 248, 280}, {520, 280, 312}, {488, 312, 344},
                             {456, 344, 376}, {424, 376, 408}, {400, 400, 440}, {400, 400, 460}};
    const Xwh collapsing[] = {{432, 368, 428}, {464, 336, 396}, {496, 304, 364}, {528, 272, 332},
                              {560, 240, 300}, {592, 208, 268}, {624, 176, 236}, {656, 144, 204},
                              {688, 112, 172}, {720, 80, 140},  {744, 56, 108},  {744, 56, 88}};
    DockFixture f;
    f.dock.expand();
    EXPECT_TRUE(f.dock.is_expanded());
    auto out = f.run();
    ASSERT_EQ(out.size(), 12u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "expanding step " << i + 1);
        EXPECT_EQ(out[i].first, static_cast<long>(i) * 10); // first at once, then every 10 ms
        EXPECT_EQ(out[i].second,
                  (Geometry{expanding[i].x, 70, expanding[i].width, expanding[i].height}));
    }

    f.window.set.clear();
    const long start = f.clock.now();
    f.dock.collapse();
    EXPECT_FALSE(f.dock.is_expanded());
    out = f.run();
    ASSERT_EQ(out.size(), 12u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "collapsing step " << i + 1);
        EXPECT_EQ(out[i].first - start, static_cast<long>(i) * 10);
        EXPECT_EQ(out[i].second,
                  (Geometry{collapsing[i].x, 70, collapsing[i].width, collapsing[i].height}));
        // The right edge stays on the screen's right edge throughout.
        EXPECT_EQ(out[i].second.x + out[i].second.width, 800);
    }
}

// The event loop fires a timer a little after it is due. A slide keeps its
// 10 ms beat through that, but a longer delay, of a busy system, is not made up
// by steps in quick succession: the slide goes on more slowly instead.
TEST(Slide, KeepsItsBeatThroughLateTimersButDoesNotRushAfterALongDelay)
{
    struct Case {
        long late_ms;    // how late every timer fires
        long target_ms;  // when the last step sets the target
        long min_gap_ms; // the shortest time between two steps
    };
    const Case cases[] = {
        {0, 110, 10},
        {1, 111, 10}, // each step armed 1 ms sooner: the lateness does not add up
        {2, 112, 10},
        {3, 143, 13}, // beyond what is made up: every step 13 ms after the one before
        {25, 385, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "timers " << c.late_ms << " ms late");
        DockFixture f;
        f.clock.set_lateness(c.late_ms);
        f.dock.expand();
        const auto out = f.run();
        ASSERT_EQ(out.size(), 12u); // never fewer steps
        EXPECT_EQ(out.back().first, c.target_ms);
        EXPECT_EQ(out.back().second, (Geometry{400, 70, 400, 460}));
        for (std::size_t i = 1; i < out.size(); ++i) {
            EXPECT_GE(out[i].first - out[i - 1].first, c.min_gap_ms);
            // Never before its beat: step i is due 10 * i ms after the first.
            EXPECT_GE(out[i].first, static_cast<long>(i) * 10);
        }
    }
}

TEST(Slide, TheNextStepIsArmedForWhatIsLeftOfItsBeatRoundedUp)
{
    // A clock whose reading moves on while a step does its work.
    struct ReadingClock final : tovalo::TimerSource {
        std::vector<double> readings; // in turn; the last one stays
        std::vector<int> delays;
        mutable std::size_t reads = 0;
        tovalo::TimerHandle start(int delay_ms, std::function<void()>) override
        {
            delays.push_back(delay_ms);
            return delays.size();
        }
        void cancel(tovalo::TimerHandle) override {}
        double now_ms() const override { return readings[std::min(reads++, readings.size() - 1)]; }
    };
    struct Case {
        double work_ms; // how long the first step took
        int delay_ms;   // the next step's delay: never before 10 ms after the first
    };
    const Case cases[] = {{0.0, 10}, {0.6, 10}, {3.2, 7}, {9.99, 1}, {10.0, 0}, {14.5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.work_ms);
        ReadingClock clock;
        clock.readings = {100.0, 100.0 + c.work_ms};
        RecordingWindow window;
        EdgeDock dock(Geometry{0, 0, 800, 600}, window, clock);
        dock.expand();
        EXPECT_EQ(clock.delays, std::vector<int>{c.delay_ms});
    }
}

TEST(Slide, AGapOfAtMostOneStepIsClosedByTheLastStep)
{
    struct Case {
        Xwh from;
        Xwh next;
        bool last;
    };
    // Toward the expanded 400, 400, 460.
    const Case cases[] = {
        {{432, 368, 428}, {400, 400, 460}, true}, // every gap exactly one step
        {{368, 432, 492}, {400, 400, 460}, true},  {{400, 400, 427}, {400, 400, 459}, false},
        {{433, 368, 460}, {401, 400, 460}, false}, {{400, 367, 460}, {400, 399, 460}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.width << "," << c.from.height);
        const auto step =
            tovalo::dock::slide_step(c.from.x, c.from.width, c.from.height, 400, 400, 460);
        EXPECT_EQ(step.x, c.next.x);
        EXPECT_EQ(step.width, c.next.width);
        EXPECT_EQ(step.height, c.next.height);
        EXPECT_EQ(step.last, c.last);
    }
}

TEST(Slide, ChangesOnlyTheHeightWhenXAndWidthAreThere)
{
    VirtualClock clock;
    RecordingWindow window;
    EdgeDock dock(Geometry{0, 0, 800, 600}, window, clock);
    dock.collapse(true);
    // Get to x 400, width 400, height 88 with a slide of x and width alone.
    dock.animate_to(400, 400, 88);
    while (clock.pending())
        clock.advance(10);
    ASSERT_EQ(dock.geometry(), (Geometry{400, 70, 400, 88}));
    window.set.clear();

    dock.expand();
    while (clock.pending())
        clock.advance(10);
    std::vector<int> heights;
    for (const Geometry& g : window.set) {
        EXPECT_EQ(g.x, 400);
        EXPECT_EQ(g.width, 400);
        heights.push_back(g.height);
    }
    EXPECT_EQ(heights,
              (std::vector<int>{120, 152, 184, 216, 248, 280, 312, 344, 376, 408, 440, 460}));
}

TEST(Slide, AtRestSetsTheSameGeometryOnceAndSchedulesNothing)
{
    DockFixture f;
    f.dock.collapse(); // already collapsed
    EXPECT_EQ(f.window.set, (std::vector<Geometry>{{744, 70, 56, 88}}));
    EXPECT_EQ(f.clock.pending(), 0u);

    f.dock.expand();
    f.run();
    f.window.set.clear();
    f.dock.expand(); // already expanded
    EXPECT_EQ(f.window.set, (std::vector<Geometry>{{400, 70, 400, 460}}));
    EXPECT_EQ(f.clock.pending(), 0u);
}

TEST(Slide, InstantCollapseSetsTheTargetOnceFromAnywhere)
{
    DockFixture f;
    f.dock.expand();
    f.clock.advance(30); // mid-slide
    f.window.set.clear();
    f.dock.collapse(true);
    EXPECT_EQ(f.window.set, (std::vector<Geometry>{{744, 70, 56, 88}}));
    EXPECT_EQ(f.clock.pending(), 0u); // the running slide is stopped as well
    f.clock.advance(200);
    EXPECT_EQ(f.window.set.size(), 1u);
}

TEST(Slide, ANewSlideStopsTheRunningOneAndEndsAtItsTarget)
{
    struct Case {
        const char* name;
        long first_ms; // how long the first slide runs before the second call
        bool expand_first;
        bool expand_second;
        Geometry end;
    };
    const Case cases[] = {
        {"collapse while expanding", 35, true, false, {744, 70, 56, 88}},
        {"expand while collapsing", 35, false, true, {400, 70, 400, 460}},
        {"expand again while expanding", 35, true, true, {400, 70, 400, 460}},
        {"expand again at once", 0, true, true, {400, 70, 400, 460}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DockFixture f;
        if (!c.expand_first) {
            f.dock.expand();
            f.run();
        }
        c.expand_first ? f.dock.expand() : f.dock.collapse();
        f.clock.advance(c.first_ms);
        f.window.set.clear();
        c.expand_second ? f.dock.expand() : f.dock.collapse();
        // The running slide takes the new target: the call itself moves nothing.
        EXPECT_TRUE(f.window.set.empty());
        EXPECT_EQ(f.clock.pending(), 1u); // one chain of steps, never two
        const auto out = f.run();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back().second, c.end);
        // Every step moves each value by at most one step from the one before, and
        // the steps keep their 10 ms pace: a call during a slide adds no extra step.
        for (std::size_t i = 1; i < out.size(); ++i) {
            if (c.first_ms > 0) {
                EXPECT_GE(out[i].first - out[i - 1].first, 10);
            }
            EXPECT_LE(std::abs(out[i].second.width - out[i - 1].second.width), 32);
            EXPECT_LE(std::abs(out[i].second.height - out[i - 1].second.height), 32);
        }
        EXPECT_EQ(f.dock.geometry(), c.end);
    }
}

TEST(Drag, KeepsYWithinBounds)
{
    struct Case {
        int screen_width, screen_height;
        bool expanded;
        int pointer_y; // the press is at pointer y 100, dragged to this y
        int expected_y;
    };
    // Start y: 70 on 800x600; 40 on 640x480. Expanding on 640x480 moves y to -20.
    const Case cases[] = {
        {800, 600, false, 100, 70},  {800, 600, false, -500, 0},  {800, 600, false, 1000, 472},
        {800, 600, false, 530, 472}, {800, 600, true, -500, 0},   {800, 600, true, 1000, 100},
        {800, 600, true, 120, 90},   {640, 480, false, -500, 0},  {640, 480, false, 1000, 352},
        {640, 480, true, -500, -20}, {640, 480, true, 1000, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.screen_width << "x" << c.screen_height
                     << (c.expanded ? " expanded" : " collapsed") << " to " << c.pointer_y);
        VirtualClock clock;
        RecordingWindow window;
        EdgeDock dock(Geometry{0, 0, c.screen_width, c.screen_height}, window, clock);
        dock.collapse(true);
        if (c.expanded) {
            dock.expand();
            while (clock.pending())
                clock.advance(10);
        }
        const int offset = 100 - dock.y();
        dock.start_drag(100);
        EXPECT_EQ(dock.drag_start_y(), offset);
        window.set.clear();
        dock.drag_window(c.pointer_y);
        EXPECT_EQ(dock.y(), c.expected_y);
        const Geometry expected = c.expanded ? Geometry{dock.expanded_x(), c.expected_y, 400, 460}
                                             : Geometry{dock.collapsed_x(), c.expected_y, 56, 88};
        EXPECT_EQ(window.set, std::vector<Geometry>{expected});
    }
}

TEST(Drag, PressOnTheTopEdgeRecordsZeroAndMoves)
{
    DockFixture f;
    f.dock.start_drag(70);
    ASSERT_TRUE(f.dock.drag_start_y().has_value());
    EXPECT_EQ(*f.dock.drag_start_y(), 0);
    f.dock.drag_window(90);
    EXPECT_EQ(f.dock.y(), 90);
}

TEST(Drag, MotionWithoutPressOrAfterReleaseChangesNothing)
{
    DockFixture f;
    f.dock.drag_window(300);
    f.dock.start_drag(80);
    f.dock.end_drag();
    f.dock.drag_window(300);
    EXPECT_EQ(f.dock.y(), 70);
    EXPECT_TRUE(f.window.set.empty());
}

TEST(Drag, ExpandMovesADraggedTabUpAndItStaysThere)
{
    DockFixture f;
    f.dock.start_drag(70);
    f.dock.drag_window(1000);
    f.dock.end_drag();
    ASSERT_EQ(f.dock.y(), 472);
    f.window.set.clear();
    f.dock.expand();
    EXPECT_EQ(f.window.set.front().y, 100); // with the first step
    f.run();
    f.dock.collapse();
    f.run();
    EXPECT_EQ(f.dock.geometry(), (Geometry{744, 100, 56, 88}));
}

TEST(Drag, SmallScreenKeepsNegativeYUntilDraggedCollapsed)
{
    DockFixture f(640, 480);
    f.dock.expand();
    EXPECT_EQ(f.dock.y(), -20);
    f.run();
    EXPECT_EQ(f.dock.geometry(), (Geometry{240, -20, 400, 460}));
    f.dock.collapse();
    f.run();
    EXPECT_EQ(f.dock.geometry(), (Geometry{584, -20, 56, 88}));
    f.dock.start_drag(0); // offset 20 above the window's top at -20
    f.dock.drag_window(50);
    EXPECT_EQ(f.dock.y(), 30);
}

TEST(Drag, DuringASlideJumpsToTheTargetAndTheSlideEndsNextStep)
{
    DockFixture f;
    f.dock.expand();
    f.clock.advance(30);
    f.dock.start_drag(100);
    f.dock.drag_window(90);
    EXPECT_EQ(f.dock.geometry(), (Geometry{400, 60, 400, 460}));
    f.window.set.clear();
    f.clock.advance(10);
    EXPECT_EQ(f.window.set, (std::vector<Geometry>{{400, 60, 400, 460}}));
    EXPECT_EQ(f.clock.pending(), 0u);
}

TEST(ScreenChange, DocksAtOnceAtTheNewRightEdgeKeepingStateAndPlace)
{
    struct Case {
        const char* name;
        Geometry before, after;
        bool expanded;
        int drag_to; // where a drag before the change left y (-1: no drag)
        Geometry expected;
    };
    const Case cases[] = {
        {"a smaller resolution, collapsed",
         {0, 0, 1920, 1080},
         {0, 0, 1280, 720},
         false,
         -1,
         {1224, 310, 56, 88}},
        {"a smaller resolution, expanded: y clamped as a drag is",
         {0, 0, 1920, 1080},
         {0, 0, 1280, 720},
         true,
         -1,
         {880, 220, 400, 460}},
        {"a primary shrinking under an expanded window that was dragged low",
         {0, 0, 800, 600},
         {0, 0, 800, 500},
         true,
         100,
         {400, 0, 400, 460}},
        {"the primary now right of another monitor",
         {0, 0, 800, 600},
         {1920, 0, 800, 600},
         false,
         -1,
         {2664, 70, 56, 88}},
        {"the primary now below another monitor: the same distance from its top",
         {0, 0, 800, 600},
         {0, 1080, 800, 600},
         true,
         -1,
         {400, 1150, 400, 460}},
        {"the primary moved to the top of the desktop: the same distance from its top",
         {0, 1080, 800, 600},
         {0, 0, 800, 600},
         false,
         -1,
         {744, 70, 56, 88}},
        {"a larger resolution keeps y",
         {0, 0, 800, 600},
         {0, 0, 1920, 1200},
         false,
         200,
         {1864, 200, 56, 88}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        RecordingWindow window;
        EdgeDock dock(c.before, window, clock);
        dock.collapse(true);
        if (c.expanded) {
            dock.expand();
            while (clock.pending())
                clock.advance(10);
        }
        if (c.drag_to >= 0) {
            dock.start_drag(dock.y());
            dock.drag_window(c.drag_to);
            dock.end_drag();
        }
        window.set.clear();
        dock.set_screen(c.after);
        EXPECT_EQ(window.set, std::vector<Geometry>{c.expected}) << "one geometry, at once";
        EXPECT_EQ(dock.geometry(), c.expected);
        EXPECT_EQ(dock.is_expanded(), c.expanded);
        EXPECT_EQ(clock.pending(), 0u);
        // Slides and drags go on within the new screen.
        dock.start_drag(dock.y());
        dock.drag_window(-100000);
        EXPECT_EQ(dock.y(), c.after.y);
    }
}

TEST(ScreenChange, ASlideInTheMiddleEndsOnTheNewGeometry)
{
    for (const bool expanding : {true, false}) {
        SCOPED_TRACE(expanding ? "sliding out" : "sliding back");
        VirtualClock clock;
        RecordingWindow window;
        EdgeDock dock(Geometry{0, 0, 800, 600}, window, clock);
        dock.collapse(true);
        if (!expanding) {
            dock.expand();
            while (clock.pending())
                clock.advance(10);
            dock.collapse();
        } else {
            dock.expand();
        }
        clock.advance(30); // a few steps in
        ASSERT_EQ(clock.pending(), 1u);
        dock.set_screen({0, 0, 1024, 768});
        const Geometry expected =
            expanding ? Geometry{624, 70, 400, 460} : Geometry{968, 70, 56, 88};
        EXPECT_EQ(dock.geometry(), expected);
        EXPECT_EQ(clock.pending(), 0u) << "no step of the old slide is left";
        window.set.clear();
        clock.advance(100);
        EXPECT_TRUE(window.set.empty());
    }
}

TEST(ScreenChange, NoScreenAtAllChangesNothing)
{
    VirtualClock clock;
    RecordingWindow window;
    EdgeDock dock(Geometry{0, 0, 800, 600}, window, clock);
    dock.collapse(true);
    window.set.clear();
    dock.set_screen({0, 0, 0, 0});
    EXPECT_TRUE(window.set.empty());
    EXPECT_EQ(dock.geometry(), (Geometry{744, 70, 56, 88}));
}
