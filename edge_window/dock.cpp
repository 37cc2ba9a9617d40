/*
 * Holds the dock's geometry arithmetic and the EdgeDock state that uses it. EdgeDock keeps one _y
 * through slides and takes x from the docked positions of _screen. Every geometry goes through
 * apply, which records it in _geometry and hands it to the WindowPort. Slides move ANIMATION_STEP
 * pixels per timer step toward _target, with at most one pending timer in _slide_job. Drags move
 * _y between start_drag and end_drag.
 */
#include "edge_window/dock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tovalo {
namespace dock {

DockedPositions docked_positions(const Geometry& screen)
{
    // Floor division: a negative difference must round down, not toward zero.
    const int diff = screen.height - WINDOW_HEIGHT;
    // Example: height 1080 gives diff 620 and half 310. Height 459 gives diff -1 and half -1,
    // where plain division would give 0; EDGE_MARGIN then wins.
    const int half = diff >= 0 ? diff / 2 : -((-diff + 1) / 2);
    const int right = screen.x + screen.width;
    // For a screen at x 0 and 1920 wide: expanded x 1520, collapsed x 1864.
    return {screen.y + std::max(EDGE_MARGIN, half), right - EXPANDED_WIDTH,
            right - COLLAPSED_WIDTH};
}

int step_toward(int value, int target)
{
    if (value < target)
        return std::min(value + ANIMATION_STEP, target);
    if (value > target)
        return std::max(value - ANIMATION_STEP, target);
    return value;
}

SlideStep slide_step(int x, int width, int height, int target_x, int target_width,
                     int target_height)
{
    // Within one step of every target, the slide snaps to the target and ends, so it neither
    // overshoots nor stops a few pixels short.
    const auto close = [](int value, int target) {
        return std::abs(value - target) <= ANIMATION_STEP;
    };
    if (close(x, target_x) && close(width, target_width) && close(height, target_height))
        return {target_x, target_width, target_height, true};
    // Each value moves on its own, so one that reaches its target holds there while the others go
    // on.
    return {step_toward(x, target_x), step_toward(width, target_width),
            step_toward(height, target_height), false};
}

int max_drag_y(const Geometry& screen, int window_height)
{
    // Example: screen y 0, height 1080, window 460 gives 580; the collapsed height 88 gives 952.
    return screen.y + screen.height - window_height - EDGE_MARGIN;
}

int drag_y(int pointer_y, int offset, int min_y, int max_y)
{
    int y = pointer_y - offset;
    if (y < min_y)
        y = min_y;
    if (y > max_y)
        y = max_y;
    return y;
}

} // namespace dock

EdgeDock::EdgeDock(const Geometry& screen, WindowPort& window, TimerSource& timers)
    : _window(window), _timers(timers)
{
    // _y and both docked x values must be set before rest_geometry reads them.
    _y = dock_on(screen);
    _geometry = rest_geometry();
}

int EdgeDock::dock_on(const Geometry& screen)
{
    _screen = screen;
    const dock::DockedPositions positions = dock::docked_positions(screen);
    _expanded_x = positions.expanded_x;
    _collapsed_x = positions.collapsed_x;
    return positions.y;
}

void EdgeDock::expand()
{
    if (_before_expand)
        _before_expand();
    _is_expanded = true;
    // A window dragged low while collapsed is lifted so the taller expanded window keeps
    // EDGE_MARGIN below it; a higher one keeps its y.
    _y = std::min(_y, dock::max_drag_y(_screen, dock::WINDOW_HEIGHT));
    slide_to(_expanded_x, dock::EXPANDED_WIDTH, dock::WINDOW_HEIGHT);
}

void EdgeDock::collapse(bool instant)
{
    _is_expanded = false;
    // The running slide is cancelled and the rest geometry applied in one call, with no
    // intermediate steps.
    if (instant) {
        stop_slide();
        apply(rest_geometry());
        return;
    }
    slide_to(_collapsed_x, dock::COLLAPSED_WIDTH, dock::COLLAPSED_HEIGHT);
}

