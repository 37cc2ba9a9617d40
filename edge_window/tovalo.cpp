#include "edge_window/tovalo.h"

#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QtMath>

#include "edge_window/qt_timer_source.h"
#include "edge_window/tab_accessible.h"
#include "edge_window/tab_picture.h"
#include "edge_window/window_system.h"
#include "panel/panel.h"
#include "panel/theme.h"
#include "plans/plan_list.h"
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

Qt::WindowFlags window_flags()
{
    // Frameless and left out of the window manager's care (override-redirect on
    // X11): no title bar, no frame, no handles to move or resize it, and it stands
    // exactly where it is put. Tool keeps it out of the taskbar.
    return Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
           Qt::X11BypassWindowManagerHint;
}

} // namespace

Tovalo::Tovalo(TimerSource* timers, std::unique_ptr<PlanStore> store)
    : QWidget(nullptr, window_flags()), _store(std::move(store))
{
    if (!timers) {
        _qt_timers = std::make_unique<QtTimerSource>();
        timers = _qt_timers.get();
    }
    _timers = timers;
    if (!_store)
        _store = std::make_unique<PlanStore>(DATA_FILE);

    // Window set-up. Not resizable: there is no frame to drag, and the window has
    // no layout of its own that could ask for another size.
    setWindowTitle(QStringLiteral("Tovalo"));
    setObjectName(QStringLiteral("tovalo"));
    TabAccessible::install();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(TRANSPARENT_COLOR));
    setPalette(palette);
    setAutoFillBackground(true);
    _key_colour = key_colour::request(this, QColor(TRANSPARENT_COLOR));

    _peek_image = load_image({"assets", "mascot_crayfish_peek.png"});

    _dock = std::make_unique<EdgeDock>(primary_screen_area(), static_cast<WindowPort&>(*this),
                                       *_timers);
    _auto_hide = std::make_unique<AutoHide>(*_timers, static_cast<AutoHideWindow&>(*this));
    // The pointer may rest where the tab appears: only its motion will bring the panel out.
    const QPoint pointer = QCursor::pos();
    _crossings =
        std::make_unique<CrossingTracker>(*_auto_hide, ScreenPoint{pointer.x(), pointer.y()});
    _dock->set_before_expand([this] { cancel_collapse(); });

    // Only the tab now: the plans, the header's picture, the fonts and the panel
    // come once the tab has been painted (start_idle_work). None of them is seen
    // before the panel slides out, and a long plan file would delay the tab.
    build_tab();
    collapse(true);
    install_window_handlers();
    follow_screens();
}

Tovalo::~Tovalo()
{
    // Nothing of the window may run on a half-destroyed window: the filter and
    // the panel's reports end first, then the elements go while the auto-hide
    // rules and the timers they would call still exist.
    qApp->removeEventFilter(this);
    if (_prepare_job)
        _timers->cancel(*_prepare_job);
    if (_panel)
        disconnect(_panel, nullptr, this, nullptr);
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    if (_font_list_reader)
        _font_list_reader->wait();
    _panel = nullptr;
    _tab = nullptr;
}

std::optional<QPixmap> Tovalo::load_image(std::initializer_list<std::string_view> components) const
{
    return load_picture(resource_path(components), device_scale());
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
    _dock->expand();
}

void Tovalo::collapse(bool instant)
{
    // A note sliding away keeps no keyboard: the keys go back to where they were
    // going before it took them.
    if (!instant && isActiveWindow())
        _keyboard_return.give_back(*this);
    _dock->collapse(instant);
}

void Tovalo::bring_out()
{
    expand();
    raise();
    take_keyboard();
    _panel->focus_entry(); // expand() has built it
}

void Tovalo::animate_to(int target_x, int target_width, int target_height)
{
    _dock->animate_to(target_x, target_width, target_height);
}

void Tovalo::start_drag(int pointer_screen_y)
{
    _dock->start_drag(pointer_screen_y);
}

void Tovalo::drag_window(int pointer_screen_y)
{
    _dock->drag_window(pointer_screen_y);
}

void Tovalo::set_geometry(const Geometry& g)
{
    // Every enter sets the rest geometry again, unchanged.
    const bool moves = geometry() != QRect(g.x, g.y, g.width, g.height);
    setGeometry(g.x, g.y, g.width, g.height);
    update_shape();
    _crossings->window_moved();
    // A drag moves the window with the pointer: nothing new comes under it.
    if (moves && !_dock->drag_start_y())
        mark_moved_under_pointer();
}

void Tovalo::mark_moved_under_pointer()
{
    // Where the last pointer event left it: asking the window system would cost
    // a round trip at every slide step, and a pointer that moved since has
    // reported its motion.
    if (const auto pointer = _crossings->last_pointer())
        _press_guard.moved_under(*pointer, _timers->now_ms());
}

void Tovalo::resizeEvent(QResizeEvent*)
{
    // The tab keeps its 56 pixels at the left; the panel gets whatever is left and
    // is cut off, never widening the window, when that is less than it needs.
    if (_tab)
        _tab->setGeometry(0, 0, COLLAPSED_WIDTH, height());
    if (_panel)
        _panel->setGeometry(COLLAPSED_WIDTH, 0, std::max(0, width() - COLLAPSED_WIDTH), height());
}

