// The yardstick for memory after first use: a minimal Qt Widgets panel showing
// the same kinds of Chinese text as Tovalo's open panel (a bold 15-point title, a
// field, a check box and a 9-point label, in the same fonts), nothing more.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "panel/theme.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                Qt::Tool | Qt::X11BypassWindowManagerHint);
    window.setWindowTitle(QStringLiteral("Tovalo"));
    auto* column = new QVBoxLayout(&window);
    auto* title = new QLabel(QStringLiteral("最近计划"), &window);
    title->setFont(tovalo::theme::panel_font(tovalo::theme::TITLE_POINTS, true));
    column->addWidget(title);
    column->addWidget(new QLineEdit(&window));
    auto* check = new QCheckBox(QStringLiteral("买牛奶"), &window);
    check->setFont(tovalo::theme::panel_font(tovalo::theme::ROW_POINTS));
    column->addWidget(check);
    auto* count = new QLabel(QStringLiteral("2 项待做"), &window);
    count->setFont(tovalo::theme::panel_font(tovalo::theme::SMALL_POINTS));
    column->addWidget(count);
    window.setGeometry(400, 70, 400, 460);
    window.show();
    return app.exec();
}
