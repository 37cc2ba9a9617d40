#include "edge_window/user_quit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "edge_window/keyboard_return.h"

#ifndef _WIN32
#include "edge_window/alt_f4_watch.h"
#endif

namespace tovalo {

UserQuit::UserQuit(QWidget& note, KeyboardReturn& keyboard, bool unmanaged)
    : _note(note), _keyboard(keyboard), _unmanaged(unmanaged)
{
    qApp->installEventFilter(this);
}

UserQuit::~UserQuit()
{
    qApp->removeEventFilter(this);
}

void UserQuit::end()
{
    if (_note.isActiveWindow())
        _keyboard.give_back(_note);
    _note.hide();
    QCoreApplication::quit();
}

bool UserQuit::eventFilter(QObject* watched, QEvent* event)
{
#ifndef _WIN32
    // Heard from the X server only while the note has the keyboard, and only
    // where no window manager turns the key into a close of the note.
    if (watched == &_note && event->type() == QEvent::WindowActivate && _unmanaged && !_watch)
        _watch = std::make_unique<AltF4Watch>(
            [this] {
                // Heard twice where nothing grabs the key: the note took it already.
                if (_note.isVisible())
                    _note.close();
            },
            nullptr);
    if (watched == &_note && event->type() == QEvent::WindowDeactivate && _watch)
        _watch.release()->deleteLater();
#endif
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_F4 || key->modifiers() != Qt::AltModifier)
        return false;
    // The note's own elements, its menu included; on Windows the system turns
    // the key into a close of the window that has it, which comes as a close.
    const auto* element = qobject_cast<const QWidget*>(watched);
#ifdef _WIN32
    Q_UNUSED(element);
    return false;
#else
    if (!element || (element != &_note && !_note.isAncestorOf(element)))
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // no shortcut of an element's takes it first
        return false;
    }
    _note.close(); // as ×: closeEvent ends it here
    return true;
#endif
}

} // namespace tovalo
