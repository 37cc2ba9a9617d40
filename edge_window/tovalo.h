#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include "edge_window/auto_hide.h"
#include "edge_window/dock.h"
#include "edge_window/key_colour.h"
#include "edge_window/window_input.h"
#include "plans/plan_store.h"

namespace tovalo {

class LoginStart;
class Panel;
class PanelBuilder;
class PlanModel;
class QtTimerSource;
class Tab;
class UndoOffer;

// The docked to-do note: one frameless, top-most window at the right screen
// edge, with the tab at rest and the panel beside it once out. It slides and
// hides itself, keeps the window's shape to the crayfish, builds the panel and
// owns every pending timer; what the pointer and the keys do is WindowInput's.
// Its PlanModel (object name "plans") holds the plans, read from the file once
// the tab has been painted, before the panel is built.
class Tovalo final : public QWidget,
                     private WindowPort,
                     private AutoHideWindow,
                     private InputSurface {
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
    void ensure_panel();
    bool panel_built() const { return _panel != nullptr; }

    key_colour::Support key_colour_support() const { return _key_colour; }

    // What the menu's 开机时自动启动 switches; without it the item is unavailable.
    void set_login_start(LoginStart* login_start) { _input->set_login_start(login_start); }

protected:
    // Sees the window's first expose, after which the panel is built.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // Closed by the window system (Alt+F4 on Windows, a window manager's close
    // under XWayland) as by ×: the program ends, and never runs on unseen.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Tovalo(WindowKind kind, std::filesystem::path resource_dir, std::unique_ptr<PlanStore> store,
           TimerSource* timers);
    // Title, names, flags and the key colour: what the window is before it has content.
    void set_up_window();
    // The tab, wired to slide the panel out and open the menu.
    void build_tab();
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
    // The primary screen changed.
    void screen_changed();

    void set_geometry(const Geometry& geometry) override;
    void update_shape();
    // Device pixels per logical pixel on the primary screen.
    static qreal device_scale();
    bool over_visible_pixel(const QPoint& global) const override;
    bool pointer_over_window(const QPoint& pointer) const override;
    void focus_main_window() override;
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
    PlanModel* _plans = nullptr;
    std::unique_ptr<PanelBuilder> _builder;  // once the content is loaded
    Panel* _panel = nullptr;                 // once complete
    std::optional<TimerHandle> _prepare_job; // the next piece of building the panel
    std::unique_ptr<UndoOffer> _undo_offer;  // with the panel

    std::unique_ptr<QtTimerSource> _qt_timers;
    TimerSource* _timers = nullptr;
    std::unique_ptr<EdgeDock> _dock;
    std::unique_ptr<AutoHide> _auto_hide;
    std::unique_ptr<WindowInput> _input;
    key_colour::Support _key_colour = key_colour::Support::None;
    bool _shaped = false; // a shape has been set on the native window
    QRegion _visible;     // the window's pixels that are not see-through, window coordinates
};

} // namespace tovalo
