#pragma once

#include <QAccessibleWidget>

namespace tovalo {

class Tab;

// What assistive tools see of the tab: a button named "最近计划" whose Press
// action slides the panel out with the input field focused, as a second start
// of the program does.
class TabAccessible final : public QAccessibleWidget {
public:
    explicit TabAccessible(Tab* tab);

    QStringList actionNames() const override;
    void doAction(const QString& action) override;

    // Gives the tab and the window their roles and the tab its action; once,
    // before the window is shown. The names are the widgets' own.
    static void install();
};

} // namespace tovalo
