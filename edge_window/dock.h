#pragma once

#include <optional>

#include "edge_window/timer_source.h"

namespace tovalo {

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

namespace dock {
inline constexpr int COLLAPSED_WIDTH = 56;
inline constexpr int COLLAPSED_HEIGHT = 88;
inline constexpr int EXPANDED_WIDTH = 400;
inline constexpr int WINDOW_HEIGHT = 460;
inline constexpr int ANIMATION_STEP = 32;
// Room kept free above the window at start and below it while expanding or dragging.
inline constexpr int EDGE_MARGIN = 40;
inline constexpr int STEP_DELAY_MS = 10;
// How late a step may come and still be made up by arming the next one sooner.
// The event loop wakes up to a millisecond or two late; a step delayed longer,
// by a busy system, is not made up: the slide goes on more slowly from there.
inline constexpr double MAX_CATCH_UP_MS = 2.0;

struct DockedPositions {
    int y;
    int expanded_x;
    int collapsed_x;
    friend bool operator==(const DockedPositions&, const DockedPositions&) = default;
};

// Where the window docks on a screen (its origin included): x at its right edge,
// y centred for the expanded height but at least EDGE_MARGIN below its top.
DockedPositions docked_positions(const Geometry& screen);

// One value's move toward its target: at most ANIMATION_STEP, never past it.
int step_toward(int value, int target);

struct SlideStep {
    int x;
    int width;
    int height;
    bool last; // the target itself was set; no further step follows
};

// The next geometry of a slide from (x, width, height) toward the target.
SlideStep slide_step(int x, int width, int height, int target_x, int target_width,
                     int target_height);

// The largest y a drag may reach with a window of this height on this screen.
int max_drag_y(const Geometry& screen, int window_height);

// y for a pointer at pointer_y with the press offset, within min_y and max_y;
// the lower bound is applied first, the upper bound last, so an upper bound
// below the lower one wins.
int drag_y(int pointer_y, int offset, int min_y, int max_y);
} // namespace dock

// Receives every geometry the dock sets, in one call each.
class WindowPort {
public:
    virtual ~WindowPort() = default;
    virtual void set_geometry(const Geometry& geometry) = 0;
};

// The docked window's geometry, slide and vertical drag, without any toolkit.
class EdgeDock {
public:
    // screen: the primary screen's rectangle, origin included.
    EdgeDock(const Geometry& screen, WindowPort& window, TimerSource& timers);

    void expand();
    void collapse(bool instant = false);
    // One step toward the target now, and the next one 10 ms later.
    void animate_to(int target_x, int target_width, int target_height);

    void start_drag(int pointer_screen_y);
    void drag_window(int pointer_screen_y);
    void end_drag();

    // The screen changed (resolution, rotation, monitors, the primary moved): the
    // window docks at once at its new right edge, expanded or collapsed as it
    // was, at the same distance from the screen's top where that still fits and
    // otherwise clamped as a drag is; a running slide ends there.
    void set_screen(const Geometry& screen);

    // Runs first in every expand; the auto-hide policy cancels its collapse timer here.
    void set_before_expand(std::function<void()> hook) { _before_expand = std::move(hook); }

    const Geometry& geometry() const { return _geometry; }

    int expanded_x() const { return _expanded_x; }
    int collapsed_x() const { return _collapsed_x; }
    // The window's top edge: kept through slides, changed by drags.
    int y() const { return _y; }
    // Set when a slide out starts, cleared when a slide back starts.
    bool is_expanded() const { return _is_expanded; }
    // The pointer's offset from the window's top edge while a drag runs.
    std::optional<int> drag_start_y() const { return _drag_start_y; }

private:
    void apply(const Geometry& geometry);
    void stop_slide();
    // One step toward _target; beat: when this step was due. The next one is due
    // 10 ms after that, so a timer's lateness does not add up over a slide.
    void take_step(double beat);
    // Starts a slide, or gives a running one its new target: its steps keep their
    // 10 ms pace instead of an extra step being taken at once.
    void slide_to(int target_x, int target_width, int target_height);

    // Takes the screen and its docked x positions; returns its start y.
    int dock_on(const Geometry& screen);
    // The geometry of the current state at rest.
    Geometry rest_geometry() const;

    Geometry _screen;
    int _expanded_x;
    int _collapsed_x;
    int _y;
    bool _is_expanded = false;
    std::optional<int> _drag_start_y;
    WindowPort& _window;
    TimerSource& _timers;
    std::function<void()> _before_expand;
    std::optional<TimerHandle> _slide_job;
    Geometry _target;
    Geometry _geometry;
};

} // namespace tovalo
