#pragma once

#include <QWidget>

#include "panel/theme.h"

namespace tovalo {

class ListFrame;

// The scrollable viewport: shows list_frame from a vertical offset, which the
// wheel handler, the scrollbar and the renders move.
class ListCanvas final : public QWidget {
    Q_OBJECT

public:
    ListCanvas(ListFrame* frame, QWidget* parent);

    void scroll_to(int offset);
    void scroll_steps(int steps) { scroll_to(_offset + steps * theme::WHEEL_STEP); }
    // Scrolls as little as needed for content from top to bottom to be in view.
    void ensure_visible(int top, int bottom);
    int offset() const { return _offset; }
    int max_offset() const;
    // The frame changed its extent: keep the view within it.
    void region_changed();

signals:
    void width_changed(int width);
    // The view: offset, the largest offset, and the visible height.
    void view_changed(int offset, int max_offset, int page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The wheel over the list, its rows included: whole 120-unit notches only,
    // cut toward zero, nothing carried to the next event.
    void wheelEvent(QWheelEvent* event) override;

private:
    void report();

    ListFrame* _frame;
    int _offset = 0;
};

} // namespace tovalo
