#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include <QPixmap>
#include <QRegion>
#include <QThread>
#include <QWidget>

#include "edge_window/auto_hide.h"
#include "edge_window/dock.h"
#include "edge_window/key_colour.h"
#include "edge_window/keyboard_return.h"
#include "edge_window/press_guard.h"
#include "plans/plan.h"
#include "plans/plan_store.h"

namespace tovalo {

class Panel;
class QtTimerSource;

// The docked to-do note: one frameless, top-most window at the right screen edge.
// It owns the tab, the panel, the plan list and every pending timer; it slides,
// drags and hides itself, and it is the only place where the plans change.
class Tovalo final : public QWidget, private WindowPort, private AutoHideWindow {
public:
    static constexpr const char* TRANSPARENT_COLOR = "#ff00ff";
    static constexpr int COLLAPSED_WIDTH = dock::COLLAPSED_WIDTH;
    static constexpr int COLLAPSED_HEIGHT = dock::COLLAPSED_HEIGHT;
    static constexpr int EXPANDED_WIDTH = dock::EXPANDED_WIDTH;
    static constexpr int WINDOW_HEIGHT = dock::WINDOW_HEIGHT;
    static constexpr int ANIMATION_STEP = dock::ANIMATION_STEP;

    // timers: where the slide and auto-hide timers run; Qt's event loop when null.
    // store: the plan file; the one at DATA_FILE when null.
    explicit Tovalo(TimerSource* timers = nullptr, std::unique_ptr<PlanStore> store = nullptr);
    ~Tovalo() override;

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

    // Auto-hide.
    bool has_focus_inside() const override;
    void release_focus_and_collapse();
    const AutoHide& auto_hide() const { return *_auto_hide; }

    // The plans, read from the file once the tab has been painted, before the
    // panel is built. Only the four operations change them; each saves the file and
    // shows the list again.
    const PlanList& plans() const { return _plans; }
    void add_plan();
    void toggle_plan(std::size_t index, bool var);
    void delete_plan(std::size_t index);
    void clear_completed();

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
    bool panel_built() const { return _panel_ready; }

    key_colour::Support key_colour_support() const { return _key_colour; }

protected:
    // One application-wide filter sees the pointer, the presses and Esc on every
    // element of the window, rows created later included, before the element does.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<QPixmap> load_image(std::initializer_list<std::string_view> components) const;
    void build_tab();
    void reveal_tab();
    void build_panel();
    void finish_panel();
    void load_content(); // the plans and the header's picture, once
    // What follows the first paint: the content, then the panel in pieces.
    void start_idle_work();
    void prepare_panel_piece();
    void install_window_handlers();
    void follow_screens();
    void screen_changed();

    void set_geometry(const Geometry& geometry) override;
    void animate_to(int target_x, int target_width, int target_height);
    void start_drag(int pointer_screen_y);
    void drag_window(int pointer_screen_y);
    void update_shape();
    // Device pixels per logical pixel on the primary screen.
    static qreal device_scale();
    bool over_visible_pixel(const QPoint& global) const;

    void cancel_collapse();
    void schedule_collapse();
    void focus_main_window() override;
    // Takes the keyboard from whichever window has it, remembering that window:
    // collapse() gives it back.
    void take_keyboard();
    bool is_inside(const QObject* object) const;
    // The button under this point of the screen, if any: what a press there acts on.
    const QWidget* control_at(const QPoint& global) const;
    // The press guard learns what now lies where the pointer rested.
    void settle_press_guard();
    // The window or its rows moved under the pointer.
    void mark_moved_under_pointer();
    bool handle_window_event(QObject* watched, QEvent* event);

    PlanList load_plans();
    // False when the file could not be written; the panel then says so until a
    // later save succeeds.
    bool save_plans();
    void render_plans();
    QString plan_var() const;
    void set_plan_var(const QString& text);

    std::optional<QPixmap> _peek_image;
    std::optional<QPixmap> _mascot_image;
    PlanList _plans;
    bool _unsaved = false; // the last save failed: the file lags behind _plans

    QWidget* _tab = nullptr;
    Panel* _panel = nullptr;
    bool _content_loaded = false;            // the plans and the header picture
    bool _window_dragged = false;            // a drag has moved it since the press
    bool _panel_ready = false;               // built, filled and laid out
    std::optional<TimerHandle> _prepare_job; // the next piece of building the panel
    std::size_t _fonts_loaded = 0;           // of theme::font_samples(), ahead of the panel
    std::unique_ptr<QThread> _font_list_reader;

    std::unique_ptr<QtTimerSource> _qt_timers;
    TimerSource* _timers = nullptr;
    std::unique_ptr<EdgeDock> _dock;
    std::unique_ptr<AutoHide> _auto_hide;
    std::unique_ptr<CrossingTracker> _crossings;
    std::unique_ptr<PlanStore> _store;
    key_colour::Support _key_colour = key_colour::Support::None;
    QRegion _peek_region;
    QRegion _visible; // the window's pixels that are not see-through, window coordinates
    QMetaObject::Connection _screen_watch;
    KeyboardReturn _keyboard_return;
    PressGuard _press_guard;
};

} // namespace tovalo
