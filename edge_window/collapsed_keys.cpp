/*
 * Filters keyboard, shortcut and input-method events for widgets of one window while _out reports
 * the panel in. Events aimed at the panel or its descendants are swallowed, Tab and Shift+Tab are
 * swallowed anywhere in the window, and Esc always passes.
 */
#include "edge_window/collapsed_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace tovalo {

CollapsedKeys::CollapsedKeys(const QWidget& window, std::function<bool()> out,
                             std::function<const QWidget*()> panel, QObject* parent)
    : QObject(parent), _window(window), _out(std::move(out)), _panel(std::move(panel))
{
}

bool CollapsedKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::ShortcutOverride && type != QEvent::Shortcut && type != QEvent::InputMethod)
        return false;
    // Asked for each event, so the filter follows the panel's state without being told of slides.
    if (!watched->isWidgetType() || _out())
        return false;
    const auto* widget = static_cast<const QWidget*>(watched);
    if (widget->window() != &_window)
        return false;
    const bool key_event =
        type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    // Shortcut and InputMethod events carry no key. Key 0 matches neither Esc nor Tab, so these
    // events are swallowed only inside the panel.
    const int key = key_event ? static_cast<const QKeyEvent*>(event)->key() : 0;
    // Esc still gives the keyboard back, or leaves it on the window itself.
    if (key == Qt::Key_Escape)
        return false;
    // Before the panel is built this is null, and only Tab and Shift+Tab are held back.
    const QWidget* panel = _panel();
    if (panel && (widget == panel || panel->isAncestorOf(widget)))
        return true;
    // Tab and Shift+Tab would move the keyboard into the panel.
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

} // namespace tovalo
