#include <cstdio>

#include <QApplication>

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
    tovalo::init_paths();
    const auto platform = tovalo::platform_for(
        {variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"), variable("DISPLAY")});
    if (platform)
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
    // The program reads no command-line arguments, so Qt gets none either.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    tovalo::SingleInstance instance(tovalo::DATA_FILE);
    if (!instance.primary()) {
        // Another copy runs on this plan file: it shows itself, this one ends.
        if (instance.notify_running())
            return 0;
        std::fprintf(stderr, "tovalo: 另一个 Tovalo 正在使用 %s，但无法联系到它。\n",
                     qPrintable(QString::fromStdU16String(tovalo::DATA_FILE.u16string())));
        return 1;
    }
    tovalo::quit_on_stop_signals(app);
    tovalo::Tovalo window;
    instance.on_activate([&window] { window.bring_out(); });
    window.show();
    return app.exec();
}
