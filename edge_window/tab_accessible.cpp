#include "edge_window/tab_accessible.h"

#include "edge_window/tovalo.h"

namespace tovalo {

namespace {

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (object->objectName() == QLatin1String("tab"))
        return new TabAccessible(widget);
    // A top-level window, not the filler that a plain widget would be.
    if (object->objectName() == QLatin1String("tovalo") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

TabAccessible::TabAccessible(QWidget* tab) : QAccessibleWidget(tab, QAccessible::Button) {}

QStringList TabAccessible::actionNames() const
{
    return {pressAction()};
}

void TabAccessible::doAction(const QString& action)
{
    if (action != pressAction())
        return;
    if (auto* window = dynamic_cast<Tovalo*>(widget()->window()))
        window->bring_out();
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
