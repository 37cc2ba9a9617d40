#include "edge_window/tovalo.h"

#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QtMath>

#include "edge_window/collapsed_keys.h"
#include "edge_window/qt_timer_source.h"
#include "edge_window/session_end.h"
#include "edge_window/tab.h"
#include "edge_window/tab_accessible.h"
#include "edge_window/tab_menu.h"
#include "edge_window/window_system.h"
#include "panel/panel.h"
#include "panel/panel_builder.h"
#include "panel/plan_editor.h"
#include "panel/plan_model.h"
#include "resources/images.h"
#include "resources/paths.h"

namespace tovalo {

namespace {

// The primary screen's rectangle on the desktop, origin included; empty when
// there is no screen at all for a moment.
Geometry primary_screen_area()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect area = screen->geometry();
    return {area.x(), area.y(), area.width(), area.height()};
}

Qt::WindowFlags window_flags(const WindowKind& kind)
{
    // Frameless: no title bar, no frame, no handles to move or resize it.
    const Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    // Left out of the window manager's care (override-redirect on X11), it stands
    // exactly where it is put. Tool keeps it out of the taskbar.
    if (!kind.managed)
        return flags | Qt::Tool | Qt::X11BypassWindowManagerHint;
    // Managed: an ordinary window, which the window manager places where it asks
    // and keeps above the others. Tool would make it the transient of an unmapped
    // window, which some window managers then place in a corner.
    return flags;
}

} // namespace

Tovalo::Tovalo(std::filesystem::path resource_dir, std::unique_ptr<PlanStore> store,
               TimerSource* timers)
    : Tovalo(window_system::window_kind(), std::move(resource_dir), std::move(store), timers)
{
}

Tovalo::Tovalo(WindowKind kind, std::filesystem::path resource_dir,
               std::unique_ptr<PlanStore> store, TimerSource* timers)
    : QWidget(nullptr, window_flags(kind)), _kind(kind), _resource_dir(std::move(resource_dir)),
      _folder(store->data_file().parent_path()), _plans(new PlanModel(std::move(store), this))
{
    if (!timers) {
        _qt_timers = std::make_unique<QtTimerSource>();
        timers = _qt_timers.get();
    }
    _timers = timers;
    _plans->setObjectName(QStringLiteral("plans"));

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

    _dock = std::make_unique<EdgeDock>(primary_screen_area(), static_cast<WindowPort&>(*this),
                                       *_timers);
    _auto_hide = std::make_unique<AutoHide>(*_timers, static_cast<AutoHideWindow&>(*this));
    // The pointer may rest where the tab appears: only its motion will bring the panel out.
    const QPoint pointer = QCursor::pos();
    _crossings =
        std::make_unique<CrossingTracker>(*_auto_hide, ScreenPoint{pointer.x(), pointer.y()});
    if (_key_colour == key_colour::Support::Alpha)
        _unseen_leave = std::make_unique<UnseenLeave>(*_timers, *_crossings);
    _dock->set_before_expand([this] { _auto_hide->cancel_collapse(); });

    // Only the tab now, its picture once the window's map has been sent
    // (setVisible): the plans, the header's picture, the fonts and the panel
    // come once the tab has been painted (start_idle_work). None of them is seen
    // before the panel slides out, and a long plan file would delay the tab.
    _tab = new Tab(std::nullopt, see_through_colour(), this);
    _tab->hide(); // until the window's map has been sent: setVisible
    connect(_tab, &Tab::pressed, this, &Tovalo::bring_out);
    connect(_tab, &Tab::menu_requested, this, [this] { open_menu(); });
    connect(_tab, &Tab::focus_requested, this, [this] {
        take_keyboard();
        _tab->setFocus(Qt::OtherFocusReason);
    });
    collapse(true);
    qApp->installEventFilter(this);
    qApp->installEventFilter(new CollapsedKeys(
        *this, [this] { return _dock->is_expanded(); }, [this] { return _panel; }, this));
    follow_screens();
    // Whatever activates the note, the window that had the keyboard is known.
    _click_activation =
        std::make_unique<ClickActivation>(*this, [this] { _keyboard_return.remember(*this); });
    _user_quit = std::make_unique<UserQuit>(*this, _keyboard_return, !_kind.managed);
}

Tovalo::~Tovalo()
{
    // Nothing of the window may run on a half-destroyed window: the filter and
    // the panel's reports end first, then the elements go while the auto-hide
    // rules and the timers they would call still exist.
    qApp->removeEventFilter(this);
    _click_activation.reset();
    _user_quit.reset();
    if (_prepare_job)
        _timers->cancel(*_prepare_job);
    if (_undo_offer_job)
        _timers->cancel(*_undo_offer_job);
    if (_panel)
        disconnect(_panel, nullptr, this, nullptr);
    if (_menu)
        disconnect(_menu, nullptr, this, nullptr);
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
    // A window manager activates a window it manages as soon as it is clicked,
    // before the press reaches the note: which window had the keys is learnt now.
    if (_kind.managed && !isActiveWindow() && !_dock->is_expanded())
        _keyboard_return.remember(*this);
    _dock->expand();
}

