#pragma once

#include <QAccessibleWidget>

namespace tovalo {

class Tab;

// What assistive tools see of the tab: a button named "最近计划" whose Press
// action slides the panel out with the input field focused, as a second start
// of the program does; its ShowMenu action opens the note's menu, and SetFocus
// gives it the keyboard, where the menu key or Shift+F10 opens that menu.
class TabAccessible final : public QAccessibleWidget {
public:
    explicit TabAccessible(Tab* tab);

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;

    // Gives the tab and the window their roles and the tab its action; once,
    // before the window is shown. The names are the widgets' own.
    static void install();
};

} // namespace tovalo
