/*
 * Builds the list area: the canvas is a viewport onto the frame of rows, with a vertical scrollbar
 * beside it. The scrollbar moves the canvas through scroll_to. The canvas reports its offset,
 * range and page back through view_changed. The frame's row requests are passed on as this view's
 * own signals. A model change rebuilds the rows, and an added plan is scrolled into view.
 */
#include "panel/plan_list_view.h"

#include <algorithm>

#include <QBoxLayout>
#include <QCheckBox>
#include <QScrollBar>

#include "panel/flat_button.h"
#include "panel/list_canvas.h"
#include "panel/list_frame.h"
#include "panel/plan_model.h"
#include "panel/plan_row.h"
#include "panel/theme.h"

namespace tovalo {

PlanListView::PlanListView(const PlanModel& plans, QWidget* parent) : QWidget(parent), _model(plans)
{
    setObjectName(QStringLiteral("list_container"));
    theme::set_colours(this, QColor(theme::PANEL_BACKGROUND));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    _list_frame = new ListFrame(plans);
    _list_frame->setObjectName(QStringLiteral("list_frame"));
    _list_canvas = new ListCanvas(_list_frame, this);
    _list_canvas->setObjectName(QStringLiteral("list_canvas"));
    _list_scrollbar = new QScrollBar(Qt::Vertical, this);
    _list_scrollbar->setObjectName(QStringLiteral("list_scrollbar"));
    _list_scrollbar->setFocusPolicy(Qt::NoFocus);
    _list_scrollbar->setAccessibleName(QStringLiteral("计划列表滚动条"));
    _list_scrollbar->setSingleStep(theme::WHEEL_STEP);
    _list_scrollbar->setRange(0, 0);
    layout->addWidget(_list_canvas, 1);
    layout->addWidget(_list_scrollbar);

    connect(_list_scrollbar, &QScrollBar::valueChanged, this,
            [this](int value) { _list_canvas->scroll_to(value); });
    connect(_list_canvas, &ListCanvas::view_changed, this,
            [this](int offset, int max_offset, int page) {
                // Blocked so that setting the value does not emit valueChanged and call scroll_to
                // back on the canvas.
                const QSignalBlocker quiet(_list_scrollbar);
                _list_scrollbar->setRange(0, max_offset);
                // A viewport with no height reports a page of 0; the page step is kept at least 1.
                _list_scrollbar->setPageStep(std::max(1, page));
                _list_scrollbar->setValue(offset);
            });
    // The frame follows the canvas's width and keeps its own height. The resized signal below then
    // lets the canvas recompute its range.
    connect(_list_canvas, &ListCanvas::width_changed, this,
            [this](int width) { _list_frame->resize(width, _list_frame->height()); });
    connect(_list_frame, &ListFrame::resized, _list_canvas, &ListCanvas::region_changed);
    connect(_list_frame, &ListFrame::row_focused, _list_canvas, &ListCanvas::ensure_visible);
    connect(_list_frame, &ListFrame::toggle_requested, this, &PlanListView::toggle_requested);
    connect(_list_frame, &ListFrame::delete_requested, this, &PlanListView::delete_requested);
    connect(_list_frame, &ListFrame::edit_requested, this, &PlanListView::edit_requested);
    // A new plan is at the end of the list: the list moves to show it.
    connect(&plans, &PlanModel::added, this, &PlanListView::show_row);
    connect(&plans, &PlanModel::changed, this, &PlanListView::show_plans);
}

void PlanListView::show_plans()
{
    const PlanList& plans = _model.plans();
    // Working the list with the keyboard (Space on a check box, the delete button)
    // replaces the focused row. The old rows stay until the new ones exist, so
    // that the focus goes straight to the same place in the new list and a
    // screen reader hears of one element, not of the window in between.
    const auto keep = _list_frame->focused_control();
    // Detached first, then released by retire only once the new rows exist and the focus has
    // moved.
    const std::vector<QWidget*> old = _list_frame->detach();
    if (plans.empty())
        _list_frame->show_empty_label();
    else
        _list_frame->show_plans();
    // The canvas learns the new rows' extent before the scroll to the top, so the offset is set
    // within the new range.
    _list_canvas->region_changed();
    _list_canvas->scroll_to(0);
    if (keep)
        refocus_row(keep->index, keep->delete_button, plans.size());
    ListFrame::retire(old);
}

void PlanListView::refocus_row(std::size_t index, bool delete_button, std::size_t count)
{
    if (count == 0) {
        if (_when_emptied)
            _when_emptied->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Clamped to the last row. Deleting row 4 of five leaves four rows, so the focus goes to the
    // same control of row 3.
    index = std::min(index, count - 1);
    show_row(index);
    if (PlanRow* row = _list_frame->row_widget(index)) {
        QWidget* control = delete_button ? static_cast<QWidget*>(row->delete_button())
                                         : static_cast<QWidget*>(row->check());
        control->setFocus(Qt::TabFocusReason);
    }
}

void PlanListView::show_row(std::size_t index)
{
    // An index past the frame's rows is ignored. A row spans row_top to row_top + height − 1; a
    // row at 40 with height 30 must show 40 through 69.
    if (index >= static_cast<std::size_t>(_list_frame->row_count()))
        return;
    // Twice: the row's exact height, known once it exists, can move it.
    for (int round = 0; round < 2; ++round)
        _list_canvas->ensure_visible(_list_frame->row_top(index),
                                     _list_frame->row_top(index) + _list_frame->row_height(index) -
                                         1);
}

void PlanListView::finish_edit()
{
    _list_frame->finish_edit();
}

void PlanListView::set_focus_neighbours(QWidget* before, QWidget* after, QWidget* when_emptied)
{
    _list_frame->set_tab_neighbours(before, after);
    _when_emptied = when_emptied;
}

void PlanListView::fit_to_viewport(int viewport_width)
{
    // The scrollbar sits beside the canvas in the same row, so its width is taken off where texts
    // wrap.
    _list_frame->fit_wrap_width(viewport_width - _list_scrollbar->sizeHint().width());
}

bool PlanListView::is_scrollbar(const QObject* object) const
{
    return object == _list_scrollbar;
}

} // namespace tovalo
