#include "edge_window/tovalo.h"

#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QtMath>

#include "edge_window/qt_timer_source.h"
#include "edge_window/screen_watch.h"
#include "edge_window/session_end.h"
#include "edge_window/tab.h"
#include "edge_window/tab_accessible.h"
#include "edge_window/undo_offer.h"
#include "edge_window/window_system.h"
#include "panel/panel.h"
#include "panel/panel_builder.h"
#include "panel/plan_model.h"
#include "resources/images.h"
#include "resources/paths.h"

namespace tovalo {

Tovalo::Tovalo(std::filesystem::path resource_dir, std::unique_ptr<PlanStore> store,
               TimerSource* timers)
    : Tovalo(window_system::window_kind(), std::move(resource_dir), std::move(store), timers)
{
}

Tovalo::Tovalo(WindowKind kind, std::filesystem::path resource_dir,
               std::unique_ptr<PlanStore> store, TimerSource* timers)
    : QWidget(nullptr, window_system::window_flags(kind)), _kind(kind),
      _resource_dir(std::move(resource_dir)), _folder(store->data_file().parent_path()),
      _plans(new PlanModel(std::move(store), this))
{
    if (!timers) {
        _qt_timers = std::make_unique<QtTimerSource>();
        timers = _qt_timers.get();
    }
    _timers = timers;
    _plans->setObjectName(QStringLiteral("plans"));

    set_up_window();
    _dock = std::make_unique<EdgeDock>(window_system::primary_screen_area(),
                                       static_cast<WindowPort&>(*this), *_timers);
    _auto_hide = std::make_unique<AutoHide>(*_timers, static_cast<AutoHideWindow&>(*this));
    _dock->set_before_expand([this] { _auto_hide->cancel_collapse(); });
    build_tab();
    _input = std::make_unique<WindowInput>(
        *this, *_tab, static_cast<InputSurface&>(*this), *_dock, *_auto_hide, *_timers,
        WindowInput::Setup{_kind, _key_colour == key_colour::Support::Alpha, _folder});
    collapse(true);
    qApp->installEventFilter(this);
    new ScreenWatch([this] { screen_changed(); }, this);
}

void Tovalo::set_up_window()
{
    // Window set-up. Not resizable: there is no frame to drag, and the window has
    // no layout of its own that could ask for another size.
    setWindowTitle(QStringLiteral("Tovalo"));
    setObjectName(QStringLiteral("tovalo"));
    TabAccessible::install();
    _key_colour = key_colour::request(this, QColor(TRANSPARENT_COLOR), _kind.see_through);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, see_through_colour());
    setPalette(palette);
    setAutoFillBackground(true);
    if (_kind.managed) {
        // Shown at the edge without taking the keyboard from the user's window:
        // only a click into the note gives it the keyboard.
        setAttribute(Qt::WA_ShowWithoutActivating);
        window_system::keep_out_of_taskbar(this);
    }
}

void Tovalo::build_tab()
{
    // Only the tab now, its picture once the window's map has been sent
    // (setVisible): the plans, the header's picture, the fonts and the panel
    // come once the tab has been painted (start_idle_work). None of them is seen
    // before the panel slides out, and a long plan file would delay the tab.
    _tab = new Tab(std::nullopt, see_through_colour(), this);
    _tab->hide(); // until the window's map has been sent: setVisible
    connect(_tab, &Tab::pressed, this, &Tovalo::bring_out);
    connect(_tab, &Tab::menu_requested, this, [this] { _input->open_menu(); });
    connect(_tab, &Tab::focus_requested, this, [this] {
        _input->take_keyboard();
        _tab->setFocus(Qt::OtherFocusReason);
    });
}

Tovalo::~Tovalo()
{
    // Nothing of the window may run on a half-destroyed window: the filter and
    // the panel's reports end first, then the elements go while the auto-hide
    // rules and the timers they would call still exist.
    _input.reset();
    qApp->removeEventFilter(this);
    if (_prepare_job)
        _timers->cancel(*_prepare_job);
    _undo_offer.reset();
    if (_panel)
        disconnect(_panel, nullptr, this, nullptr);
    disconnect(_plans, nullptr, this, nullptr);
    _plans->take_open_edit_first(nullptr);
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    _builder.reset();
    _panel = nullptr;
    _tab = nullptr;
}

QColor Tovalo::see_through_colour() const
{
    return _key_colour == key_colour::Support::Alpha ? QColor(Qt::transparent)
                                                     : QColor(TRANSPARENT_COLOR);
}

void Tovalo::ensure_tab_picture()
{
    if (_tab_picture_loaded)
        return;
    load_tab_picture();
    update_shape();
}

void Tovalo::load_tab_picture()
{
    _tab_picture_loaded = true;
    _tab_image = load_image({"assets", "mascot_crayfish_peek.png"});
    if (_tab_image) {
        _tab_region = key_colour::opaque_region(*_tab_image, QColor(TRANSPARENT_COLOR));
        _tab->set_picture(*_tab_image);
    }
}

