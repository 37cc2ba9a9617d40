/*
 * Scrolls by moving the frame to y = -offset. Each scroll clamps the offset, passes the visible
 * slice to the frame's set_view and emits view_changed. Resizes and frame changes rescroll to the
 * current offset to re-clamp it.
 */
#include "panel/list_canvas.h"

#include <algorithm>

#include <QResizeEvent>
#include <QWheelEvent>

#include "panel/list_frame.h"

namespace tovalo {

ListCanvas::ListCanvas(ListFrame* frame, QWidget* parent) : QWidget(parent), _frame(frame)
{
    theme::set_colours(this, QColor(theme::PANEL_BACKGROUND));
    _frame->setParent(this);
    _frame->move(0, 0);
}

int ListCanvas::max_offset() const
{
    return std::max(0, _frame->height() - height());
}

void ListCanvas::scroll_to(int offset)
{
    offset = std::clamp(offset, 0, max_offset());
    const bool moved = offset != _offset;
    _offset = offset;
    if (moved || _frame->y() != -offset)
        _frame->move(0, -offset);
    _frame->set_view(_offset, height());
    report();
}

void ListCanvas::region_changed()
{
    scroll_to(_offset);
}

void ListCanvas::ensure_visible(int top, int bottom)
{
    const int margin = theme::ROW_MARGIN_Y;
    // The top wins when both ends cannot fit; otherwise bottom + margin lands on the last visible
    // pixel: height 200 and bottom + margin 310 give offset 111.
    if (top - margin < _offset)
        scroll_to(top - margin);
    else if (bottom + margin >= _offset + height())
        scroll_to(bottom + margin - height() + 1);
}

void ListCanvas::resizeEvent(QResizeEvent* event)
{
    if (event->size().width() != event->oldSize().width())
        emit width_changed(event->size().width());
    scroll_to(_offset);
}

void ListCanvas::wheelEvent(QWheelEvent* event)
{
    // An angleDelta of -240 gives 2 steps down; a touchpad's 60 gives 0 and is dropped.
    const int steps = -event->angleDelta().y() / 120;
    if (steps != 0)
        scroll_steps(steps);
    event->accept(); // nothing around the list scrolls or moves with it
}

void ListCanvas::report()
{
    emit view_changed(_offset, max_offset(), height());
}

} // namespace tovalo