void Tovalo::update_shape()
{
    // Where the key colour is see-through, the pointer passes through it too: the
    // visible pixels alone are the window, for the shape and for the crossings.
    // All in device pixels: at 125 % a logical pixel is not a whole number of them.
    const Geometry& g = _dock->geometry();
    const qreal scale = device_scale();
    const QSize size = (QSizeF(g.width, g.height) * scale).toSize();
    if (_key_colour == key_colour::Support::None) {
        _visible = QRegion(0, 0, size.width(), size.height());
        return;
    }
    _visible = key_colour::visible_region(size, qRound(COLLAPSED_WIDTH * scale),
                                          _peek_image ? &_peek_region : nullptr,
                                          _peek_image ? _peek_image->size() : QSize());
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
    if (_peek_image && !qFuzzyCompare(_peek_image->devicePixelRatio(), device_scale())) {
        _peek_image = load_image({"assets", "mascot_crayfish_peek.png"});
        if (_peek_image) {
            _peek_region = key_colour::opaque_region(*_peek_image, QColor(TRANSPARENT_COLOR));
            if (auto* picture = _tab->findChild<TabPicture*>())
                picture->set_picture(*_peek_image);
        }
    }
    // The dock applies the new geometry, and with it the shape.
    _dock->set_screen(primary_screen_area());
}

// --- Auto-hide ----------------------------------------------------------------

void Tovalo::cancel_collapse()
{
    _auto_hide->cancel_collapse();
}

void Tovalo::schedule_collapse()
{
    _auto_hide->schedule_collapse();
}

void Tovalo::release_focus_and_collapse()
{
    _auto_hide->release_focus_and_collapse();
}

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

void Tovalo::install_window_handlers()
{
    qApp->installEventFilter(this);
}

bool Tovalo::eventFilter(QObject* watched, QEvent* event)
{
    // Qt paints the window as soon as its first expose has passed here.
    if (event->type() == QEvent::Expose && watched == windowHandle())
        start_idle_work();
    if (is_inside(watched))
        return handle_window_event(watched, event);
    return QWidget::eventFilter(watched, event);
}

bool Tovalo::handle_window_event(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave: {
        // Where the pointer is now, not what the event says: a leave carries no
        // position, and several reports of one move must find the same place.
        const QPoint pointer = QCursor::pos();
        _crossings->crossed({pointer.x(), pointer.y()}, over_visible_pixel(pointer));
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
        // An override-redirect window gets the keyboard only when it asks for it.
        if (!isActiveWindow()) {
            // Activation focuses the element focused last or else the first one in
            // the tab order, ×, where a Space would close the program: a click
            // that lands on no element focuses the window itself.
            if (!focusWidget())
                setFocus(Qt::MouseFocusReason);
            take_keyboard();
        }
        settle_press_guard();
        const QPoint pointer = mouse->globalPosition().toPoint();
        const bool acts = _press_guard.allows_press(control_at(pointer), _timers->now_ms());
        // The scrollbar's thumb owns its press: dragging it scrolls, not moves.
        if (!_panel || !_panel->handles_own_press(watched))
            start_drag(qRound(mouse->globalPosition().y()));
        // A press meant for what was here before the window slid or the rows
        // closed up reaches no button.
        return !acts;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Where the pointer is now: a queued move may tell of a place it has left.
        const QPoint pointer = QCursor::pos();
        _crossings->moved({pointer.x(), pointer.y()}, over_visible_pixel(pointer));
        settle_press_guard();
        _press_guard.pointer_over({pointer.x(), pointer.y()}, control_at(pointer));
        if ((mouse->buttons() & Qt::LeftButton) && _dock->drag_start_y()) {
            _window_dragged = true;
            drag_window(qRound(mouse->globalPosition().y()));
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
        _crossings->drag_ended({pointer.x(), pointer.y()}, over_visible_pixel(pointer));
        break;
    }
    case QEvent::KeyPress: {
        // A key event climbs from the focused element to its parents; act once.
        const QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        if (watched == first && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            release_focus_and_collapse();
        break;
    }
    default:
        break;
    }
    return false;
}

// --- Plans ------------------------------------------------------------------------

PlanList Tovalo::load_plans()
{
    return _store->load();
}

bool Tovalo::save_plans()
{
    _unsaved = !_store->save(_plans);
    return !_unsaved;
}

void Tovalo::render_plans()
{
    // The first slide out builds the panel from the plans as they are then.
    if (!_panel)
        return;
    _panel->show_plans(_plans, _unsaved);
    // The rows after a deleted one moved up under the pointer.
    mark_moved_under_pointer();
}

QString Tovalo::plan_var() const
{
    return _panel ? _panel->plan_var() : QString();
}

void Tovalo::set_plan_var(const QString& text)
{
    if (_panel)
        _panel->set_plan_var(text);
}

void Tovalo::add_plan()
{
    if (!plan_ops::add(_plans, plan_var().toStdString()))
        return;
    set_plan_var(QString());
    save_plans();
    render_plans();
}

void Tovalo::toggle_plan(std::size_t index, bool var)
{
    // A box that shows what the list does not hold goes back to the plan's state.
    if (plan_ops::set_done(_plans, index, var))
        save_plans();
    render_plans();
}

void Tovalo::delete_plan(std::size_t index)
{
    if (!plan_ops::remove(_plans, index))
        return;
    save_plans();
    render_plans();
}

void Tovalo::clear_completed()
{
    plan_ops::clear_completed(_plans);
    save_plans();
    render_plans();
}

// --- Tab and panel ----------------------------------------------------------------

void Tovalo::build_tab()
{
    _tab = new QWidget(this);
    _tab->setObjectName(QStringLiteral("tab"));
    _tab->hide(); // until the window's map has been sent: setVisible
    _tab->setCursor(Qt::PointingHandCursor);
    const QColor tab_bg = QColor(_peek_image ? TRANSPARENT_COLOR : theme::TAB_PLAIN);
    theme::set_colours(_tab, tab_bg);
    if (_peek_image) {
        auto* peek_label = new TabPicture(*_peek_image, _tab);
        peek_label->setCursor(Qt::PointingHandCursor);
        theme::set_colours(peek_label, QColor(TRANSPARENT_COLOR));
        auto* layout = new QVBoxLayout(_tab);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        layout->addWidget(peek_label);
        _peek_region = key_colour::opaque_region(*_peek_image, QColor(TRANSPARENT_COLOR));
    }
}

void Tovalo::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (visible && _tab->isHidden())
        reveal_tab();
}