void Tovalo::collapse(bool instant)
{
    // A note sliding away keeps no keyboard: the keys go back to where they were
    // going before it took them.
    if (!instant && isActiveWindow()) {
        const bool given = _keyboard_return.give_back(*this);
        // Under XWayland the window that had them may be a Wayland one, which no
        // X client can give them to, and on Windows there may be no other
        // window: the note then keeps them, but nothing in it holds the focus,
        // so that it hides again as a note without it.
        if (_kind.managed || !given) {
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
        }
    }
    _dock->collapse(instant);
}

void Tovalo::bring_out()
{
    expand();
    raise();
    take_keyboard();
    _panel->focus_entry(); // expand() has built it
}

void Tovalo::set_geometry(const Geometry& g)
{
    // Every enter sets the rest geometry again, unchanged.
    const bool moves = geometry() != QRect(g.x, g.y, g.width, g.height);
    setGeometry(g.x, g.y, g.width, g.height);
    update_shape();
    if (moves) {
        _crossings->window_moved();
        if (_unseen_leave)
            _unseen_leave->cancel();
    }
    // A drag moves the window with the pointer: nothing new comes under it. Any
    // other move does, a slide while the button is held included.
    if (moves && !_following_pointer)
        mark_moved_under_pointer(_dock->is_expanded() ? PressGuard::Move::SlideOut
                                                      : PressGuard::Move::WindowMoved);
}

void Tovalo::mark_moved_under_pointer(PressGuard::Move move)
{
    // Where the last pointer event left it: asking the window system would cost
    // a round trip at every slide step, and a pointer that moved since has
    // reported its motion.
    if (const auto pointer = _crossings->last_pointer())
        _press_guard.moved_under(*pointer, _timers->now_ms(), move,
                                 {_dock->geometry().x, _dock->geometry().y});
}

void Tovalo::end_lost_drag()
{
    // A drag lasts while the left button is held. Its release can reach no
    // element: Qt drops it when the element pressed is hidden meanwhile, as a
    // double-click hides a plan's text for its edit field.
    if (_dock->drag_start_y()) {
        _dock->end_drag();
        _window_dragged = false;
    }
}

void Tovalo::press_on_crayfish()
{
    // Out, and ready to type, as after a second start: the keys the user types
    // next go into a new plan, not into the window itself.
    if (!_dock->is_expanded())
        expand();
    take_keyboard();
    _panel->focus_entry();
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
    if (_key_colour == key_colour::Support::Shape)
        key_colour::apply_shape(this, _visible);
}

void Tovalo::follow_screens()
{
    // Resolution, rotation and the primary moving come as the primary's geometry
    // changing; monitors added or removed, as another screen becoming primary.
    const auto watch = [this](QScreen* screen) {
        disconnect(_screen_watch);
        if (screen)
            _screen_watch =
                connect(screen, &QScreen::geometryChanged, this, [this] { screen_changed(); });
    };
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this, watch](QScreen* screen) {
        watch(screen);
        screen_changed();
    });
    watch(QGuiApplication::primaryScreen());
}

void Tovalo::screen_changed()
{
    // Another scale wants the pictures painted for it.
    if (_tab_image && !qFuzzyCompare(_tab_image->devicePixelRatio(), device_scale()))
        load_tab_picture();
    // The dock applies the new geometry, and with it the shape.
    _dock->set_screen(primary_screen_area());
}

// --- Auto-hide ----------------------------------------------------------------

bool Tovalo::has_focus_inside() const
{
    // QApplication::focusWidget() is null while another program holds the focus.
    return is_inside(QApplication::focusWidget());
}

void Tovalo::focus_main_window()
{
    setFocus(Qt::OtherFocusReason);
}

void Tovalo::take_keyboard()
{
    if (isActiveWindow())
        return;
    _keyboard_return.remember(*this);
    activateWindow();
}