void EdgeDock::slide_to(int target_x, int target_width, int target_height)
{
    if (_slide_job) {
        _target = {target_x, 0, target_width, target_height};
        return;
    }
    animate_to(target_x, target_width, target_height);
}

void EdgeDock::animate_to(int target_x, int target_width, int target_height)
{
    _target = {target_x, 0, target_width, target_height};
    take_step(_timers.now_ms());
}

void EdgeDock::take_step(double beat)
{
    // Cancels any pending step first, so a call from animate_to during a slide never leaves two
    // timers armed.
    stop_slide();
    const dock::SlideStep step = dock::slide_step(_geometry.x, _geometry.width, _geometry.height,
                                                  _target.x, _target.width, _target.height);
    // The next step is armed before this one's work, so that the work of a step
    // (the window's layout and painting) does not stretch the 10 ms between steps.
    if (!step.last) {
        const double now = _timers.now_ms();
        const double next = beat + dock::STEP_DELAY_MS;
        // Rounded up: a step never comes before it is due.
        const int delay =
            std::clamp(static_cast<int>(std::ceil(next - now)), 0, dock::STEP_DELAY_MS);
        _slide_job = _timers.start(delay, [this, next] {
            _slide_job.reset();
            const double fired = _timers.now_ms();
            // Fired at 1011.5 for a step due at 1010 is 1.5 ms late, so the next step stays due at
            // 1020. Fired at 1015, the beat moves to 1015 and the next step is due at 1025.
            take_step(fired - next <= dock::MAX_CATCH_UP_MS ? next : fired);
        });
    }
    // _y comes from the current state, so a drag during a slide moves the sliding window as well.
    apply({step.x, _y, step.width, step.height});
}

void EdgeDock::start_drag(int pointer_screen_y)
{
    _drag_start_y = pointer_screen_y - _y;
}

void EdgeDock::drag_window(int pointer_screen_y)
{
    // Motion before start_drag or after end_drag moves nothing.
    if (!_drag_start_y)
        return;
    // The bound depends on the state's height, so a collapsed window can go lower than an expanded
    // one.
    const int height = _is_expanded ? dock::WINDOW_HEIGHT : dock::COLLAPSED_HEIGHT;
    _y = dock::drag_y(pointer_screen_y, *_drag_start_y, _screen.y,
                      dock::max_drag_y(_screen, height));
    if (_is_expanded)
        apply({_expanded_x, _y, dock::EXPANDED_WIDTH, height});
    else
        apply({_collapsed_x, _y, dock::COLLAPSED_WIDTH, height});
}

void EdgeDock::set_screen(const Geometry& screen)
{
    if (screen.width <= 0 || screen.height <= 0)
        return; // no screen at all for a moment, as while monitors are swapped
    // The distance from the top carries over: _y 300 on a screen at y 0 becomes 1380 on one at y
    // 1080, if that still fits.
    const int from_top = _y - _screen.y;
    dock_on(screen);
    const int height = _is_expanded ? dock::WINDOW_HEIGHT : dock::COLLAPSED_HEIGHT;
    _y = dock::drag_y(screen.y + from_top, 0, screen.y, dock::max_drag_y(screen, height));
    // Any slide toward x values of the old screen is cancelled, and the rest geometry is set at
    // once.
    stop_slide();
    apply(rest_geometry());
}

Geometry EdgeDock::rest_geometry() const
{
    return _is_expanded ? Geometry{_expanded_x, _y, dock::EXPANDED_WIDTH, dock::WINDOW_HEIGHT}
                        : Geometry{_collapsed_x, _y, dock::COLLAPSED_WIDTH, dock::COLLAPSED_HEIGHT};
}

void EdgeDock::end_drag()
{
    _drag_start_y.reset();
}

void EdgeDock::apply(const Geometry& geometry)
{
    // The next slide step starts from _geometry, so it must follow every geometry applied.
    _geometry = geometry;
    _window.set_geometry(geometry);
}

void EdgeDock::stop_slide()
{
    if (_slide_job) {
        _timers.cancel(*_slide_job);
        _slide_job.reset();
    }
}

} // namespace tovalo
