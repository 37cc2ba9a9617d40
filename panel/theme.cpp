#include "panel/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <utility>

namespace tovalo::theme {

QFont panel_font(int point_size, bool bold, bool strike_out)
{
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Sans CJK")});
    font.setPointSize(point_size);
    font.setBold(bold);
    font.setStrikeOut(strike_out);
    return font;
}

std::vector<FontSample> font_samples()
{
    // Characters the panel shows (struck-out text is drawn with the plain font's
    // glyphs): loading them maps no page of a font file that drawing would not.
    const QFont buttons, rows = panel_font(ROW_POINTS), hint = panel_font(SMALL_POINTS);
    return {
        {buttons, QStringLiteral("E")},
        {buttons, QStringLiteral("新")},
        {rows, QStringLiteral("E")},
        {rows, QStringLiteral("计")},
        {hint, QStringLiteral("E")},
        {hint, QStringLiteral("输")},
        {panel_font(TITLE_POINTS, true), QStringLiteral("最")},
        {panel_font(CLOSE_POINTS), QStringLiteral("×")},
    };
}

void load_font(const FontSample& sample)
{
    QFontMetrics(sample.font).horizontalAdvance(sample.text);
}

void load_font_list()
{
    QFontDatabase::families();
}

QPalette light_palette()
{
    // Fixed here rather than asked of the style: Fusion's standard palette is
    // whatever the platform theme says, dark under a dark GTK theme.
    const QColor black(0x00, 0x00, 0x00), white(0xff, 0xff, 0xff), grey(0xef, 0xef, 0xef);
    QPalette light(black, grey, white, QColor(0x9f, 0x9f, 0x9f), QColor(0xb8, 0xb8, 0xb8), black,
                   white, white, grey);
    const std::pair<QPalette::ColorRole, QColor> every_group[] = {
        {QPalette::Midlight, QColor(0xca, 0xca, 0xca)},
        {QPalette::Shadow, QColor(0x76, 0x76, 0x76)},
        {QPalette::Highlight, QColor(0x30, 0x8c, 0xc6)},
        {QPalette::HighlightedText, white},
        {QPalette::Link, QColor(0x00, 0x00, 0xff)},
        {QPalette::LinkVisited, QColor(0xff, 0x00, 0xff)},
        {QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7)},
        {QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc)},
        {QPalette::ToolTipText, black},
        {QPalette::PlaceholderText, QColor(0x00, 0x00, 0x00, 0x80)},
    };
    for (const auto& [role, colour] : every_group)
        light.setColor(role, colour);
    const QColor disabled_text(0xbe, 0xbe, 0xbe);
    const std::pair<QPalette::ColorRole, QColor> disabled[] = {
        {QPalette::WindowText, disabled_text},
        {QPalette::Text, disabled_text},
        {QPalette::ButtonText, disabled_text},
        {QPalette::Dark, disabled_text},
        {QPalette::Base, grey},
        {QPalette::Shadow, QColor(0xb1, 0xb1, 0xb1)},
        {QPalette::Highlight, QColor(0x91, 0x91, 0x91)},
    };
    for (const auto& [role, colour] : disabled)
        light.setColor(QPalette::Disabled, role, colour);
    return light;
}

void use_light_look()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(light_palette());
#ifndef _WIN32
    // Windows has no desktop theme to override: its system font stays.
    QApplication::setFont(QFont(QString::fromLatin1(CONTROL_FAMILY), CONTROL_POINTS));
#endif
}

void pin_light_look(QWidget* widget)
{
    const QPalette light = light_palette();
    // Every role set one by one, so that each counts as the widget's own and a
    // dark application palette has nothing left to pass down.
    QPalette pinned;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            pinned.setBrush(g, r, light.brush(g, r));
        }
    }
    widget->setPalette(pinned);
}

void draw_focus_mark(QPainter& painter, const QRect& around, const QColor& colour)
{
    const qreal half = FOCUS_MARK_WIDTH / 2.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, FOCUS_MARK_WIDTH, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(around).adjusted(half, half, -half, -half));
    painter.restore();
}

void set_colours(QWidget* widget, const QColor& background, const QColor& text)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    if (text.isValid())
        palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace tovalo::theme
