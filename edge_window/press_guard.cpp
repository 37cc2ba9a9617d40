#include "edge_window/press_guard.h"

#include <cstdlib>

namespace tovalo {

namespace {

bool within_tremor(ScreenPoint a, ScreenPoint b)
{
    return std::abs(a.x - b.x) <= PressGuard::TREMOR_PX &&
           std::abs(a.y - b.y) <= PressGuard::TREMOR_PX;
}

} // namespace

void PressGuard::moved_under(ScreenPoint pointer, double now_ms, bool slide_out)
{
    // Rows rebuilt while the panel slides out keep the aim at the crayfish.
    _slid_out = slide_out || (_slid_out && _still && pointer == _rest);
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

void PressGuard::pointer_over(ScreenPoint pointer, const void* control)
{
    if (!within_tremor(pointer, _rest))
        _still = false;
    if (!_guarding || pointer == _rest)
        return;
    if (_resolved && control == _control)
        return; // a tremor within the control: still the same resting hand
    _guarding = false;
}

bool PressGuard::allows_press(const void* control, double now_ms) const
{
    if (!_guarding || !_resolved || !control || control != _control)
        return true;
    return now_ms - _moved_at >= GUARD_MS;
}

bool PressGuard::aimed_at_crayfish(ScreenPoint pointer, double now_ms) const
{
    return _slid_out && _still && within_tremor(pointer, _rest) && now_ms - _moved_at < GUARD_MS;
}

} // namespace tovalo
