/*
 * Builds the note's menu: a login-start check item, a hidden failure line, an open-folder item and
 * quit. Each opening records its point, hides the failure line and reads the check from
 * LoginStart. A failed switch or folder opening writes its reason into the label and pops the menu
 * up again at the recorded point. The folder opener defaults to the desktop services and can be
 * replaced.
 */
#include "edge_window/tab_menu.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QUrl>
#include <QWidgetAction>

#include "edge_window/login_start.h"
#include "panel/theme.h"

namespace tovalo {

namespace {

QString text(const char16_t* utf16)
{
    return QString::fromUtf16(utf16);
}

} // namespace

TabMenu::TabMenu(LoginStart* login_start, std::filesystem::path folder, QWidget* parent)
    : QMenu(parent), _login_start(login_start), _folder(std::move(folder)),
      _opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("tab_menu"));
    setAccessibleName(QStringLiteral("便签菜单"));
    theme::pin_light_look(this);

    _login_start_item = addAction(text(LOGIN_START));
    _login_start_item->setObjectName(QStringLiteral("login_start"));
    _login_start_item->setCheckable(true);
    // Disabled without a LoginStart: switch_login_start uses it unchecked, and a disabled item is
    // not triggered.
    _login_start_item->setEnabled(_login_start != nullptr);
    connect(_login_start_item, &QAction::triggered, this, &TabMenu::switch_login_start);

    // A line to read, not to choose: in the warning red, not greyed out.
    auto* failure = new QWidgetAction(this);
    _failure_label = new QLabel(this);
    _failure_label->setObjectName(QStringLiteral("menu_failure_label"));
    // The label, not the action, shows the text, so its own style sheet gives the red and the
    // padding.
    _failure_label->setStyleSheet(QStringLiteral("QLabel { color: %1; padding: 4px 12px; }")
                                      .arg(QLatin1String(theme::WARNING_RED)));
    failure->setDefaultWidget(_failure_label);
    _failure_item = failure;
    _failure_item->setObjectName(QStringLiteral("menu_failure"));
    // Hidden until a failure is said; each open_at hides it again.
    _failure_item->setVisible(false);
    addAction(_failure_item);

    QAction* folder_item = addAction(text(OPEN_FOLDER));
    folder_item->setObjectName(QStringLiteral("open_folder"));
    connect(folder_item, &QAction::triggered, this, &TabMenu::open_folder);

    addSeparator();
    QAction* quit_item = addAction(text(QUIT));
    quit_item->setObjectName(QStringLiteral("quit"));
    connect(quit_item, &QAction::triggered, this, &TabMenu::quit_requested);
}

void TabMenu::open_at(const QPoint& global)
{
    _opened_at = global;
    _failure_item->setVisible(false);
    // Checked only when a LoginStart exists and reports itself enabled.
    _login_start_item->setChecked(_login_start && _login_start->enabled());
    popup(global);
}

void TabMenu::open_beside(const QWidget& tab)
{
    const QPoint corner = tab.mapToGlobal(QPoint(0, 0));
    // Shifted left by the menu's hinted width, so its right edge meets the tab's left edge at the
    // tab's top: a tab at (1864, 300) and a menu 220 wide open it at (1644, 300).
    open_at({corner.x() - sizeHint().width(), corner.y()});
}

void TabMenu::switch_login_start(bool on)
{
    const std::optional<LoginStartFailure> failure = _login_start->set_enabled(on);
    // The check shows what the system has, whatever was asked.
    _login_start_item->setChecked(_login_start->enabled());
    if (failure)
        say_failure(failure_text(on, *failure));
}

void TabMenu::open_folder()
{
    // Converted through UTF-16, so a folder name outside ASCII reaches the URL unchanged.
    const QString folder = QString::fromStdU16String(_folder.u16string());
    if (!_opener(QUrl::fromLocalFile(folder)))
        say_failure(QStringLiteral("未能打开文件夹 %1").arg(QDir::toNativeSeparators(folder)));
}

void TabMenu::say_failure(const QString& text)
{
    // Said where the user looks: the menu opens again where it was, with the
    // reason; a long path loses its middle, and the whole is its tool tip.
    _failure_item->setText(text);
    // Elided to FAILURE_WIDTH pixels in the label's font; the action's own text keeps the whole.
    _failure_label->setText(
        _failure_label->fontMetrics().elidedText(text, Qt::ElideMiddle, FAILURE_WIDTH));
    _failure_label->setToolTip(text);
    _failure_label->setAccessibleName(text);
    _failure_item->setVisible(true);
    // Reopens at the last open_at point, which open_beside also sets.
    popup(_opened_at);
}

QString TabMenu::failure_text(bool on, const LoginStartFailure& failure) const
{
    const QString what =
        on ? QStringLiteral("未能开启自动启动") : QStringLiteral("未能关闭自动启动");
    const QString place = QString::fromStdString(failure.place);
    // A denied change gets its own wording; any other failure names the place and its error code.
    if (failure.denied)
        return QStringLiteral("%1：没有权限修改 %2").arg(what, place);
    return QStringLiteral("%1：无法写入 %2（错误 %3）").arg(what, place).arg(failure.code);
}

} // namespace tovalo
