// The colour key of a Windows layered window: pixels of exactly the key colour
// become transparent and let clicks through. Plain Win32, no toolkit.
#include "edge_window/layered_window.h"

#include <windows.h>

namespace tovalo {

bool set_layered_colour_key(std::uintptr_t window_handle, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue)
{
    const HWND hwnd = reinterpret_cast<HWND>(window_handle);
    if (!hwnd || !IsWindow(hwnd))
        return false;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetLastError(0);
    if (SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style | WS_EX_LAYERED) == 0 && GetLastError() != 0)
        return false;
    return SetLayeredWindowAttributes(hwnd, RGB(red, green, blue), 0, LWA_COLORKEY) != 0;
}

} // namespace tovalo
