// The yardstick for memory after first use: a minimal Qt Widgets panel showing
// the same Chinese text as Tovalo's open panel with the benchmark's plans, in the
// same fonts and sizes (title, hint, field, buttons, count and five rows), built
// the plainest way, nothing more. Showing the same characters matters: each one
// maps its own pages of the CJK font file.
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "panel/theme.h"

namespace {

QLabel* label(const QString& text, int points, QWidget* parent, bool bold = false)
{
    auto* shown = new QLabel(text, parent);
    shown->setFont(tovalo::theme::panel_font(points, bold));
    shown->setWordWrap(true);
    return shown;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tovalo::theme;
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                Qt::Tool | Qt::X11BypassWindowManagerHint);
    window.setWindowTitle(QStringLiteral("Tovalo"));
    auto* column = new QVBoxLayout(&window);
    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("最近计划"), TITLE_POINTS, &window, true));
    auto* close = new QPushButton(QStringLiteral("×"), &window);
    close->setFont(panel_font(CLOSE_POINTS));
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(
        label(QStringLiteral("输入时会保持展开，按 Esc 可立即缩回"), SMALL_POINTS, &window));
    auto* input = new QHBoxLayout;
    input->addWidget(new QLineEdit(&window));
    input->addWidget(new QPushButton(QStringLiteral("新增"), &window));
    column->addLayout(input);
    auto* toolbar = new QHBoxLayout;
    toolbar->addWidget(new QPushButton(QStringLiteral("清除已完成"), &window));
    toolbar->addWidget(label(QStringLiteral("75 项待做"), SMALL_POINTS, &window));
    column->addLayout(toolbar);
    // The rows the panel shows first, with the plans window_bench writes.
    for (int i = 0; i < 5; ++i) {
        auto* row = new QHBoxLayout;
        auto* check = new QCheckBox(&window);
        check->setChecked(i % 4 == 0);
        row->addWidget(check);
        row->addWidget(label(QStringLiteral("第 %1 件事：整理书桌、回复邮件、准备周会材料").arg(i),
                             ROW_POINTS, &window),
                       1);
        row->addWidget(new QPushButton(QStringLiteral("删除"), &window));
        column->addLayout(row);
    }
    window.setGeometry(400, 70, 400, 460);
    window.show();
    return app.exec();
}