void Tovalo::closeEvent(QCloseEvent* event)
{
    // Ends the program: the model's last save runs as it quits.
    event->accept();
    _user_quit->end();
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

bool Tovalo::is_inside(const QObject* object) const
{
    if (!object || !object->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(object);
    return widget == this || isAncestorOf(widget);
}

const QWidget* Tovalo::control_at(const QPoint& global) const
{
    if (!over_visible_pixel(global))
        return nullptr;
    for (const QWidget* w = childAt(mapFromGlobal(global)); w && w != this; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractButton*>(w))
            return w;
    }
    return nullptr;
}

void Tovalo::settle_press_guard()
{
    if (const auto rest = _press_guard.unresolved_rest())
        _press_guard.resting_on(control_at(QPoint(rest->x, rest->y)));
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
    if (_unseen_leave && watched == windowHandle() && event->type() == QEvent::MouseMove &&
        !menu_open())
        follow_motion(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    if (is_inside(watched))
        return handle_window_event(watched, event);
    return QWidget::eventFilter(watched, event);
}

void Tovalo::follow_motion(const QPoint& pointer)
{
    // Every motion over the window, whichever element has it and whether or not
    // that element follows the pointer: the window reports them all.
    const bool over = pointer_over_window(pointer);
    _crossings->moved({pointer.x(), pointer.y()}, over);
    if (over)
        _unseen_leave->pointer_at({pointer.x(), pointer.y()}, _dock->geometry());
    else
        _unseen_leave->cancel();
}

bool Tovalo::handle_window_event(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave: {
        // The menu holds the pointer: what the window hears meanwhile (the menu
        // appearing over it, the pointer going onto the menu) is no motion of
        // the pointer over the note.
        if (menu_open())
            break;
        // Where the pointer is now, not what the event says: a leave carries no
        // position, and several reports of one move must find the same place.
        const QPoint pointer = QCursor::pos();
        _crossings->crossed({pointer.x(), pointer.y()}, pointer_over_window(pointer));
        if (event->type() == QEvent::Enter && watched == this)
            window_system::track_leave_promptly(this);
        break;
    }
    case QEvent::WindowDeactivate:
        // Another window has the keyboard now, whatever held it here (the field,
        // the window after Esc or a drag): the panel no longer stays out for it.
        if (watched == this)
            _auto_hide->focus_left_program(_crossings->pointer_over_window());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        _pressed.start();
        settle_press_guard();
        if (_unseen_leave)
            _unseen_leave->cancel(); // the hand rests on the window to press
        // The scrollbar's thumb owns its press: dragging it scrolls, not moves.
        if (!_panel || !_panel->handles_own_press(watched))
            _dock->start_drag(qRound(mouse->globalPosition().y()));
        // A click on the crayfish (not on the see-through strip around it, which
        // an alpha channel leaves to the window), or on what the panel brought
        // under it as it slid out, acts on nothing there.
        const QPoint pointer = mouse->globalPosition().toPoint();
        const bool on_tab = _tab->isAncestorOf(static_cast<QWidget*>(watched)) || watched == _tab;
        if ((on_tab && over_visible_pixel(pointer)) ||
            _press_guard.aimed_at_crayfish({pointer.x(), pointer.y()}, _timers->now_ms())) {
            _press_guard.crayfish_pressed(_timers->now_ms());
            press_on_crayfish();
            return true;
        }
        // An override-redirect window gets the keyboard only when it asks for it.
        if (!isActiveWindow()) {
            // Activation focuses the element focused last or else the first one in
            // the tab order, ×, where a Space would close the program: a click
            // that lands on no element focuses the window itself.
            if (!focusWidget())
                setFocus(Qt::MouseFocusReason);
            take_keyboard();
        }
        const bool acts = _press_guard.allows_press({pointer.x(), pointer.y()}, control_at(pointer),
                                                    _timers->now_ms());
        // A press meant for what was here before the window slid or the rows
        // closed up reaches no button.
        return !acts;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Where the pointer is now: a queued move may tell of a place it has left.
        const QPoint pointer = QCursor::pos();
        if (!(mouse->buttons() & Qt::LeftButton))
            end_lost_drag();
        // With an alpha channel the window has reported this motion already.
        if (!_unseen_leave && !menu_open())
            _crossings->moved({pointer.x(), pointer.y()}, pointer_over_window(pointer));
        settle_press_guard();
        _press_guard.pointer_over({pointer.x(), pointer.y()}, control_at(pointer),
                                  _timers->now_ms());
        if ((mouse->buttons() & Qt::LeftButton) && _dock->drag_start_y()) {
            _window_dragged = true;
            _following_pointer = true;
            _dock->drag_window(qRound(mouse->globalPosition().y()));
            _following_pointer = false;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !_dock->drag_start_y())
            break;
        _dock->end_drag();
        if (!std::exchange(_window_dragged, false))
            break;
        // A busy event loop lets the window trail the pointer during a drag, and
        // the last motion may have found the pointer off the window's pixels.
        const QPoint pointer = QCursor::pos();
        _crossings->drag_ended({pointer.x(), pointer.y()}, pointer_over_window(pointer));
        break;
    }
    case QEvent::KeyPress:
        return handle_key(watched, static_cast<QKeyEvent*>(event));
    case QEvent::ContextMenu: {
        const auto* request = static_cast<QContextMenuEvent*>(event);
        const bool keyboard = request->reason() != QContextMenuEvent::Mouse;
        if (!opens_menu(watched, keyboard))
            break;
        open_menu(keyboard ? std::nullopt : std::optional(request->globalPos()));
        return true;
    }
    default:
        break;
    }
    return false;
}

