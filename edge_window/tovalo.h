#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include <QElapsedTimer>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include "edge_window/auto_hide.h"
#include "edge_window/click_activation.h"
#include "edge_window/crossing_tracker.h"
#include "edge_window/dock.h"
#include "edge_window/key_colour.h"
#include "edge_window/keyboard_return.h"
#include "edge_window/press_guard.h"
#include "edge_window/unseen_leave.h"
#include "edge_window/user_quit.h"
#include "plans/plan_store.h"

namespace tovalo {

class LoginStart;
class Panel;
class PanelBuilder;
class PlanModel;
class QtTimerSource;
class Tab;
class TabMenu;

// The docked to-do note: one frameless, top-most window at the right screen
// edge, with the tab at rest and the panel beside it once out. It slides, drags
// and hides itself, keeps the window's shape to the crayfish, and owns every
// pending timer. Its PlanModel (object name "plans") holds the plans, read from
// the file once the tab has been painted, before the panel is built.
class Tovalo final : public QWidget, private WindowPort, private AutoHideWindow {
public:
    static constexpr const char* TRANSPARENT_COLOR = "#ff00ff";
    static constexpr int COLLAPSED_WIDTH = dock::COLLAPSED_WIDTH;
    static constexpr int EXPANDED_WIDTH = dock::EXPANDED_WIDTH;

    // resource_dir: where its pictures lie (assets/...); store: the plan file;
    // timers: where the slide and auto-hide timers run, Qt's event loop when null.
    Tovalo(std::filesystem::path resource_dir, std::unique_ptr<PlanStore> store,
           TimerSource* timers = nullptr);
    ~Tovalo() override;
    // Override-redirect or managed, and how its see-through parts are made.
    const WindowKind& kind() const { return _kind; }

    // The first show sends the window's map before its tab takes its names and
    // is shown: naming the first element starts Qt's accessibility (3-6 ms),
    // which is then no longer spent before the window appears.
    void setVisible(bool visible) override;

    // Slides.
    void expand() override;
    void collapse(bool instant);
    void collapse() override { collapse(false); }
    // Slides the panel out with the input field focused, as when the program is
    // started again while it runs.
    void bring_out();
    const EdgeDock& docked() const { return *_dock; }

    // The program holds the keyboard focus, on an element or on the window.
    bool has_focus_inside() const override;

    // The tab is built with the window; the panel, whose fonts cost start-up
    // time, a moment after the window is first painted (PANEL_IDLE_DELAY_MS: the
    // font list is read by then), in pieces with the event loop running between
    // them, or all at once when it first slides out before that, or here. It is
    // ready about 100 ms after the map, before a hand can reach the tab.
    static constexpr int PANEL_IDLE_DELAY_MS = 50;
    // Between pieces: long enough that a waiting input event comes first, as a
    // timer due at once would run before it.
    static constexpr int PANEL_PIECE_GAP_MS = 1;
    // How long the count line offers to undo 删除 or 清除已完成.
    static constexpr int UNDO_OFFER_MS = 5000;
    // How long a press holds back another writer's version when its release is lost.
    static constexpr int PRESS_HOLD_MS = 1000;
    void ensure_panel();
    bool panel_built() const { return _panel != nullptr; }

    key_colour::Support key_colour_support() const { return _key_colour; }

    // What the menu's 开机时自动启动 switches; without it the item is unavailable.
    void set_login_start(LoginStart* login_start) { _login_start = login_start; }

protected:
    // One application-wide filter sees the pointer, the presses and Esc on every
    // element of the window, rows created later included, before the element does.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // Closed by the window system (Alt+F4 on Windows, a window manager's close
    // under XWayland) as by ×: the program ends, and never runs on unseen.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Tovalo(WindowKind kind, std::filesystem::path resource_dir, std::unique_ptr<PlanStore> store,
           TimerSource* timers);
    // What the see-through parts are painted with.
    QColor see_through_colour() const;
    std::optional<QPixmap> load_image(std::initializer_list<std::string_view> components) const;
    // The crayfish for the tab at this screen's scale; once, with the shape cut
    // to it, after the window's map has been sent.
    void load_tab_picture();
    void ensure_tab_picture();
    // The tab at the left, the panel in the rest of the window.
    void lay_out();
    // The plans and the header's picture, once, and with them the panel's builder.
    void load_content();
    // What follows the first paint: the content, then the panel in pieces.
    void start_idle_work();
    void prepare_panel_piece();
    // The panel is complete: it is wired to the plans and shown in the window.
    void adopt_panel(Panel* panel);
    void follow_screens();
    void screen_changed();

