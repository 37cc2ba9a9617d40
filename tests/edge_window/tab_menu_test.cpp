#include "edge_window/tab_menu.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCursor>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "app/login_entry.h"
#include "app/xdg_autostart.h"
#include "edge_window/login_start.h"
#include "panel/theme.h"
#include "support/tovalo_fixture.h"

namespace fs = std::filesystem;

namespace {

// Records what the menu asks the desktop to open, instead of a file manager.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// A config folder or registry that refuses every change, as a policy does.
class RefusingLoginStart final : public tovalo::LoginStart {
public:
    bool enabled() const override { return false; }
    std::optional<tovalo::LoginStartFailure> set_enabled(bool) override
    {
        return tovalo::LoginStartFailure{"/home/u/.config/autostart", true, 13};
    }
};

// The note with its menu's login entry in a private config folder, for a
// program that stands in the test's own folder.
class NoteMenu : public tovalo::testing::TovaloFixture {
protected:
    void SetUp() override
    {
        TovaloFixture::SetUp();
        exe = dir / "tovalo";
        autostart_folder = dir / "config" / "autostart";
        login_start = std::make_unique<tovalo::XdgAutostart>(autostart_folder, exe,
                                                             dir / "assets" / "icon.png");
        make();
        window->set_login_start(login_start.get());
    }
    void TearDown() override
    {
        if (QMenu* open = menu())
            open->hide();
        TovaloFixture::TearDown();
    }

    QMenu* menu() const { return element<QMenu>("tab_menu"); }
    QAction* item(const char* name) const
    {
        return menu() ? menu()->findChild<QAction*>(QLatin1String(name)) : nullptr;
    }
    bool menu_shown() const { return menu() && menu()->isVisible(); }
    // A right-click as the window system delivers it, at a point of the window.
    void right_click(QWidget* on, QPoint at = {})
    {
        const QPoint local = at.isNull() ? on->rect().center() : at;
        const QPoint in_window = on->mapTo(window.get(), local);
        QCursor::setPos(window->mapToGlobal(in_window));
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, in_window);
        QCoreApplication::processEvents();
    }
    // Picks the item as a click on it does: the menu closes, then the item acts.
    void choose(QAction* action)
    {
        ASSERT_TRUE(action);
        ASSERT_TRUE(menu_shown());
        const QRect place = menu()->actionGeometry(action);
        QTest::mouseClick(menu(), Qt::LeftButton, Qt::NoModifier, place.center());
        QCoreApplication::processEvents();
    }

    fs::path exe;
    fs::path autostart_folder;
    std::unique_ptr<tovalo::LoginStart> login_start;
};

std::size_t entries_in(const fs::path& folder)
{
    std::size_t n = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        n += it->path().extension() == ".desktop";
    return n;
}

} // namespace

TEST_F(NoteMenu, ARightClickOnTheTabOpensItInChineseAndLeavesTheTabAtRest)
{
    // The tab appeared under the resting hand, which only clicks: no motion brings it out.
    QCursor::setPos(window->mapToGlobal(tab()->rect().center()));
    make();
    window->set_login_start(login_start.get());
    right_click(tab());
    EXPECT_FALSE(window->docked().is_expanded());
    ASSERT_TRUE(menu_shown());
    EXPECT_EQ(menu()->accessibleName(), "便签菜单");
    QStringList texts;
    for (QAction* action : menu()->actions()) {
        if (action->isVisible() && !action->isSeparator())
            texts << action->text();
    }
    EXPECT_EQ(texts, QStringList({"开机时自动启动", "打开计划所在文件夹", "退出"}));
    EXPECT_TRUE(item("login_start")->isCheckable());
    EXPECT_FALSE(item("login_start")->isChecked());
    // In the light look, whatever the platform theme says.
    EXPECT_EQ(menu()->palette().color(QPalette::Window),
              tovalo::theme::light_palette().color(QPalette::Window));

    // The menu over the tab slides nothing out, now or when it closes under the pointer.
    advance(1000);
    menu()->hide();
    advance(1000);
    EXPECT_FALSE(window->docked().is_expanded());
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88));
}

TEST_F(NoteMenu, TheCheckShowsWhetherAnEntryStartsThisVeryProgram)
{
    // Another folder's entry (this one moved or copied from there) is not this one's.
    const fs::path old_exe = dir.parent_path() / "elsewhere" / "tovalo";
    ASSERT_FALSE(tovalo::XdgAutostart(autostart_folder, old_exe, "/i.png").set_enabled(true));
    right_click(tab());
    EXPECT_FALSE(item("login_start")->isChecked());

    choose(item("login_start"));
    EXPECT_FALSE(menu_shown());
    EXPECT_TRUE(login_start->enabled());
    EXPECT_EQ(entries_in(autostart_folder), 2u);
    right_click(tab());
    EXPECT_TRUE(item("login_start")->isChecked());

    choose(item("login_start"));
    EXPECT_FALSE(login_start->enabled());
    EXPECT_EQ(entries_in(autostart_folder), 1u); // the other folder's stays
    right_click(tab());
    EXPECT_FALSE(item("login_start")->isChecked());
}

