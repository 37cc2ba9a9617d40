#pragma once

#include <QAccessibleWidget>

namespace tovalo {

// What assistive tools see of the tab: a button named "最近计划" whose Press
// action slides the panel out with the input field focused, as a second start
// of the program does, holding a picture named "小龙虾". The names live here,
// not on the widgets: setting a widget's accessible name starts Qt's
// accessibility (5 ms) even when no screen reader runs.
class TabAccessible final : public QAccessibleWidget {
public:
    // The tab itself (a button) or its picture (a graphic).
    TabAccessible(QWidget* widget, QAccessible::Role role, const QString& name);

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;

    // Gives the tab and the window their roles, names and actions; once, before
    // the window is shown.
    static void install();

private:
    QString _name;
};

} // namespace tovalo
