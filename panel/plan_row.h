#pragma once

#include <cstddef>

#include <QSize>
#include <QWidget>

#include "plans/plan.h"

class QCheckBox;

namespace tovalo {

class FlatButton;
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::size_t _index;
    QCheckBox* _check;
    PlanLabel* _label;
    FlatButton* _delete;
};

} // namespace tovalo
