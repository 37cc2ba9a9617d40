#include "panel/flat_button.h"

#include <QPainter>

#include "panel/theme.h"

namespace tovalo {

FlatButton::FlatButton(const QString& text, const Colours& colours, QMargins padding,
                       QWidget* parent)
    : QAbstractButton(parent), _colours(colours), _padding(padding)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab; a click does not take the focus away from the input field.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

QSize FlatButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()), metrics.height())
        .grownBy(_padding)
        .grownBy(theme::FOCUS_RING);
}

bool FlatButton::shows_active_colours() const
{
    return isDown() || underMouse();
}

void FlatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool active = shows_active_colours();
    painter.fillRect(rect(), active ? _colours.active_background : _colours.background);
    const QColor text_colour =
        active && _colours.active_text.isValid() ? _colours.active_text : _colours.text;
    painter.setPen(text_colour);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    // Where the keyboard is, always: the style would mark it only after a key
    // moved it, and in its highlight blue, which vanishes on 新增.
    if (hasFocus()) {
        const int gap = theme::FOCUS_MARK_GAP;
        theme::draw_focus_mark(painter, rect().adjusted(gap, gap, -gap, -gap), text_colour);
    }
}

void FlatButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void FlatButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace tovalo
