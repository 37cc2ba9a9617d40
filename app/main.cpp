#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>

#include "app/login_entry.h"
#include "app/platform_choice.h"
#include "app/single_instance.h"
#include "app/stop_signals.h"
#include "edge_window/tovalo.h"
#include "edge_window/window_system.h"
#include "panel/qt_wording.h"
#include "panel/theme.h"
#include "plans/shared_versions.h"
#include "resources/error_output.h"
#include "resources/paths.h"

#ifdef _WIN32
#include <windows.h>

#include "app/run_key_autostart.h"
#include "app/win32_run_key.h"
#else
#include "app/xdg_autostart.h"
#endif

namespace {

std::string variable(const char* name)
{
    return qEnvironmentVariable(name).toStdString();
}

// While the application connects to the display, Qt's messages wait here: when
// there is no display to connect to, Qt's several English lines and its abort
// give way to one line the user can read, and status 1.
std::vector<std::pair<QtMsgType, QString>> held_messages;
QtMessageHandler qt_handler = nullptr;

void hold_start_up_message(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtFatalMsg) {
        held_messages.emplace_back(type, text);
        return;
    }
    tovalo::print_error("tovalo: 找不到可用的显示，无法启动。No display found: cannot start.\n");
    // The lock and the socket go at exit.
    std::exit(1);
}

void pass_on_held_messages()
{
    qInstallMessageHandler(qt_handler);
    for (const auto& [type, text] : held_messages)
        qt_message_output(type, QMessageLogContext(), text);
    held_messages.clear();
}

// Plugins come from Qt's own plugin folder only (named by the qt.conf built
// into the program), not also from the program's folder, where another account
// that may write it could put a library of its own. Qt adds that folder when the
// application object is made, keeping paths set before only as a change
// against the ones it had found by then: so the folder is made one of those
// (through QT_PLUGIN_PATH, for that one moment), and the change takes it out.
// On Windows the program's folder is where its ZIP ships Qt's plugins.
void load_plugins_from_qt_only()
{
#ifndef _WIN32
    const bool had = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    const QByteArray theirs = qgetenv("QT_PLUGIN_PATH");
    qputenv("QT_PLUGIN_PATH",
            QFile::encodeName(QString::fromStdU16String(tovalo::APP_DIR.u16string())) +
                (theirs.isEmpty() ? QByteArray() : ':' + theirs));
    QCoreApplication::libraryPaths(); // found now, the program's folder among them
    had ? qputenv("QT_PLUGIN_PATH", theirs) : qunsetenv("QT_PLUGIN_PATH");
#endif
    QCoreApplication::setLibraryPaths({QLibraryInfo::path(QLibraryInfo::PluginsPath)});
}

// A later start that cannot reach the copy running from its folder says so
// on standard error and, on Windows, where the program has no console, in a
// message box too: otherwise the start would seem to do nothing.
void tell_unreachable()
{
    const QString text =
        QStringLiteral("另一个 Tovalo 正在使用 %1，但无法联系到它。")
            .arg(QString::fromStdU16String(
                std::filesystem::path(tovalo::DATA_FILE).make_preferred().u16string()));
    tovalo::print_error(QStringLiteral("tovalo: %1\n").arg(text).toStdString());
#ifdef _WIN32
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()), L"Tovalo",
                MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
#endif
}

} // namespace

int main(int, char** argv)
{
    tovalo::init_paths();
    const auto platform = tovalo::platform_for(
        {variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"), variable("DISPLAY")});
    if (platform)
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
    load_plugins_from_qt_only();
    // The program reads no command-line arguments, so Qt gets none either.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    // The lock first: a second start, as from a shortcut key, only asks the
    // running copy to come out, and need not connect to the display for that.
    tovalo::SingleInstance instance(tovalo::DATA_FILE);
    if (!instance.primary()) {
        {
            QCoreApplication messenger(qt_argc, qt_argv);
            if (instance.notify_running())
                return 0;
        }
        // Unless the running copy ended meanwhile, and this one took its place.
        if (!instance.primary()) {
            tell_unreachable();
            return 1;
        }
    }
    qt_handler = qInstallMessageHandler(hold_start_up_message);
    QApplication app(qt_argc, qt_argv);
#ifdef __GLIBC__
    // No new malloc arena from now on: the threads started later (the font list
    // read once, the file thread, Qt's painting helpers) share the ones there
    // are, where an arena each kept 0.35 MiB resident. Not before: the X event
    // reader, started with the application, then waited for the window's
    // thread's arena at every allocation (10 ms more to the map, under load).
    // glibc fixes its limit when the first thread beyond these wants an arena.
    mallopt(M_ARENA_MAX, 1);
#endif
    tovalo::window_system::ask_ahead();
    // Again, now that the application exists, for every plugin loaded later.
    load_plugins_from_qt_only();
    pass_on_held_messages();
    tovalo::QtWording qt_texts;
    tovalo::theme::use_light_look();
    tovalo::quit_on_stop_signals(app);
    auto store = std::make_unique<tovalo::PlanStore>(tovalo::DATA_FILE);
    store->set_rescue_file(tovalo::RESCUE_FILE);
    store->set_versions(std::make_shared<tovalo::SharedVersions>(tovalo::VERSIONS_FILE));
#ifdef _WIN32
    tovalo::Win32RunKey run_key;
    std::optional<tovalo::RunKeyAutostart> login_start;
#else
    std::optional<tovalo::XdgAutostart> login_start;
#endif
    tovalo::Tovalo window(tovalo::RESOURCE_DIR, std::move(store));
    window.show();
    // The rest once the tab's map is on its way: nothing of it is on the tab,
    // and no input or later start is heard before the event loop runs.
    // Another copy of this folder that answers (its folder's lock lost to a
    // remount, say) was asked to come out; this one ends, its tab never painted.
    if (!instance.listen())
        return 0;
    instance.on_activate([&window] { window.bring_out(); });
    const std::filesystem::path exe = tovalo::executable_file();
#ifdef _WIN32
    login_start.emplace(tovalo::RunKeyAutostart::for_executable(run_key, exe));
#else
    login_start.emplace(
        tovalo::XdgAutostart::account_folder(), exe,
        tovalo::resource_path(tovalo::RESOURCE_DIR, {"assets", "mascot_crayfish_72.png"}));
#endif
    window.set_login_start(&*login_start);
    // Every text Qt shows itself (context menus, the scrollbar's menu) in Chinese,
    // whatever the system's language, and in the program's words.
    if (qt_texts.load(QStringLiteral(":/translations/qtbase_zh_CN.qm")))
        QApplication::installTranslator(&qt_texts);
    return app.exec();
}
