#pragma once

#include <filesystem>
#include <functional>

#include <QMenu>

class QLabel;

namespace tovalo {

class LoginStart;
struct LoginStartFailure;

// The note's own menu, on the tab and the panel's header: start at login (a
// check item showing whether an entry starts this very program), the program's
// folder with plans.json in the file manager, and 退出. A failure to change the
// login entry or to open the folder is said where the menu was, in the menu
// opened there again.
class TabMenu final : public QMenu {
    Q_OBJECT

public:
    static constexpr const char16_t* LOGIN_START = u"开机时自动启动";
    static constexpr const char16_t* OPEN_FOLDER = u"打开计划所在文件夹";
    static constexpr const char16_t* QUIT = u"退出";
    // A failure's line is shortened in its middle (a long path) to this width.
    static constexpr int FAILURE_WIDTH = 420;

    // How a folder is shown: the desktop's file manager unless told otherwise.
    using Opener = std::function<bool(const QUrl&)>;

    // login_start: none where the platform has no way to start at login.
    TabMenu(LoginStart* login_start, std::filesystem::path folder, QWidget* parent);

    // Opens at this point of the screen, its check showing what the system has now.
    void open_at(const QPoint& global);
    // Opens beside the tab, as from the keyboard or an assistive tool: its top
    // right corner at the tab's left edge, level with the crayfish.
    void open_beside(const QWidget& tab);
    void set_opener(Opener opener) { _opener = std::move(opener); }

signals:
    void quit_requested();

private:
    void switch_login_start(bool on);
    void open_folder();
    QString failure_text(bool on, const LoginStartFailure& failure) const;
    void say_failure(const QString& text);

    LoginStart* _login_start;
    const std::filesystem::path _folder;
    QAction* _login_start_item = nullptr;
    QAction* _failure_item = nullptr; // the last failure, until the menu is opened anew
    QLabel* _failure_label = nullptr;
    Opener _opener;
    QPoint _opened_at;
};

} // namespace tovalo
