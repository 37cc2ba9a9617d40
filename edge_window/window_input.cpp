#include "edge_window/window_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "edge_window/click_activation.h"
#include "edge_window/collapsed_keys.h"
#include "edge_window/tab.h"
#include "edge_window/tab_menu.h"
#include "edge_window/user_quit.h"
#include "edge_window/window_system.h"
#include "panel/panel.h"
#include "panel/plan_editor.h"

namespace tovalo {

namespace {

WindowKey window_key(const QKeyEvent& key)
{
    if (key.key() == Qt::Key_Escape)
        return WindowKey::Escape;
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    // Shift+F10 asks for the focused element's menu as the menu key does, which
    // X11 reports as a request of its own.
    if (key.key() == Qt::Key_F10 && mods == Qt::ShiftModifier)
        return WindowKey::Menu;
    if (key.matches(QKeySequence::Undo))
        return WindowKey::Undo;
    if (key.matches(QKeySequence::Redo) ||
        (key.key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier)) ||
        (key.key() == Qt::Key_Y && mods == Qt::ControlModifier))
        return WindowKey::Redo;
    return WindowKey::Other;
}

ScreenPoint screen_point(const QPoint& point)
{
    return {point.x(), point.y()};
}

} // namespace

WindowInput::WindowInput(QWidget& note, Tab& tab, InputSurface& surface, EdgeDock& dock,
                         AutoHide& auto_hide, TimerSource& timers, const Setup& setup)
    : _note(note), _tab(tab), _surface(surface), _dock(dock), _managed(setup.kind.managed),
      _folder(setup.folder),
      // The pointer may rest where the tab appears: only its motion will bring the panel out.
      _policy(timers, dock, auto_hide, *this,
              {setup.leaves_unreported, setup.kind.positions_lag, screen_point(QCursor::pos())})
{
    qApp->installEventFilter(this);
    // Keys to the panel's elements go nowhere while it is in; it sees them first.
    qApp->installEventFilter(new CollapsedKeys(
        _note, [this] { return _dock.is_expanded(); }, [this] { return _panel; }, this));
    // Whatever activates the note, the window that had the keyboard is known.
    _click_activation =
        std::make_unique<ClickActivation>(_note, [this] { _keyboard_return.remember(_note); });
    _user_quit = std::make_unique<UserQuit>(_note, _keyboard_return, !_managed);
}

WindowInput::~WindowInput()
{
    qApp->removeEventFilter(this);
    _click_activation.reset();
    _user_quit.reset();
    if (_menu)
        disconnect(_menu, nullptr, this, nullptr);
}

