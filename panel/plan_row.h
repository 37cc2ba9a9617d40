#pragma once

#include <cstddef>
#include <functional>

#include <QSize>
#include <QWidget>

#include "plans/plan.h"

class QCheckBox;

namespace tovalo {

class FlatButton;
class PlanLabel;

// One plan's row: check box, text and delete button on white.
class PlanRow final : public QWidget {
public:
    PlanRow(std::size_t index, const Plan& plan, int wrap_width, QWidget* parent);

    std::size_t index() const { return _index; }
    QCheckBox* check() const { return _check; }
    PlanLabel* label() const { return _label; }
    FlatButton* delete_button() const { return _delete; }

    // Called with this row's index (and the check box's new state) on user action.
    std::function<void(std::size_t, bool)> on_toggle;
    std::function<void(std::size_t)> on_delete;

    // What every row's check box and delete button measure.
    struct ControlSizes {
        QSize check;
        QSize button;
    };
    static const ControlSizes& control_sizes();
    static QFont text_font(bool done);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::size_t _index;
    QCheckBox* _check;
    PlanLabel* _label;
    FlatButton* _delete;
};

} // namespace tovalo