void Tovalo::reveal_tab()
{
    // Still before the first paint, which waits for the window system to
    // report the window exposed.
    window_system::send_queued();
    _tab->setAccessibleName(QStringLiteral("最近计划"));
    if (auto* picture = _tab->findChild<TabPicture*>())
        picture->setAccessibleName(QStringLiteral("小龙虾"));
    _tab->show();
}

void Tovalo::start_idle_work()
{
    // Start-up builds no more than the tab. Once the tab has been painted, the
    // plans are read (about 3 ms for 10,000 of them); a moment later, before a
    // hand can reach the tab, the panel is built, so that the first slide out
    // starts at once instead of waiting for the fonts. The system's list of
    // fonts, the one piece that cannot be split, is read meanwhile on a thread
    // of its own.
    if (_content_loaded || _prepare_job)
        return;
    _prepare_job = _timers->start(PANEL_PIECE_GAP_MS, [this] {
        load_content();
        // Not before: on two cores, the thread would compete with the X server
        // for the map, and with the first paint and the plans for the processor
        // (reading 100 plans took 10 ms instead of 2 while it ran).
        if (!_font_list_reader) {
            _font_list_reader.reset(QThread::create([] { theme::load_font_list(); }));
            _font_list_reader->start(QThread::LowPriority);
        }
        _prepare_job = _timers->start(PANEL_IDLE_DELAY_MS - PANEL_PIECE_GAP_MS,
                                      [this] { prepare_panel_piece(); });
    });
}

void Tovalo::prepare_panel_piece()
{
    // One font, the panel's widgets, or their filling and layout per piece: the
    // pointer and the keyboard are answered between pieces.
    _prepare_job.reset();
    const std::vector<theme::FontSample> samples = theme::font_samples();
    if (_fonts_loaded < samples.size()) {
        theme::load_font(samples[_fonts_loaded++]);
    } else if (!_panel) {
        build_panel();
    } else {
        finish_panel();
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
        build_panel();
    if (!_panel_ready)
        finish_panel();
}

void Tovalo::load_content()
{
    if (_content_loaded)
        return;
    _content_loaded = true;
    _plans = load_plans();
    _mascot_image = load_image({"assets", "mascot_crayfish_72.png"});
    if (_mascot_image) {
        setWindowIcon(QIcon(*_mascot_image));
        QApplication::setWindowIcon(QIcon(*_mascot_image));
    }
}

void Tovalo::finish_panel()
{
    render_plans();
    resizeEvent(nullptr);
    _panel->show();
    _panel_ready = true;
}

void Tovalo::build_panel()
{
    _panel = new Panel(_mascot_image, EXPANDED_WIDTH - COLLAPSED_WIDTH, this);
    connect(_panel, &Panel::add_requested, this, [this] { add_plan(); });
    connect(_panel, &Panel::toggle_requested, this,
            [this](std::size_t index, bool done) { toggle_plan(index, done); });
    connect(_panel, &Panel::delete_requested, this,
            [this](std::size_t index) { delete_plan(index); });
    connect(_panel, &Panel::clear_requested, this, [this] { clear_completed(); });
    connect(_panel, &Panel::close_requested, this, [this] {
        // Ends the program: nothing is pending that must still run or be saved.
        hide();
        QCoreApplication::quit();
    });
    connect(_panel, &Panel::entry_focus_changed, this, [this](bool focused) {
        focused ? _auto_hide->entry_focus_in() : _auto_hide->entry_focus_out();
    });
}

} // namespace tovalo
