#pragma once

#include <cstdint>

namespace tovalo {

// Windows: makes every pixel of exactly this colour of the window transparent
// (a layered window with a colour key). False when the system refuses.
bool set_layered_colour_key(std::uintptr_t window_handle, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue);

} // namespace tovalo
