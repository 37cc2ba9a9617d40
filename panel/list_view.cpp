// The list view: the count, the rows and their scrolling.
#include <QLabel>

#include "edge_window/tovalo.h"
#include "panel/plan_list_view.h"
#include "plans/plan_list.h"

namespace tovalo {

void Tovalo::render_plans()
{
    if (!panel_built())
        return; // the first slide out builds the panel from the plans as they are then
    list_frame->clear();
    count_label->setText(QString::number(plan_ops::count_unfinished(plans)) +
                         QStringLiteral(" 项待做"));
    if (plans.empty())
        list_frame->show_empty_label();
    else
        list_frame->show_plans(plans);
    update_scroll_region();
    list_canvas->scroll_to(0);
}

void Tovalo::update_scroll_region() { list_canvas->region_changed(); }

void Tovalo::resize_list_frame(int width) { list_frame->resize(width, list_frame->height()); }

void Tovalo::bind_mousewheel() { _wheel_bound = true; }

void Tovalo::unbind_mousewheel() { _wheel_bound = false; }

void Tovalo::on_mousewheel(int delta)
{
    // Whole steps only, cut toward zero, and nothing carried to the next event.
    const int steps = -delta / 120;
    if (steps != 0)
        list_canvas->scroll_steps(steps);
}

} // namespace tovalo
