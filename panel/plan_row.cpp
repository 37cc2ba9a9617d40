#include "panel/plan_row.h"

#include <algorithm>
#include <memory>

#include <QCheckBox>

#include "panel/flat_button.h"
#include "panel/plan_label.h"
#include "panel/theme.h"

namespace tovalo {

namespace {

FlatButton* make_delete_button(QWidget* parent)
{
    return new FlatButton(QStringLiteral("删除"),
                          {QColor(theme::ROW_BACKGROUND), QColor(theme::WARNING_RED),
                           QColor(theme::DELETE_ACTIVE), QColor()},
                          theme::DELETE_PADDING, parent);
}

} // namespace

const PlanRow::ControlSizes& PlanRow::control_sizes()
{
    static const ControlSizes sizes = [] {
        QCheckBox check;
        std::unique_ptr<FlatButton> button(make_delete_button(nullptr));
        return ControlSizes{check.sizeHint(), button->sizeHint()};
    }();
    return sizes;
}

QFont PlanRow::text_font(bool done)
{
    return theme::panel_font(theme::ROW_POINTS, false, done);
}

PlanRow::PlanRow(std::size_t index, const Plan& plan, int wrap_width, QWidget* parent)
    : QWidget(parent), _index(index)
{
    theme::set_colours(this, QColor(theme::ROW_BACKGROUND));
    _check = new QCheckBox(this);
    _check->setChecked(plan.done);
    _check->setFocusPolicy(Qt::TabFocus);
    const QString text = shown_plan_text(plan.text);
    _label =
        new PlanLabel(text, text_font(plan.done),
                      QColor(plan.done ? theme::DONE_TEXT : theme::PLAN_TEXT), wrap_width, this);
    _delete = make_delete_button(this);
    _label->setBuddy(_check);
    _check->setAccessibleName(text);
    _delete->setAccessibleName(QStringLiteral("删除：") + text);
    // Every way the box changes, by click, Space, an assistive tool's Toggle
    // action or its setChecked, arrives here: toggled, not clicked.
    connect(_check, &QCheckBox::toggled, this,
            [this](bool checked) { emit toggle_requested(_index, checked); });
    connect(_delete, &FlatButton::clicked, this, [this] { emit delete_requested(_index); });
}

void PlanRow::resizeEvent(QResizeEvent*)
{
    using namespace theme;
    const QSize check = _check->sizeHint();
    const QSize button = _delete->sizeHint();
    const QSize text = _label->sizeHint();
    const int inner = height() - 2 * ROW_PAD_Y;
    const auto centred = [&](int h) { return ROW_PAD_Y + (inner - h) / 2; };
    _check->setGeometry(ROW_PAD_X, centred(check.height()), check.width(), check.height());
    const int button_x = width() - ROW_PAD_X - button.width();
    _delete->setGeometry(button_x, centred(button.height()), button.width(), button.height());
    const int label_x = ROW_PAD_X + check.width() + LABEL_MARGIN_LEFT;
    const int label_width = std::max(0, button_x - LABEL_MARGIN_RIGHT - label_x);
    _label->setGeometry(label_x, centred(text.height()), label_width, text.height());
}

} // namespace tovalo