bool WindowInput::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && watched == _note.windowHandle())
        _policy.window_motion(
            screen_point(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
    if (is_inside(watched))
        return handle_event(watched, event);
    return QObject::eventFilter(watched, event);
}

bool WindowInput::handle_event(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
        _policy.crossed();
        if (event->type() == QEvent::Enter && watched == &_note && !menu_open())
            window_system::track_leave_promptly(&_note);
        break;
    case QEvent::WindowDeactivate:
        // Another window has the keyboard now.
        if (watched == &_note)
            _policy.program_lost_focus();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return handle_press(watched, static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        _policy.element_motion(qRound(mouse->globalPosition().y()),
                               mouse->buttons() & Qt::LeftButton);
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            _policy.left_released();
        break;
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

bool WindowInput::handle_press(QObject* watched, const QMouseEvent* mouse)
{
    if (mouse->button() != Qt::LeftButton)
        return false;
    _pressed.start();
    const QPoint pointer = mouse->globalPosition().toPoint();
    // The crayfish itself, not the see-through strip around it, which an alpha
    // channel leaves to the window.
    const bool on_tab = watched == &_tab || _tab.isAncestorOf(static_cast<QWidget*>(watched));
    const bool on_crayfish = on_tab && _surface.over_visible_pixel(pointer);
    // The scrollbar's thumb owns its press: dragging it scrolls, not moves.
    const bool drags = !_panel || !_panel->handles_own_press(watched);
    return _policy.left_pressed(screen_point(pointer), on_crayfish, drags);
}

bool WindowInput::handle_key(QObject* watched, const QKeyEvent* key)
{
    // A key event climbs from the focused element to its parents; act once.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : &_note;
    if (watched != first)
        return false;
    // The field of an edit keeps Esc (it cancels the edit) and its own undo.
    if (qobject_cast<PlanEditor*>(first))
        return false;
    return _policy.key_pressed(window_key(*key), opens_menu(first, true));
}

bool WindowInput::is_inside(const QObject* object) const
{
    if (!object || !object->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(object);
    return widget == &_note || _note.isAncestorOf(widget);
}

// --- The keyboard ---------------------------------------------------------------

void WindowInput::take_keyboard()
{
    if (_note.isActiveWindow())
        return;
    _keyboard_return.remember(_note);
    _note.activateWindow();
}

void WindowInput::before_expand()
{
    // A window manager activates a window it manages as soon as it is clicked,
    // before the press reaches the note: which window had the keys is learnt now.
    if (_managed && !_note.isActiveWindow() && !_dock.is_expanded())
        _keyboard_return.remember(_note);
}

void WindowInput::give_keyboard_back()
{
    // The keys go back to where they were going before the note took them.
    if (!_note.isActiveWindow())
        return;
    const bool given = _keyboard_return.give_back(_note);
    // Under XWayland the window that had them may be a Wayland one, which no X
    // client can give them to, and on Windows there may be no other window:
    // the note then keeps them, but nothing in it holds the focus, so that it
    // hides again as a note without it.
    if (_managed || !given) {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
    }
}

void WindowInput::end_program()
{
    _user_quit->end();
}

void WindowInput::take_keyboard_for_press()
{
    // An override-redirect window gets the keyboard only when it asks for it.
    if (_note.isActiveWindow())
        return;
    // Activation focuses the element focused last or else the first one in the
    // tab order, ×, where a Space would close the program: a click that lands
    // on no element focuses the window itself.
    if (!_note.focusWidget())
        _note.setFocus(Qt::MouseFocusReason);
    take_keyboard();
}

void WindowInput::ready_to_type()
{
    // The keys the user types next go into a new plan, not into the window itself.
    if (!_dock.is_expanded())
        _surface.expand();
    take_keyboard();
    _panel->focus_entry(); // expand() has built it
}

bool WindowInput::step_history(bool redo)
{
    if (!_panel)
        return false;
    redo ? _panel->redo() : _panel->undo();
    return true;
}

bool WindowInput::press_held() const
{
    return QGuiApplication::mouseButtons() != Qt::NoButton && _pressed.isValid() &&
           _pressed.elapsed() < PRESS_HOLD_MS;
}

// --- The pointer ----------------------------------------------------------------

ScreenPoint WindowInput::pointer() const
{
    return screen_point(QCursor::pos());
}

bool WindowInput::pointer_over_window(ScreenPoint pointer) const
{
    return _surface.pointer_over_window(QPoint(pointer.x, pointer.y));
}

const void* WindowInput::control_at(ScreenPoint pointer) const
{
    const QPoint global(pointer.x, pointer.y);
    if (!_surface.over_visible_pixel(global))
        return nullptr;
    for (const QWidget* w = _note.childAt(_note.mapFromGlobal(global)); w && w != &_note;
         w = w->parentWidget()) {
        if (qobject_cast<const QAbstractButton*>(w))
            return w;
    }
    return nullptr;
}

// --- The menu -------------------------------------------------------------------

bool WindowInput::opens_menu(const QObject* watched, bool from_keyboard) const
{
    if (watched == &_tab || _tab.isAncestorOf(qobject_cast<const QWidget*>(watched)))
        return true;
    if (_panel && _panel->in_header(watched))
        return true;
    // The window itself holds the keyboard at rest (after a click on the tab
    // strip's background, or an assistive tool's focus): the tab is what is seen.
    return from_keyboard && watched == &_note;
}

void WindowInput::open_menu(std::optional<QPoint> global)
{
    if (menu_open())
        return;
    if (!_menu) {
        _menu = new TabMenu(_login_start, _folder, &_note);
        connect(_menu, &QMenu::aboutToShow, this, [this] { _policy.menu_opened(); });
        connect(_menu, &QMenu::aboutToHide, this, [this] { _policy.menu_closed(); });
        // 退出 ends the program as × does.
        connect(_menu, &TabMenu::quit_requested, &_note, &QWidget::close);
    }
    if (global)
        _menu->open_at(*global);
    else
        _menu->open_beside(_tab);
}

bool WindowInput::menu_open() const
{
    return _menu && _menu->isVisible();
}

} // namespace tovalo
