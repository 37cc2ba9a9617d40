#include "edge_window/press_guard.h"

#include <algorithm>
#include <cstdlib>

namespace tovalo {

namespace {

bool within_tremor(ScreenPoint a, ScreenPoint b)
{
    return std::abs(a.x - b.x) <= PressGuard::TREMOR_PX &&
           std::abs(a.y - b.y) <= PressGuard::TREMOR_PX;
}

} // namespace

PressGuard::PressGuard(bool positions_lag) : _settle_ms(positions_lag ? SETTLE_MS : 0) {}

bool PressGuard::settled(double now_ms) const
{
    return !_window_moved || now_ms - _window_moved_at >= _settle_ms;
}

bool PressGuard::from_hand(ScreenPoint pointer, double now_ms) const
{
    if (settled(now_ms))
        return true;
    // A lagging position is off by the distance between two places the window
    // stood at: one farther from the rest than that is the hand moving.
    return std::abs(pointer.x - _rest.x) > _span_high.x - _span_low.x + TREMOR_PX ||
           std::abs(pointer.y - _rest.y) > _span_high.y - _span_low.y + TREMOR_PX;
}

void PressGuard::moved_under(ScreenPoint pointer, double now_ms, Move move, ScreenPoint window)
{
    // Still moving, or just stopped: unless the hand itself has moved, it rests
    // where it was.
    if (!from_hand(pointer, now_ms))
        pointer = _rest;
    if (move != Move::RowsMoved) {
        if (settled(now_ms))
            _span_low = _span_high = _window_moved ? _window : window;
        _span_low = {std::min(_span_low.x, window.x), std::min(_span_low.y, window.y)};
        _span_high = {std::max(_span_high.x, window.x), std::max(_span_high.y, window.y)};
        _window = window;
        _window_moved = true;
        _window_moved_at = now_ms;
    }
    // Rows rebuilt while the panel slides out keep the aim at the crayfish.
    _slid_out = move == Move::SlideOut || (_slid_out && _still && pointer == _rest);
    _still = true;
    // A control the pointer has already left stays free: the guard follows the
    // latest move only.
    _guarding = true;
    _resolved = false;
    _rest = pointer;
    _control = nullptr;
    _moved_at = now_ms;
}

std::optional<ScreenPoint> PressGuard::unresolved_rest() const
{
    if (_guarding && !_resolved)
        return _rest;
    return std::nullopt;
}

void PressGuard::resting_on(const void* control)
{
    if (!_guarding || _resolved)
        return;
    _resolved = true;
    _control = control;
    if (!control)
        _guarding = false; // nothing to press there
}

void PressGuard::pointer_over(ScreenPoint pointer, const void* control, double now_ms)
{
    if (!from_hand(pointer, now_ms))
        return;
    if (!within_tremor(pointer, _rest))
        _still = false;
    if (!_guarding || pointer == _rest)
        return;
    if (_resolved && control == _control)
        return; // a tremor within the control: still the same resting hand
    _guarding = false;
}

bool PressGuard::allows_press(ScreenPoint pointer, const void* control, double now_ms) const
{
    if (!_guarding || !_resolved)
        return true;
    // Where the press lands then is not known: it counts as made at the rest.
    if (!from_hand(pointer, now_ms))
        return now_ms - _moved_at >= GUARD_MS;
    if (!control || control != _control)
        return true;
    return now_ms - _moved_at >= GUARD_MS;
}

bool PressGuard::aimed_at_crayfish(ScreenPoint pointer, double now_ms) const
{
    const bool recent = now_ms - _moved_at < GUARD_MS ||
                        (_crayfish_pressed && now_ms - _crayfish_pressed_at < GUARD_MS);
    return _slid_out && _still && (!from_hand(pointer, now_ms) || within_tremor(pointer, _rest)) &&
           recent;
}

void PressGuard::crayfish_pressed(double now_ms)
{
    _crayfish_pressed = true;
    _crayfish_pressed_at = now_ms;
}

} // namespace tovalo