bool Tovalo::handle_key(QObject* watched, const QKeyEvent* key)
{
    // A key event climbs from the focused element to its parents; act once.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    if (watched != first)
        return false;
    // The field of an edit keeps Esc (it cancels the edit) and its own undo.
    if (qobject_cast<PlanEditor*>(first))
        return false;
    if (key->key() == Qt::Key_Escape) {
        _auto_hide->escape_pressed();
        return false;
    }
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // Shift+F10 asks for the focused element's menu as the menu key does, which
    // X11 reports as a request of its own.
    if (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier && opens_menu(first, true)) {
        open_menu();
        return true;
    }
    const bool undo = key->matches(QKeySequence::Undo);
    const bool redo =
        key->matches(QKeySequence::Redo) ||
        (key->key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier)) ||
        (key->key() == Qt::Key_Y && mods == Qt::ControlModifier);
    if ((!undo && !redo) || !_panel || !_dock->is_expanded())
        return false;
    // One history for the field's typing and the list, the field's own included.
    undo ? _panel->undo() : _panel->redo();
    return true;
}

void Tovalo::offer_undo(std::size_t count)
{
    if (_undo_offer_job)
        _timers->cancel(*_undo_offer_job);
    _panel->offer_undo(count);
    _undo_offer_job = _timers->start(UNDO_OFFER_MS, [this] {
        _undo_offer_job.reset();
        _panel->end_undo_offer();
    });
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
    _plans->hold_outside_versions_while([this] {
        return _panel->editing() || (QGuiApplication::mouseButtons() != Qt::NoButton &&
                                     _pressed.isValid() && _pressed.elapsed() < PRESS_HOLD_MS);
    });
    _plans->take_open_edit_first([this] { return _panel->open_edit(); });
    connect(_plans, &PlanModel::removed, this, &Tovalo::offer_undo);
    // The rows after a deleted one moved up under the pointer.
    connect(_plans, &PlanModel::changed, this,
            [this] { mark_moved_under_pointer(PressGuard::Move::RowsMoved); });
    connect(_panel, &Panel::close_requested, this, &Tovalo::quit);
    connect(_panel, &Panel::entry_focus_changed, this, [this](bool focused) {
        focused ? _auto_hide->entry_focus_in() : _auto_hide->entry_focus_out();
    });
    lay_out();
    _panel->show();
}

void Tovalo::quit()
{
    // ×, 退出 and Alt+F4 end the program one way.
    close();
}

// --- The menu -------------------------------------------------------------------

bool Tovalo::opens_menu(const QObject* watched, bool from_keyboard) const
{
    if (watched == _tab || (_tab && _tab->isAncestorOf(qobject_cast<const QWidget*>(watched))))
        return true;
    if (_panel && _panel->in_header(watched))
        return true;
    // The window itself holds the keyboard at rest (after a click on the tab
    // strip's background, or an assistive tool's focus): the tab is what is seen.
    return from_keyboard && watched == this;
}

void Tovalo::open_menu(std::optional<QPoint> global)
{
    if (menu_open())
        return;
    if (!_menu) {
        _menu = new TabMenu(_login_start, _folder, this);
        connect(_menu, &QMenu::aboutToShow, this, [this] { _auto_hide->menu_opened(); });
        connect(_menu, &QMenu::aboutToHide, this, &Tovalo::menu_closed);
        connect(_menu, &TabMenu::quit_requested, this, &Tovalo::quit);
    }
    _menu->open_at(global ? *global : menu_anchor());
}

QPoint Tovalo::menu_anchor() const
{
    // Its top right corner at the tab's left edge, level with the crayfish.
    const QPoint tab = _tab->mapToGlobal(QPoint(0, 0));
    return {tab.x() - _menu->sizeHint().width(), tab.y()};
}

bool Tovalo::menu_open() const
{
    return _menu && _menu->isVisible();
}

void Tovalo::menu_closed()
{
    const QPoint pointer = QCursor::pos();
    const bool over = pointer_over_window(pointer);
    _crossings->popup_closed({pointer.x(), pointer.y()}, over);
    _auto_hide->menu_closed(over);
}

} // namespace tovalo
