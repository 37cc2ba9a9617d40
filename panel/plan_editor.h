#pragma once

#include <QPlainTextEdit>

namespace tovalo {

// The field a plan's text turns into for editing, holding all of the text,
// selected. Return keeps what it holds, and so does leaving it; Esc leaves the
// plan as it was. Esc and the undo keys are its own while it has the focus.
//
// A long text is held in pieces of CHUNK characters, one text block each, so
// that only the pieces in view are laid out: a plan of a million characters
// opens and takes keys at once, where one line of it would be laid out whole at
// every key. The pieces join again without a character between them; the
// text's own line breaks (LF, CR, CR LF, U+2029) end pieces too, and come back
// exactly as they were.
class PlanEditor final : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int CHUNK = 1000;

    PlanEditor(const QString& text, const QFont& font, QWidget* parent);

    // The plan's text as the field holds it now.
    QString plan_text() const;
    // The height that shows all of its lines, frame included.
    int lines_height() const;

signals:
    // Its lines changed in number: a line broken or joined, or rewrapped.
    void lines_changed();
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
