#pragma once

#include <cstddef>

#include <QSize>
#include <QWidget>

#include "plans/plan.h"

class QCheckBox;

namespace tovalo {

class FlatButton;
class PlanEditor;
class PlanLabel;

// One plan's row: check box, text and delete button on white.
class PlanRow final : public QWidget {
    Q_OBJECT

public:
    PlanRow(std::size_t index, const Plan& plan, int wrap_width, QWidget* parent);

    std::size_t index() const { return _index; }
    QCheckBox* check() const { return _check; }
    PlanLabel* label() const { return _label; }
    FlatButton* delete_button() const { return _delete; }

    // Turns the text into a field that holds text, the plan's whole text. The
    // field grows with its lines up to most_height, then scrolls within itself.
    void begin_edit(const QString& text, int most_height);
    bool editing() const { return _editor != nullptr; }
    // Ends an edit, the plan taking what the field holds.
    void finish_edit();

    // What every row's check box and delete button measure.
    struct ControlSizes {
        QSize check;
        QSize button;
    };
    static const ControlSizes& control_sizes();
    static QFont text_font(bool done);

signals:
    // With this row's index: the user ticked or unticked its box, or pressed 删除.
    void toggle_requested(std::size_t index, bool done);
    void delete_requested(std::size_t index);
    // A double-click on the text or F2: the user wants to edit the plan.
    void edit_wanted(std::size_t index);
    // An edit ended with this text for the plan.
    void edit_requested(std::size_t index, const QString& text);
    // While it edits, the row wants this height for its field; 0: the height
    // of its text again.
    void edit_height_wanted(std::size_t index, int height);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void end_edit(bool keep);
    void place_editor();
    // Its height when it does not edit: its text, or its controls, and padding.
    int resting_height() const;

    // What a line takes more in the field than in the text.
    static constexpr int EDITOR_SPARE = 8;

    std::size_t _index;
    QCheckBox* _check;
    PlanLabel* _label;
    FlatButton* _delete;
    PlanEditor* _editor = nullptr;
    int _most_height = 0; // of the row while it edits
};

} // namespace tovalo
