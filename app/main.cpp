#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QApplication>
#include <QTranslator>

#include "app/platform_choice.h"
#include "app/single_instance.h"
#include "app/stop_signals.h"
#include "edge_window/tovalo.h"
#include "resources/paths.h"

namespace {

std::string variable(const char* name)
{
    return qEnvironmentVariable(name).toStdString();
}

} // namespace

int main(int, char** argv)
{
#ifdef __GLIBC__
    // One malloc arena: the few threads (the X event reader, the font list read
    // once) allocate little, and each arena of its own kept 0.35 MiB resident.
    mallopt(M_ARENA_MAX, 1);
#endif
    tovalo::init_paths();
    const auto platform = tovalo::platform_for(
        {variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"), variable("DISPLAY")});
    if (platform)
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
    // The program reads no command-line arguments, so Qt gets none either.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    // The lock first: a second start, as from a shortcut key, only asks the
    // running copy to come out, and need not connect to the display for that.
    tovalo::SingleInstance instance(tovalo::DATA_FILE);
    if (!instance.primary()) {
        QCoreApplication messenger(qt_argc, qt_argv);
        if (instance.notify_running())
            return 0;
        std::fprintf(stderr, "tovalo: 另一个 Tovalo 正在使用 %s，但无法联系到它。\n",
                     qPrintable(QString::fromStdU16String(tovalo::DATA_FILE.u16string())));
        return 1;
    }
    QApplication app(qt_argc, qt_argv);
    // Every text Qt shows itself (context menus, the scrollbar's menu) in Chinese,
    // whatever the system's language: the interface is Chinese.
    QTranslator qt_texts;
    if (qt_texts.load(QStringLiteral(":/translations/qtbase_zh_CN.qm")))
        QApplication::installTranslator(&qt_texts);
    instance.listen();
    tovalo::quit_on_stop_signals(app);
    tovalo::Tovalo window;
    instance.on_activate([&window] { window.bring_out(); });
    window.show();
    return app.exec();
}