std::optional<QPixmap> Tovalo::load_image(std::initializer_list<std::string_view> components) const
{
    return load_picture(resource_path(_resource_dir, components), device_scale());
}

qreal Tovalo::device_scale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// --- Geometry, slide and drag -------------------------------------------------

void Tovalo::expand()
{
    ensure_panel();
    _input->before_expand();
    _dock->expand();
}

void Tovalo::collapse(bool instant)
{
    if (!instant)
        _input->give_keyboard_back();
    _dock->collapse(instant);
}

void Tovalo::bring_out()
{
    expand();
    raise();
    _input->take_keyboard();
    _panel->focus_entry(); // expand() has built it
}

void Tovalo::set_geometry(const Geometry& g)
{
    // Every enter sets the rest geometry again, unchanged.
    const bool moves = geometry() != QRect(g.x, g.y, g.width, g.height);
    setGeometry(g.x, g.y, g.width, g.height);
    update_shape();
    if (moves)
        _input->window_moved();
}

void Tovalo::resizeEvent(QResizeEvent*)
{
    lay_out();
}

void Tovalo::lay_out()
{
    // The tab keeps its 56 pixels at the left; the panel gets whatever is left and
    // is cut off, never widening the window, when that is less than it needs.
    _tab->setGeometry(0, 0, COLLAPSED_WIDTH, height());
    if (_panel)
        _panel->setGeometry(COLLAPSED_WIDTH, 0, std::max(0, width() - COLLAPSED_WIDTH), height());
}

void Tovalo::update_shape()
{
    // Where the key colour is see-through, the pointer passes through it too: the
    // visible pixels alone are the window, for the shape and for the crossings.
    // With an alpha channel the pointer stays on the window's rectangle, but
    // crossing the see-through pixels still counts as leaving the note.
    // All in device pixels: at 125 % a logical pixel is not a whole number of them.
    const Geometry& g = _dock->geometry();
    const qreal scale = device_scale();
    const QSize size = (QSizeF(g.width, g.height) * scale).toSize();
    if (_key_colour == key_colour::Support::None) {
        _visible = QRegion(0, 0, size.width(), size.height());
        return;
    }
    _visible = key_colour::visible_region(size, qRound(COLLAPSED_WIDTH * scale),
                                          _tab_image ? &_tab_region : nullptr,
                                          _tab_image ? _tab_image->size() : QSize());
    // A shape of the whole window is none: the first one waits for the tab's
    // picture, after the map, and the native window comes with the map.
    if (_key_colour == key_colour::Support::Shape &&
        (_shaped || _visible != QRegion(0, 0, size.width(), size.height()))) {
        key_colour::apply_shape(this, _visible);
        _shaped = true;
    }
}

void Tovalo::screen_changed()
{
    // Another scale wants the pictures painted for it.
    if (_tab_image && !qFuzzyCompare(_tab_image->devicePixelRatio(), device_scale()))
        load_tab_picture();
    // The dock applies the new geometry, and with it the shape.
    _dock->set_screen(window_system::primary_screen_area());
}

// --- Auto-hide ----------------------------------------------------------------

bool Tovalo::has_focus_inside() const
{
    // QApplication::focusWidget() is null while another program holds the focus.
    return _input->is_inside(QApplication::focusWidget());
}

void Tovalo::focus_main_window()
{
    setFocus(Qt::OtherFocusReason);
}

void Tovalo::closeEvent(QCloseEvent* event)
{
    // Ends the program: the model's last save runs as it quits.
    event->accept();
    _input->end_program();
}