    void set_geometry(const Geometry& geometry) override;
    void update_shape();
    // Device pixels per logical pixel on the primary screen.
    static qreal device_scale();
    bool over_visible_pixel(const QPoint& global) const;
    // Whether the pointer, now at this point, is over the window's visible pixels.
    bool pointer_over_window(const QPoint& pointer) const;

    void focus_main_window() override;
    // Takes the keyboard from whichever window has it, remembering that window:
    // collapse() gives it back.
    void take_keyboard();
    bool is_inside(const QObject* object) const;
    // The button under this point of the screen, if any: what a press there acts on.
    const QWidget* control_at(const QPoint& global) const;
    // The press guard learns what now lies where the pointer rested.
    void settle_press_guard();
    // The window or its rows moved under the pointer; slide_out: the panel slid out.
    void mark_moved_under_pointer(PressGuard::Move move);
    // Ends a drag whose release never reached the window: the button is up.
    void end_lost_drag();
    // A press on the crayfish, or aimed at it as the panel slid out under it.
    void press_on_crayfish();
    bool handle_window_event(QObject* watched, QEvent* event);
    // Motion over the window, reported by the window itself (under XWayland).
    void follow_motion(const QPoint& pointer);
    // Esc, and the keys of undo and redo; true when the key was the window's.
    bool handle_key(QObject* watched, const QKeyEvent* key);
    void offer_undo(std::size_t count);

    // The note's menu (TabMenu), at this point of the screen or else beside the
    // tab; the window stays as it is while it is open.
    void open_menu(std::optional<QPoint> global = std::nullopt);
    // Where the menu opens from the keyboard or an assistive tool: beside the tab.
    QPoint menu_anchor() const;
    bool menu_open() const;
    void menu_closed();
    // Whether a context menu request on this element opens the note's menu.
    bool opens_menu(const QObject* watched, bool from_keyboard) const;
    // Ends the program, as × and 退出 do.
    void quit();

    const WindowKind _kind;
    const std::filesystem::path _resource_dir;
    const std::filesystem::path _folder; // the plan file's, opened by the menu
    std::optional<QPixmap> _tab_image;
    bool _tab_picture_loaded = false;
    QRegion _tab_region; // the crayfish's own pixels in the tab, device pixels
    std::optional<QPixmap> _mascot_image;

    Tab* _tab = nullptr;
    TabMenu* _menu = nullptr; // once first opened
    LoginStart* _login_start = nullptr;
    PlanModel* _plans = nullptr;
    std::unique_ptr<PanelBuilder> _builder;     // once the content is loaded
    Panel* _panel = nullptr;                    // once complete
    std::optional<TimerHandle> _prepare_job;    // the next piece of building the panel
    std::optional<TimerHandle> _undo_offer_job; // the end of the offer to undo a removal
    bool _window_dragged = false;               // a drag has moved it since the press
    QElapsedTimer _pressed;                     // since the last press of the left button
    bool _following_pointer = false;            // the window moves with the dragging hand

    std::unique_ptr<QtTimerSource> _qt_timers;
    TimerSource* _timers = nullptr;
    std::unique_ptr<EdgeDock> _dock;
    std::unique_ptr<AutoHide> _auto_hide;
    std::unique_ptr<CrossingTracker> _crossings;
    std::unique_ptr<UnseenLeave> _unseen_leave; // only where leaves can go unreported
    key_colour::Support _key_colour = key_colour::Support::None;
    QRegion _visible; // the window's pixels that are not see-through, window coordinates
    QMetaObject::Connection _screen_watch;
    KeyboardReturn _keyboard_return;
    std::unique_ptr<ClickActivation> _click_activation;
    std::unique_ptr<UserQuit> _user_quit; // ×, 退出, Alt+F4 and a close
    PressGuard _press_guard{_kind.positions_lag};
};

} // namespace tovalo
