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
        return new TabAccessible(widget, QAccessible::Button, QStringLiteral("最近计划"));
    if (object->objectName() == QLatin1String("tab_picture"))
        return new TabAccessible(widget, QAccessible::Graphic, QStringLiteral("小龙虾"));
    // A top-level window, not the filler that a plain widget would be.
    if (object->objectName() == QLatin1String("tovalo") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

TabAccessible::TabAccessible(QWidget* widget, QAccessible::Role role, const QString& name)
    : QAccessibleWidget(widget, role), _name(name)
{
}

QString TabAccessible::text(QAccessible::Text t) const
{
    return t == QAccessible::Name ? _name : QAccessibleWidget::text(t);
}

QStringList TabAccessible::actionNames() const
{
    return role() == QAccessible::Button ? QStringList{pressAction()} : QStringList{};
}

void TabAccessible::doAction(const QString& action)
{
    if (role() != QAccessible::Button || action != pressAction())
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
