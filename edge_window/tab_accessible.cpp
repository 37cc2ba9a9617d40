#include "edge_window/tab_accessible.h"

#include "edge_window/tab.h"

namespace tovalo {

namespace {

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (auto* tab = qobject_cast<Tab*>(object))
        return new TabAccessible(tab);
    // The window that holds the tab: a top-level window, not the filler that a
    // plain widget would be.
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->isWindow() &&
        widget->findChild<Tab*>(QString(), Qt::FindDirectChildrenOnly))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

TabAccessible::TabAccessible(Tab* tab) : QAccessibleWidget(tab, QAccessible::Button) {}

QAccessible::State TabAccessible::state() const
{
    // Not in the Tab key's round, but an assistive tool may put the keyboard on it.
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = true;
    return state;
}

QStringList TabAccessible::actionNames() const
{
    return {pressAction(), showMenuAction(), setFocusAction()};
}

void TabAccessible::doAction(const QString& action)
{
    auto* tab = qobject_cast<Tab*>(widget());
    if (!tab)
        return;
    if (action == pressAction())
        tab->press();
    else if (action == showMenuAction())
        tab->show_menu();
    else if (action == setFocusAction())
        tab->take_focus();
}

void TabAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace tovalo
