#include "edge_window/dock.h"

#include <algorithm>
#include <cstdlib>

namespace tovalo {
namespace dock {

DockedPositions docked_positions(int screen_width, int screen_height)
{
    // Floor division: a negative difference must round down, not toward zero.
    const int diff = screen_height - WINDOW_HEIGHT;
    const int half = diff >= 0 ? diff / 2 : -((-diff + 1) / 2);
    return {std::max(EDGE_MARGIN, half), screen_width - EXPANDED_WIDTH,
            screen_width - COLLAPSED_WIDTH};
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
    const auto close = [](int value, int target) {
        return std::abs(value - target) <= ANIMATION_STEP;
    };
    if (close(x, target_x) && close(width, target_width) && close(height, target_height))
        return {target_x, target_width, target_height, true};
    return {step_toward(x, target_x), step_toward(width, target_width),
            step_toward(height, target_height), false};
}

int max_drag_y(int screen_height, int window_height)
{
    return screen_height - window_height - EDGE_MARGIN;
}

int drag_y(int pointer_y, int offset, int max_y)
{
    int y = pointer_y - offset;
    if (y < 0)
        y = 0;
    if (y > max_y)
        y = max_y;
    return y;
}

} // namespace dock

EdgeDock::EdgeDock(int screen_width_, int screen_height_, WindowPort& window, TimerSource& timers)
    : EdgeDock(screen_width_, screen_height_, dock::docked_positions(screen_width_, screen_height_),
               window, timers)
{
}

EdgeDock::EdgeDock(int screen_width_, int screen_height_, const dock::DockedPositions& positions,
                   WindowPort& window, TimerSource& timers)
    : screen_width(screen_width_), screen_height(screen_height_), expanded_x(positions.expanded_x),
      collapsed_x(positions.collapsed_x), _y(positions.y), _window(window),
      _timers(timers), _geometry{collapsed_x, _y, dock::COLLAPSED_WIDTH, dock::COLLAPSED_HEIGHT}
{
}

void EdgeDock::expand()
{
    if (_before_expand)
        _before_expand();
    _is_expanded = true;
    _y = std::min(_y, screen_height - dock::WINDOW_HEIGHT - dock::EDGE_MARGIN);
    slide_to(expanded_x, dock::EXPANDED_WIDTH, dock::WINDOW_HEIGHT);
}

void EdgeDock::collapse(bool instant)
{
    _is_expanded = false;
    if (instant) {
        stop_slide();
        apply({collapsed_x, _y, dock::COLLAPSED_WIDTH, dock::COLLAPSED_HEIGHT});
        return;
    }
    slide_to(collapsed_x, dock::COLLAPSED_WIDTH, dock::COLLAPSED_HEIGHT);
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
    stop_slide();
    _target = {target_x, 0, target_width, target_height};
    const dock::SlideStep step = dock::slide_step(_geometry.x, _geometry.width, _geometry.height,
                                                  target_x, target_width, target_height);
    // The next step is armed before this one's work, so that the work of a step
    // (the window's layout and painting) does not stretch the 10 ms between steps.
    if (!step.last) {
        _slide_job = _timers.start(dock::STEP_DELAY_MS, [this] {
            _slide_job.reset();
            animate_to(_target.x, _target.width, _target.height);
        });
    }
    apply({step.x, _y, step.width, step.height});
}

void EdgeDock::start_drag(int pointer_screen_y)
{
    _drag_start_y = pointer_screen_y - _y;
}

void EdgeDock::drag_window(int pointer_screen_y)
{
    if (!_drag_start_y)
        return;
    const int height = _is_expanded ? dock::WINDOW_HEIGHT : dock::COLLAPSED_HEIGHT;
    _y = dock::drag_y(pointer_screen_y, *_drag_start_y, dock::max_drag_y(screen_height, height));
    if (_is_expanded)
        apply({expanded_x, _y, dock::EXPANDED_WIDTH, height});
    else
        apply({collapsed_x, _y, dock::COLLAPSED_WIDTH, height});
}

void EdgeDock::end_drag()
{
    _drag_start_y.reset();
}

void EdgeDock::apply(const Geometry& geometry)
{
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
