// Test entry point for widget tests: one QApplication for the whole run, on
// Qt's offscreen platform with one 800 x 600 screen.
#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "panel/theme.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // One file per process: tests run in parallel.
    const QString config =
        QDir::tempPath() +
        QString("/tovalo-offscreen-screen-%1.json").arg(QCoreApplication::applicationPid());
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 800,
            "height": 600, "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1}]})");
        file.close();
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    QApplication app(argc, argv);
    tovalo::theme::use_light_look();
    QFile::remove(config);
    return RUN_ALL_TESTS();
}
