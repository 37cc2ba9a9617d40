#include "edge_window/tovalo.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/images.h"
#include "app/paths.h"
#include "edge_window/qt_timer_source.h"
#include "panel/plan_list_view.h"
#include "plans/plan_list.h"

namespace tovalo {

namespace {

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
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(TRANSPARENT_COLOR));
    setPalette(palette);
    setAutoFillBackground(true);
    _key_colour = key_colour::request(this, QColor(TRANSPARENT_COLOR));

    peek_image = load_image({"assets", "mascot_crayfish_peek.png"});
    mascot_image = load_image({"assets", "mascot_crayfish_72.png"});
    if (mascot_image) {
        setWindowIcon(QIcon(*mascot_image));
        QApplication::setWindowIcon(QIcon(*mascot_image));
    }

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screen_size = screen ? screen->size() : QSize(0, 0);
    _dock = std::make_unique<EdgeDock>(screen_size.width(), screen_size.height(),
                                       static_cast<WindowPort&>(*this), *_timers);
    _auto_hide = std::make_unique<AutoHide>(*_timers, static_cast<AutoHideWindow&>(*this));
    // The pointer may rest where the tab appears: only its motion will bring the panel out.
    const QPoint pointer = QCursor::pos();
    _crossings =
        std::make_unique<CrossingTracker>(*_auto_hide, ScreenPoint{pointer.x(), pointer.y()});
    _dock->set_before_expand([this] { cancel_collapse(); });

    plans = load_plans();
    // Only the tab now: the panel and its list are built when the window first
    // slides out (ensure_panel), so that start-up loads no fonts.
    build_tab();
    collapse(true);
    install_window_handlers();
}

Tovalo::~Tovalo()
{
    qApp->removeEventFilter(this);
    // The widgets go first: a field losing the focus as it is destroyed still
    // calls into the auto-hide rules, which must outlive it.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

std::optional<QPixmap> Tovalo::load_image(std::initializer_list<std::string_view> components) const
{
    return load_png(resource_path(components));
}

// --- Geometry, slide and drag -------------------------------------------------

void Tovalo::expand()
{
    ensure_panel();
    _dock->expand();
}

void Tovalo::collapse(bool instant)
{
    _dock->collapse(instant);
}

void Tovalo::bring_out()
{
    expand();
    raise();
    activateWindow();
    entry->setFocus(Qt::OtherFocusReason);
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
    setGeometry(g.x, g.y, g.width, g.height);
    update_shape();
    _crossings->window_moved();
}

void Tovalo::resizeEvent(QResizeEvent*)
{
    // The tab keeps its 56 pixels at the left; the panel gets whatever is left and
    // is cut off, never widening the window, when that is less than it needs.
    if (tab)
        tab->setGeometry(0, 0, COLLAPSED_WIDTH, height());
    if (body)
        body->setGeometry(COLLAPSED_WIDTH, 0, std::max(0, width() - COLLAPSED_WIDTH), height());
}

void Tovalo::update_shape()
{
    // Where the key colour is see-through, the pointer passes through it too: the
    // visible pixels alone are the window, for the shape and for the crossings.
    const Geometry& g = _dock->geometry();
    const QSize size(g.width, g.height);
    if (_key_colour == key_colour::Support::None) {
        _visible = QRegion(0, 0, size.width(), size.height());
        return;
    }
    const QSize picture = peek_image ? peek_image->deviceIndependentSize().toSize() : QSize();
    _visible = key_colour::visible_region(size, COLLAPSED_WIDTH,
                                          peek_image ? &_peek_region : nullptr, picture);
    if (_key_colour == key_colour::Support::Shape)
        setMask(_visible);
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

bool Tovalo::focusNextPrevChild(bool next)
{
    // From the window itself (after a click on the background, or Esc) the order
    // starts at its ends: the field forward, × backward.
    if (QApplication::focusWidget() == this && entry && _close_button && body->isVisible()) {
        (next ? static_cast<QWidget*>(entry) : _close_button)->setFocus(Qt::TabFocusReason);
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

bool Tovalo::over_visible_pixel(const QPoint& global) const
{
    const Geometry& g = _dock->geometry();
    return _visible.contains(global - QPoint(g.x, g.y));
}

void Tovalo::install_window_handlers()
{
    // One application-wide filter sees the events of every element of the window,
    // before and in addition to the element's own handling.
    qApp->installEventFilter(this);
}

bool Tovalo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && _wheel_bound && watched->isWidgetType()) {
        on_mousewheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true; // no element scrolls on its own while the list has the wheel
    }
    if (is_inside(watched))
        return handle_window_event(watched, event);
    return QWidget::eventFilter(watched, event);
}

bool Tovalo::handle_window_event(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave: {
        if (watched == list_canvas)
            event->type() == QEvent::Enter ? bind_mousewheel() : unbind_mousewheel();
        // Where the pointer is now, not what the event says: a leave carries no
        // position, and several reports of one move must find the same place.
        const QPoint pointer = QCursor::pos();
        _crossings->crossed({pointer.x(), pointer.y()}, over_visible_pixel(pointer));
        break;
    }
    case QEvent::MouseButtonPress: {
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
            activateWindow();
        }
        // The scrollbar's thumb owns its press: dragging it scrolls, not moves.
        if (watched == list_scrollbar)
            break;
        start_drag(qRound(mouse->globalPosition().y()));
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Where the pointer is now: a queued move may tell of a place it has left.
        const QPoint pointer = QCursor::pos();
        _crossings->moved({pointer.x(), pointer.y()}, over_visible_pixel(pointer));
        if (mouse->buttons() & Qt::LeftButton)
            drag_window(qRound(mouse->globalPosition().y()));
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            _dock->end_drag();
        break;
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
    _unsaved = !_store->save(plans);
    return !_unsaved;
}

QString Tovalo::plan_var() const
{
    return entry ? entry->text() : QString();
}

void Tovalo::set_plan_var(const QString& text)
{
    if (entry)
        entry->setText(text);
}

void Tovalo::ensure_panel()
{
    if (panel_built())
        return;
    build_ui();
    render_plans();
    resizeEvent(nullptr);
    body->show();
}

void Tovalo::add_plan()
{
    if (!plan_ops::add(plans, plan_var().toStdString()))
        return;
    set_plan_var(QString());
    save_plans();
    render_plans();
}

void Tovalo::toggle_plan(std::size_t index, bool var)
{
    if (!plan_ops::set_done(plans, index, var))
        return;
    save_plans();
    render_plans();
}

void Tovalo::delete_plan(std::size_t index)
{
    if (!plan_ops::remove(plans, index))
        return;
    save_plans();
    render_plans();
}

void Tovalo::clear_completed()
{
    plan_ops::clear_completed(plans);
    save_plans();
    render_plans();
}

} // namespace tovalo
