#include "panel/plan_editor.h"

#include <limits>

#include <QFocusEvent>
#include <QKeyEvent>

namespace tovalo {

PlanEditor::PlanEditor(const QString& text, const QFont& font, QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("plan_editor"));
    setAccessibleName(QStringLiteral("编辑计划"));
    setAccessibleDescription(QStringLiteral("按 Enter 保存，按 Esc 取消"));
    setMaxLength(std::numeric_limits<int>::max()); // a plan has no length limit
    QFont quick = font;
    quick.setStyleStrategy(QFont::PreferNoShaping);
    quick.setKerning(false);
    setFont(quick);
    setText(text);
    selectAll();
}

void PlanEditor::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finish(true);
        return;
    case Qt::Key_Escape:
        finish(false);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void PlanEditor::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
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