TEST_F(NoteMenu, AFailureToWriteTheEntryIsSaidWhereTheMenuWas)
{
    RefusingLoginStart refusing;
    window->set_login_start(&refusing);
    right_click(tab());
    const QPoint where = menu()->pos();
    EXPECT_FALSE(item("menu_failure")->isVisible());
    choose(item("login_start"));
    ASSERT_TRUE(menu_shown());
    // Where it was: the same top, over the same point (wider now, it may reach further left).
    EXPECT_EQ(menu()->y(), where.y());
    EXPECT_TRUE(menu()->geometry().contains(where));
    EXPECT_TRUE(item("menu_failure")->isVisible());
    EXPECT_EQ(item("menu_failure")->text(),
              "未能开启自动启动：没有权限修改 /home/u/.config/autostart");
    EXPECT_FALSE(item("login_start")->isChecked());
    // Opened anew, the menu no longer tells of it.
    menu()->hide();
    right_click(tab());
    EXPECT_FALSE(item("menu_failure")->isVisible());
}

TEST_F(NoteMenu, OpenFolderShowsThePlanFilesFolder)
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    right_click(tab());
    choose(item("open_folder"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0],
              QUrl::fromLocalFile(QString::fromStdU16String(data_file.parent_path().u16string())));
}

// A config folder deep down, refused: its path is longer than a menu is wide.
class RefusingDeepLoginStart final : public tovalo::LoginStart {
public:
    bool enabled() const override { return false; }
    std::optional<tovalo::LoginStartFailure> set_enabled(bool) override
    {
        return tovalo::LoginStartFailure{"/home/u/" + std::string(40, 'd') + "/很长的文件夹名称/" +
                                             std::string(40, 'e') + "/autostart",
                                         false, 20};
    }
};

TEST_F(NoteMenu, AFailureIsReadableWhateverItsLength)
{
    RefusingDeepLoginStart refusing;
    window->set_login_start(&refusing);
    right_click(tab());
    choose(item("login_start"));
    ASSERT_TRUE(menu_shown());
    const auto* label = menu()->findChild<QLabel*>(QStringLiteral("menu_failure_label"));
    ASSERT_NE(label, nullptr);
    // Both ends are seen, the middle of the path gives way; all of it in the tip.
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("未能开启自动启动：无法写入 /home/u/")))
        << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("/autostart（错误 20）")))
        << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(QChar(0x2026)));
    EXPECT_EQ(label->toolTip(), item("menu_failure")->text());
    EXPECT_LE(menu()->width(), tovalo::TabMenu::FAILURE_WIDTH + 100);
    // Red, as the other warnings: a line to read, not a greyed-out choice.
    EXPECT_TRUE(label->isEnabled());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(tovalo::theme::WARNING_RED));
}

TEST_F(NoteMenu, AFolderThatCannotBeShownIsSaid)
{
    right_click(tab());
    auto* note_menu = qobject_cast<tovalo::TabMenu*>(menu());
    ASSERT_NE(note_menu, nullptr);
    note_menu->set_opener([](const QUrl&) { return false; }); // no file manager at all
    choose(item("open_folder"));
    ASSERT_TRUE(menu_shown());
    EXPECT_TRUE(item("menu_failure")->isVisible());
    EXPECT_EQ(item("menu_failure")->text(),
              QStringLiteral("未能打开文件夹 ") +
                  QString::fromStdU16String(data_file.parent_path().u16string()));
}

TEST_F(NoteMenu, QuitEndsTheProgramAsTheCloseButtonDoes)
{
    right_click(tab());
    QTimer::singleShot(0, window.get(), [this] { choose(item("quit")); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(2); }); // never reached
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(NoteMenu, AMenuOverThePanelKeepsItOutUntilItClosesWithThePointerOff)
{
    focus_elsewhere();
    QCursor::setPos(770, 110);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(window.get(), &enter);
    advance(500);
    ASSERT_TRUE(window->docked().is_expanded());

    right_click(element("header"));
    ASSERT_TRUE(menu_shown());
    // The pointer goes onto the part of the menu beside the panel: the window
    // hears a leave, which is no leave of the note.
    QCursor::setPos(300, 120);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window.get(), &leave);
    advance(2000);
    EXPECT_TRUE(window->docked().is_expanded());
    EXPECT_FALSE(collapse_pending());

    menu()->hide(); // closed off the window
    EXPECT_TRUE(collapse_pending());
    advance(700);
    EXPECT_FALSE(window->docked().is_expanded());
}

TEST_F(NoteMenu, TheKeyboardOnTheTabOpensItAsDoesTheTabsAccessibleAction)
{
    QAccessibleInterface* tab_interface = QAccessible::queryAccessibleInterface(tab());
    ASSERT_TRUE(tab_interface);
    QAccessibleActionInterface* actions = tab_interface->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));

    actions->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(menu_shown());
    // Beside the tab, not over it, and the tab stays at rest.
    EXPECT_LE(menu()->geometry().right(), window->geometry().left());
    EXPECT_FALSE(window->docked().is_expanded());
    menu()->hide();

    actions->doAction(QAccessibleActionInterface::setFocusAction());
    activate();
    ASSERT_EQ(QApplication::focusWidget(), tab());
    QTest::keyClick(tab(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(menu_shown());
    menu()->hide();
    QContextMenuEvent menu_key(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
    QCoreApplication::sendEvent(tab(), &menu_key);
    EXPECT_TRUE(menu_shown());
}

#include "tab_menu_test.moc"