bool Tovalo::focusNextPrevChild(bool next)
{
    // From the window itself (after a click on the background, or Esc) the order
    // starts at its ends: the field forward, × backward.
    if (QApplication::focusWidget() == this && _panel && _panel->isVisible()) {
        _panel->focus_end(next);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

bool Tovalo::over_visible_pixel(const QPoint& global) const
{
    const Geometry& g = _dock->geometry();
    const QPointF local = QPointF(global - QPoint(g.x, g.y)) * device_scale();
    return _visible.contains(QPoint(qFloor(local.x()), qFloor(local.y())));
}

bool Tovalo::pointer_over_window(const QPoint& pointer) const
{
    // An alpha channel is composited, not cut out: the whole rectangle takes the
    // pointer, but only its visible pixels count as the note, as with a shape.
    // The position alone can be stale there: once the pointer has gone on over a
    // Wayland surface, the X server keeps the place where it left.
    if (_key_colour == key_colour::Support::Alpha &&
        !window_system::pointer_on(this).value_or(true))
        return false;
    return over_visible_pixel(pointer);
}

bool Tovalo::eventFilter(QObject* watched, QEvent* event)
{
    // Qt paints the window as soon as its first expose has passed here.
    if (event->type() == QEvent::Expose && watched == windowHandle())
        start_idle_work();
    return QWidget::eventFilter(watched, event);
}

// --- Plans and panel ------------------------------------------------------------

void Tovalo::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (visible && _tab->isHidden()) {
        // Still before the first paint, which waits for the window system to
        // report the window exposed.
        window_system::send_queued();
        // Decoded while the server maps the window: the first paint, which
        // waits for the window to be exposed, shows it, in the shape cut to it.
        ensure_tab_picture();
        _tab->take_names();
        _tab->show();
    }
}

void Tovalo::start_idle_work()
{
    // Start-up builds no more than the tab. Once the tab has been painted, the
    // plans are read (about 3 ms for 10,000 of them); a moment later, before a
    // hand can reach the tab, the panel is built, so that the first slide out
    // starts at once instead of waiting for the fonts. The system's list of
    // fonts, the one piece that cannot be split, is read meanwhile on a thread
    // of its own.
    if (_builder || _prepare_job)
        return;
    _prepare_job = _timers->start(PANEL_PIECE_GAP_MS, [this] {
        load_content();
        // Not before: on two cores, the thread would compete with the X server
        // for the map, and with the first paint and the plans for the processor
        // (reading 100 plans took 10 ms instead of 2 while it ran).
        _builder->read_font_list();
        _prepare_job = _timers->start(PANEL_IDLE_DELAY_MS - PANEL_PIECE_GAP_MS,
                                      [this] { prepare_panel_piece(); });
    });
}

void Tovalo::prepare_panel_piece()
{
    // One font, the panel's widgets, or their filling per piece: the pointer
    // and the keyboard are answered between pieces.
    _prepare_job.reset();
    if (Panel* panel = _builder->build_piece()) {
        adopt_panel(panel);
        return;
    }
    _prepare_job = _timers->start(PANEL_PIECE_GAP_MS, [this] { prepare_panel_piece(); });
}

void Tovalo::ensure_panel()
{
    if (_prepare_job) {
        _timers->cancel(*_prepare_job);
        _prepare_job.reset();
    }
    load_content();
    if (!_panel)
        adopt_panel(_builder->complete());
}

void Tovalo::load_content()
{
    if (_builder)
        return;
    ensure_tab_picture(); // a window built but never shown has it too
    _plans->load();
    // Logging off or shutting down saves what is unsaved, or keeps it for the
    // next start; before the plans are read there is nothing to keep.
    new SessionEnd([this](bool exiting) { _plans->save_last(!exiting); }, this);
    _mascot_image = load_image({"assets", "mascot_crayfish_72.png"});
    if (_mascot_image) {
        setWindowIcon(QIcon(*_mascot_image));
        QApplication::setWindowIcon(QIcon(*_mascot_image));
    }
    _builder = std::make_unique<PanelBuilder>(*_plans, _mascot_image,
                                              EXPANDED_WIDTH - COLLAPSED_WIDTH, this);
}

void Tovalo::adopt_panel(Panel* panel)
{
    _panel = panel;
    connect(_panel, &Panel::add_requested, _plans, &PlanModel::add);
    connect(_panel, &Panel::toggle_requested, _plans, &PlanModel::set_done);
    connect(_panel, &Panel::delete_requested, _plans, &PlanModel::remove);
    connect(_panel, &Panel::clear_requested, _plans, &PlanModel::clear_completed);
    connect(_panel, &Panel::edit_requested, _plans, &PlanModel::edit);
    connect(_panel, &Panel::undo_requested, _plans, &PlanModel::undo);
    connect(_panel, &Panel::redo_requested, _plans, &PlanModel::redo);
    // Another writer's version waits for an edit to end, and for a press to be
    // released: rows replaced between the two would swallow the click. A
    // release Qt dropped (the pressed element hidden) holds it for a moment only.
    _plans->hold_outside_versions_while(
        [this] { return _panel->editing() || _input->press_held(); });
    _plans->take_open_edit_first([this] { return _panel->open_edit(); });
    _undo_offer = std::make_unique<UndoOffer>(*_timers, *_panel);
    connect(_plans, &PlanModel::removed, this, [this](std::size_t n) { _undo_offer->offer(n); });
    // The rows after a deleted one moved up under the pointer.
    connect(_plans, &PlanModel::changed, this, [this] { _input->rows_moved(); });
    connect(_panel, &Panel::close_requested, this, &Tovalo::quit);
    connect(_panel, &Panel::entry_focus_changed, this, [this](bool focused) {
        focused ? _auto_hide->entry_focus_in() : _auto_hide->entry_focus_out();
    });
    _input->set_panel(_panel);
    lay_out();
    _panel->show();
}

void Tovalo::quit()
{
    // ×, 退出 and Alt+F4 end the program one way.
    close();
}

} // namespace tovalo
