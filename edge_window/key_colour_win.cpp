// The colour key of a Windows layered window: pixels of exactly the key colour
// become transparent and let clicks through.
#include "edge_window/key_colour.h"

#include <windows.h>

namespace tovalo::key_colour {

bool set_layered_colour_key(QWidget* window, const QColor& key)
{
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    if (!hwnd)
        return false;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetLastError(0);
    if (SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style | WS_EX_LAYERED) == 0 && GetLastError() != 0)
        return false;
    return SetLayeredWindowAttributes(hwnd, RGB(key.red(), key.green(), key.blue()), 0,
                                      LWA_COLORKEY) != 0;
}

} // namespace tovalo::key_colour
