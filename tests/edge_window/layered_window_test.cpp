// The Windows colour key, applied to a real top-level window and read back from
// the system (run under Wine, which needs an X display to create windows).
#include "edge_window/layered_window.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

HWND make_window()
{
    const wchar_t* name = L"TovaloLayeredWindowTest";
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = name;
    RegisterClassW(&window_class);
    return CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, name, L"Tovalo", WS_POPUP, 744, 70, 56,
                           88, nullptr, nullptr, window_class.hInstance, nullptr);
}

} // namespace

TEST(LayeredWindow, TheKeyColourIsTheColourKeyOfTheWindow)
{
    const HWND window = make_window();
    ASSERT_NE(window, nullptr) << "no window: error " << GetLastError();
    ASSERT_TRUE(
        tovalo::set_layered_colour_key(reinterpret_cast<std::uintptr_t>(window), 255, 0, 255));
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED);
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(window, &key, &alpha, &flags));
    EXPECT_EQ(key, RGB(255, 0, 255));
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY));
    DestroyWindow(window);
}

TEST(LayeredWindow, NoWindowIsARefusalNotACrash)
{
    EXPECT_FALSE(tovalo::set_layered_colour_key(0, 255, 0, 255));
    EXPECT_FALSE(tovalo::set_layered_colour_key(0x12345678, 255, 0, 255));
}
