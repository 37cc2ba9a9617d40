#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

#include "edge_window/input_policy.h"
#include "edge_window/keyboard_return.h"
#include "edge_window/window_kind.h"

class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace tovalo {

class ClickActivation;
class LoginStart;
class Panel;
class Tab;
class TabMenu;
class UserQuit;

// What the window's input asks of the window beyond its elements.
class InputSurface {
public:
    virtual ~InputSurface() = default;
    // Whether this point of the screen is one of the window's visible pixels.
    virtual bool over_visible_pixel(const QPoint& global) const = 0;
    // Whether the pointer, now at this point, is over the window's visible pixels.
    virtual bool pointer_over_window(const QPoint& pointer) const = 0;
    // Slides the panel out, built first if need be.
    virtual void expand() = 0;
};

// The window's pointer and keys: one application-wide filter sees the
// pointer, the presses and the keys on every element of the window, rows
// created later included, before the element does, and tells the input
// policy (InputPolicy) what they are. It holds the keyboard's way back to the
// window that had it (KeyboardReturn, ClickActivation) and hosts the note's
// menu (TabMenu): when a request opens it, where it stands, and what its
// closing tells auto-hide.
class WindowInput final : public QObject, private InputWindow {
public:
    // How long a press holds back another writer's version when its release is lost.
    static constexpr int PRESS_HOLD_MS = 1000;

    struct Setup {
        WindowKind kind;
        bool leaves_unreported = false; // see InputPolicy::Options
        std::filesystem::path folder;   // the plan file's, opened by the menu
    };

    WindowInput(QWidget& note, Tab& tab, InputSurface& surface, EdgeDock& dock, AutoHide& auto_hide,
                TimerSource& timers, const Setup& setup);
    ~WindowInput() override;

    // The panel, once complete.
    void set_panel(Panel* panel) { _panel = panel; }
    // What the menu's 开机时自动启动 switches; without it the item is unavailable.
    void set_login_start(LoginStart* login_start) { _login_start = login_start; }

    // Takes the keyboard from whichever window has it, remembering that window:
    // give_keyboard_back() returns it.
    void take_keyboard();
    // Before the panel slides out.
    void before_expand();
    // Before the panel slides back: a note sliding away keeps no keyboard.
    void give_keyboard_back();
    // The program ends by the user's word (UserQuit): ×, 退出, Alt+F4, a close.
    void end_program();

    // The window took a new geometry; the rows were rebuilt.
    void window_moved() { _policy.window_moved(); }
    void rows_moved() { _policy.rows_moved(); }
    // A press lately with a button still held: its release may yet come.
    bool press_held() const;
    // Whether this object is the window or one of its elements.
    bool is_inside(const QObject* object) const;

    // The note's menu, at this point of the screen or else beside the tab; the
    // window stays as it is while it is open.
    void open_menu(std::optional<QPoint> global = std::nullopt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handle_event(QObject* watched, QEvent* event);
    bool handle_press(QObject* watched, const QMouseEvent* mouse);
    // Esc, the keys of undo and redo and Shift+F10; true when the key was the window's.
    bool handle_key(QObject* watched, const QKeyEvent* key);
    // Whether a context menu request on this element opens the note's menu.
    bool opens_menu(const QObject* watched, bool from_keyboard) const;

    ScreenPoint pointer() const override;
    bool pointer_over_window(ScreenPoint pointer) const override;
    const void* control_at(ScreenPoint pointer) const override;
    bool menu_open() const override;
    void open_menu_beside_tab() override { open_menu(); }
    void take_keyboard_for_press() override;
    void ready_to_type() override;
    bool step_history(bool redo) override;

    QWidget& _note;
    Tab& _tab;
    InputSurface& _surface;
    EdgeDock& _dock;
    const bool _managed;
    const std::filesystem::path _folder;
    Panel* _panel = nullptr;
    TabMenu* _menu = nullptr; // once first opened
    LoginStart* _login_start = nullptr;
    QElapsedTimer _pressed; // since the last press of the left button
    KeyboardReturn _keyboard_return;
    InputPolicy _policy;
    std::unique_ptr<ClickActivation> _click_activation;
    std::unique_ptr<UserQuit> _user_quit; // ×, 退出, Alt+F4 and a close
};

} // namespace tovalo
