#include "panel/plan_editor.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

namespace tovalo {

namespace {

// What stands between a block and the one before it, as the block's user
// state. A block the user makes (Shift+Return) has the default state, -1: a
// line feed.
enum Break { Piece = 0, LineFeed = 1, CarriageReturn = 2, CrLf = 3, Paragraph = 4 };

QString break_text(int state)
{
    switch (state) {
    case Piece:
        return {};
    case CarriageReturn:
        return QStringLiteral("\r");
    case CrLf:
        return QStringLiteral("\r\n");
    case Paragraph:
        return QString(QChar::ParagraphSeparator);
    default:
        return QStringLiteral("\n");
    }
}

} // namespace

PlanEditor::PlanEditor(const QString& text, const QFont& font, QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("plan_editor"));
    setAccessibleName(QStringLiteral("编辑计划"));
    setAccessibleDescription(QStringLiteral("按 Enter 保存，按 Esc 取消"));
    setFont(font);
    setTabChangesFocus(true);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(2);

    // The text into blocks: at its own line breaks, and every CHUNK characters
    // of a longer line (never between the two halves of a surrogate pair).
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    int state = LineFeed;
    bool first = true;
    const auto add_block = [&](const QString& piece, int before) {
        if (!first) {
            cursor.insertBlock();
            cursor.block().setUserState(before);
        } else {
            cursor.block().setUserState(LineFeed);
        }
        first = false;
        cursor.insertText(piece);
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const QChar c = end ? QChar() : text[i];
        const bool line_break =
            !end && (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator);
        if (end || line_break) {
            QStringView line = QStringView(text).mid(start, i - start);
            int before = state;
            while (line.size() > CHUNK) {
                qsizetype cut = CHUNK;
                if (line[cut - 1].isHighSurrogate())
                    --cut;
                add_block(line.left(cut).toString(), before);
                line = line.mid(cut);
                before = Piece;
            }
            add_block(line.toString(), before);
            if (end)
                break;
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                state = CrLf;
                ++i;
            } else {
                state = c == u'\n' ? LineFeed : c == u'\r' ? CarriageReturn : Paragraph;
            }
            start = i + 1;
        }
    }
    cursor.endEditBlock();
    document()->clearUndoRedoStacks();
    selectAll();
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &PlanEditor::lines_changed);
}

int PlanEditor::lines_height() const
{
    // The plain text layout counts the document's height in lines.
    const int lines = std::max(1, qCeil(document()->documentLayout()->documentSize().height()));
    const int frame = 2 * (frameWidth() + qCeil(document()->documentMargin()));
    return lines * fontMetrics().lineSpacing() + frame;
}

QString PlanEditor::plan_text() const
{
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text += break_text(block.userState());
        text += block.text();
    }
    return text;
}

void PlanEditor::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift+Return breaks the line, as in any text field: a new block, which
        // stands for a line feed, the break a pasted line brings too (Qt's own
        // Shift+Return would put U+2028 inside the block).
        if (shift) {
            QTextCursor cursor = textCursor();
            cursor.insertBlock();
            setTextCursor(cursor);
            return;
        }
        finish(true);
        return;
    case Qt::Key_Escape:
        finish(false);
        return;
    default:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PlanEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Its own context menu takes the focus for a moment: that is no leaving.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // After the focus has settled: what ends the edit changes the list, and
    // with it the rows, this one's included.
    QMetaObject::invokeMethod(
        this, [this] { finish(true); }, Qt::QueuedConnection);
}

void PlanEditor::finish(bool keep)
{
    if (_finished)
        return;
    _finished = true;
    emit finished(keep);
}

} // namespace tovalo
