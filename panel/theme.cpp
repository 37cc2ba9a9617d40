#include "panel/theme.h"

#include <QPalette>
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
