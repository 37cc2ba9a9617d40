#include <QApplication>
#include <QLoggingCategory>

#include "app/paths.h"
#include "edge_window/tovalo.h"

int main(int, char** argv)
{
    tovalo::init_paths();
    // No log: a picture that cannot be decoded is simply left out.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    // The program reads no command-line arguments, so Qt gets none either.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    tovalo::Tovalo window;
    window.show();
    return app.exec();
}
