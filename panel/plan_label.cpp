/*
 * Measures and paints a plan's text as left-aligned plain text that wraps at a fixed width. Every
 * kind of line break becomes a line separator so that QTextLayout keeps it. text_size skips layout
 * for a single line that fits. Otherwise text_size and paintEvent both go through lay_out with the
 * same wrap width, so the size a label reports follows the same rules as what it draws.
 * shown_plan_text cuts a long UTF-8 text to a prefix and marks the cut.
 */
#include "panel/plan_label.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTextLayout>

#include "plans/text_rules.h"

namespace tovalo {

namespace {

void lay_out(QTextLayout& layout, int wrap_width)
{
    QTextOption option(Qt::AlignLeft);
    // A word wider than the wrap width breaks inside itself instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    // Each line gets the full wrap width and sits directly below the one before, so the bounding
    // height is the sum of the line heights.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrap_width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

bool has_line_break(const QString& text)
{
    for (QChar c : text) {
        if (is_line_break(c.unicode()))
            return true;
    }
    return false;
}

} // namespace

QString shown_plan_text(std::string_view utf8)
{
    const std::size_t shown = utf8_prefix_length(utf8, MAX_SHOWN_CHARACTERS);
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(shown));
    // shown is a byte count into utf8; when it stops short of the end, an ellipsis shows that the
    // text goes on.
    if (shown < utf8.size())
        text += QChar(0x2026);
    return text;
}

QString PlanLabel::display_text(const QString& text)
{
    if (!has_line_break(text))
        return text;
    QString shown = text;
    // CR LF is merged first: the loop below would otherwise turn its two characters into two
    // separators, an empty line between. For example, "a\r\nb" becomes "a", one separator, "b".
    shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    for (QChar& c : shown) {
        if (is_line_break(c.unicode()))
            c = QChar::LineSeparator;
    }
    return shown;
}

QSize PlanLabel::text_size(const QString& text, const QFont& font, int wrap_width)
{
    // Most plans are one short line: measuring the advance is enough for them.
    const QFontMetrics metrics(font);
    // A text with a line break always takes the full layout, even when short.
    if (!has_line_break(text)) {
        const int advance = metrics.horizontalAdvance(text);
        if (advance <= wrap_width)
            return QSize(advance, metrics.height());
    }
    QTextLayout layout(display_text(text), font);
    lay_out(layout, wrap_width);
    qreal width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    // Rounded up so that a fractional width or height never clips the last pixel.
    return QSize(static_cast<int>(std::ceil(std::min<qreal>(width, wrap_width))),
                 static_cast<int>(std::ceil(layout.boundingRect().height())));
}

PlanLabel::PlanLabel(const QString& text, const QFont& font, const QColor& colour, int wrap_width,
                     QWidget* parent)
    : QLabel(parent), _text(text), _colour(colour), _wrap_width(wrap_width),
      _size(text_size(text, font, wrap_width))
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    // What assistive tools read. A single & would make a keyboard mnemonic of
    // the letter after it once the label has a buddy: doubled, it stays an &.
    QLabel::setText(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")));
}

void PlanLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(_colour);
    QTextLayout layout(display_text(_text), font());
    lay_out(layout, _wrap_width);
    // The text block stands at the left edge, centred vertically in the label.
    const qreal top = (height() - layout.boundingRect().height()) / 2;
    layout.draw(&painter, QPointF(0, std::max<qreal>(0, top)));
}

} // namespace tovalo
