#include "panel/theme.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <QStyle>
#include <QWidget>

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

void pin_light_look(QWidget* widget)
{
    const QPalette light = widget->style()->standardPalette();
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
