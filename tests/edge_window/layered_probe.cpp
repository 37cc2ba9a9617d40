// Reads the layered style and colour key of the running program's window from
// outside, as Windows keeps them: prints one line,
//   layered=<0|1> key=<rrggbb> colorkey=<0|1>
// and exits 1 when no window titled "Tovalo" is there.
#include <cstdio>

#include <windows.h>

int main()
{
    const HWND window = FindWindowW(nullptr, L"Tovalo");
    if (!window)
        return 1;
    const bool layered = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    if (!layered || !GetLayeredWindowAttributes(window, &key, &alpha, &flags))
        flags = 0;
    std::printf("layered=%d key=%02x%02x%02x colorkey=%d\n", layered ? 1 : 0, GetRValue(key),
                GetGValue(key), GetBValue(key), (flags & LWA_COLORKEY) ? 1 : 0);
    return 0;
}
