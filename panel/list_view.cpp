// The list view: the count, the rows and their scrolling.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "edge_window/tovalo.h"
#include "panel/plan_list_view.h"
#include "panel/widgets.h"
#include "plans/plan_list.h"

namespace tovalo {

void Tovalo::render_plans()
{
    if (!panel_built())
        return; // the first slide out builds the panel from the plans as they are then
    // Working the list with the keyboard (Space on a check box, the delete button)
    // replaces the focused row: the keyboard stays on the window meanwhile and
    // then goes back to the same place in the list.
    const auto keep = list_frame->focused_control();
    if (keep)
        setFocus(Qt::OtherFocusReason);
    list_frame->clear();
    const QString count =
        QString::number(plan_ops::count_unfinished(plans)) + QStringLiteral(" 项待做");
    if (_unsaved) {
        // Quiet, but there until a save succeeds: the file lags behind the list.
        count_label->setTextFormat(Qt::RichText);
        count_label->setText(count + QStringLiteral("<span style=\"color:%1\"> · 未保存</span>")
                                         .arg(QLatin1String(WARNING_RED)));
    } else {
        count_label->setTextFormat(Qt::PlainText);
        count_label->setText(count);
    }
    if (plans.empty())
        list_frame->show_empty_label();
    else
        list_frame->show_plans(plans);
    update_scroll_region();
    list_canvas->scroll_to(0);
    if (keep)
        refocus_row(keep->index, keep->delete_button);
}

void Tovalo::refocus_row(std::size_t index, bool delete_button)
{
    if (plans.empty()) {
        entry->setFocus(Qt::OtherFocusReason);
        return;
    }
    index = std::min(index, plans.size() - 1);
    list_canvas->ensure_visible(list_frame->row_top(index),
                                list_frame->row_top(index) + list_frame->row_height(index) - 1);
    if (PlanRow* row = list_frame->row_widget(index)) {
        QWidget* control = delete_button ? static_cast<QWidget*>(row->delete_button())
                                         : static_cast<QWidget*>(row->check());
        control->setFocus(Qt::TabFocusReason);
    }
}

void Tovalo::update_scroll_region()
{
    list_canvas->region_changed();
}

void Tovalo::resize_list_frame(int width)
{
    list_frame->resize(width, list_frame->height());
}

void Tovalo::bind_mousewheel()
{
    _wheel_bound = true;
}

void Tovalo::unbind_mousewheel()
{
    _wheel_bound = false;
}

void Tovalo::on_mousewheel(int delta)
{
    // Whole steps only, cut toward zero, and nothing carried to the next event.
    const int steps = -delta / 120;
    if (steps != 0)
        list_canvas->scroll_steps(steps);
}

} // namespace tovalo
