// A window the user works in beside the note, and a look at the desktop from
// inside Windows, for the Windows program's end-to-end tests:
//   keyboard_recorder <state file>
// Shows a window titled "Recorder" at 20,300 that keeps every character typed
// into it, above it an always-on-top window titled "Palette" at 20,100 that
// never takes the keyboard (a video, a tool palette: the window Windows would
// pick next, but not the one the user typed in), and every 50 ms rewrites the
// state file (whole, by a rename) with
//   foreground=<title of the window that has the keyboard>
//   tovalo=<x> <y> <width> <height> <visible 0|1>   (or "none")
//   typed=<what was typed into this window, UTF-8>
// It ends when its window is closed.
#include <cwchar>
#include <string>

#include <windows.h>

int wmain(int argc, wchar_t** argv);

namespace {

std::wstring state_file;
std::wstring typed;

std::string utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring title(HWND window)
{
    wchar_t buffer[256] = {};
    if (window)
        GetWindowTextW(window, buffer, 256);
    return buffer;
}

void write_state()
{
    std::string state = "foreground=" + utf8(title(GetForegroundWindow())) + "\n";
    const HWND note = FindWindowW(nullptr, L"Tovalo");
    RECT r{};
    if (note && GetWindowRect(note, &r))
        state += "tovalo=" + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                 std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) + " " +
                 (IsWindowVisible(note) ? "1" : "0") + "\n";
    else
        state += "tovalo=none\n";
    state += "typed=" + utf8(typed) + "\n";
    const std::wstring partial = state_file + L".part";
    const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, state.data(), static_cast<DWORD>(state.size()), &written, nullptr);
    CloseHandle(file);
    MoveFileExW(partial.c_str(), state_file.c_str(), MOVEFILE_REPLACE_EXISTING);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_CHAR:
        if (w >= 0x20) {
            typed += static_cast<wchar_t>(w);
            InvalidateRect(window, nullptr, TRUE);
        }
        return 0;
    case WM_TIMER:
        write_state();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        TextOutW(dc, 8, 8, typed.c_str(), static_cast<int>(typed.size()));
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    state_file = argv[1];
    WNDCLASSW type{};
    type.lpfnWndProc = window_proc;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = L"TovaloTestRecorder";
    RegisterClassW(&type);
    const HWND window = CreateWindowExW(0, type.lpszClassName, L"Recorder", WS_OVERLAPPEDWINDOW, 20,
                                        300, 360, 200, nullptr, nullptr, type.hInstance, nullptr);
    if (!window)
        return 1;
    const HWND palette =
        CreateWindowExW(WS_EX_TOPMOST, type.lpszClassName, L"Palette", WS_OVERLAPPEDWINDOW, 20, 100,
                        200, 120, nullptr, nullptr, type.hInstance, nullptr);
    ShowWindow(palette, SW_SHOWNOACTIVATE);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetTimer(window, 1, 50, nullptr);
    write_state();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
