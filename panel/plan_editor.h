#pragma once

#include <QLineEdit>

namespace tovalo {

// The field a plan's text turns into for editing, holding all of the text,
// selected. Return keeps what it holds, and so does leaving it; Esc leaves the
// plan as it was. Esc and the undo keys are its own while it has the focus.
class PlanEditor final : public QLineEdit {
    Q_OBJECT

public:
    PlanEditor(const QString& text, const QFont& font, QWidget* parent);

signals:
    // Once: keep says whether the plan takes the field's text.
    void finished(bool keep);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void finish(bool keep);

    bool _finished = false;
};

} // namespace tovalo
