// A minimal Qt Widgets program: one frameless top-most window, nothing in it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                Qt::Tool | Qt::X11BypassWindowManagerHint);
    window.setWindowTitle(QStringLiteral("Tovalo"));
    window.setGeometry(744, 70, 56, 88);
    window.show();
    return app.exec();
}
