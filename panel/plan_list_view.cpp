#include "panel/plan_list_view.h"

#include <algorithm>

#include <QBoxLayout>
#include <QCheckBox>
#include <QScrollBar>

#include "panel/flat_button.h"
#include "panel/list_canvas.h"
#include "panel/list_frame.h"
#include "panel/plan_row.h"
#include "panel/theme.h"

namespace tovalo {

PlanListView::PlanListView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("list_container"));
    theme::set_colours(this, QColor(theme::PANEL_BACKGROUND));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    _list_frame = new ListFrame(nullptr);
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
    _list_canvas->on_view_changed = [this](int offset, int max_offset, int page) {
        const QSignalBlocker quiet(_list_scrollbar);
        _list_scrollbar->setRange(0, max_offset);
        _list_scrollbar->setPageStep(std::max(1, page));
        _list_scrollbar->setValue(offset);
    };
    _list_canvas->on_resized = [this](int width) {
        _list_frame->resize(width, _list_frame->height());
    };
    _list_frame->on_resized = [this] { _list_canvas->region_changed(); };
    _list_frame->on_row_focused = [this](int top, int bottom) {
        _list_canvas->ensure_visible(top, bottom);
    };
    _list_frame->on_toggle = [this](std::size_t index, bool done) {
        if (on_toggle)
            on_toggle(index, done);
    };
    _list_frame->on_delete = [this](std::size_t index) {
        if (on_delete)
            on_delete(index);
    };
}

void PlanListView::show_plans(const PlanList& plans)
{
    // Working the list with the keyboard (Space on a check box, the delete button)
    // replaces the focused row. The old rows stay until the new ones exist, so
    // that the focus goes straight to the same place in the new list and a
    // screen reader hears of one element, not of the window in between.
    const auto keep = _list_frame->focused_control();
    const std::vector<QWidget*> old = _list_frame->detach();
    if (plans.empty())
        _list_frame->show_empty_label();
    else
        _list_frame->show_plans(plans);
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
    index = std::min(index, count - 1);
    _list_canvas->ensure_visible(_list_frame->row_top(index),
                                 _list_frame->row_top(index) + _list_frame->row_height(index) - 1);
    if (PlanRow* row = _list_frame->row_widget(index)) {
        QWidget* control = delete_button ? static_cast<QWidget*>(row->delete_button())
                                         : static_cast<QWidget*>(row->check());
        control->setFocus(Qt::TabFocusReason);
    }
}

void PlanListView::set_focus_neighbours(QWidget* before, QWidget* after, QWidget* when_emptied)
{
    _list_frame->set_tab_neighbours(before, after);
    _when_emptied = when_emptied;
}

void PlanListView::fit_to_viewport(int viewport_width)
{
    _list_frame->fit_wrap_width(viewport_width - _list_scrollbar->sizeHint().width());
}

bool PlanListView::is_scrollbar(const QObject* object) const
{
    return object == _list_scrollbar;
}

} // namespace tovalo
