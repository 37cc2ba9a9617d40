// Asks the running program's window whether the session may end, as Windows
// asks every program before logging off, and then ends nothing, as when
// another program refuses: prints the answer (1: it may end) and exits 1 when
// no window titled "Tovalo" is there.
#include <cstdio>

#include <windows.h>

int main()
{
    const HWND window = FindWindowW(nullptr, L"Tovalo");
    if (!window)
        return 1;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000,
                             &answer))
        return 1;
    // The end is called off, as Windows says when another program refused.
    SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000,
                        nullptr);
    std::printf("%d\n", answer ? 1 : 0);
    return 0;
}
