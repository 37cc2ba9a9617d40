#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QHash>
#include <QWidget>

#include "plans/plan.h"

class QCheckBox;
class QLabel;

namespace tovalo {

class FlatButton;
class PlanLabel;

// Looks of the list, shared by the rows and the code that measures them.
namespace list_style {
inline constexpr int ROW_PAD_X = 8;
inline constexpr int ROW_PAD_Y = 7;
inline constexpr int ROW_MARGIN_Y = 4;
inline constexpr int LABEL_MARGIN_LEFT = 6;
inline constexpr int LABEL_MARGIN_RIGHT = 4;
inline constexpr int WRAP_WIDTH = 235;
inline constexpr int EMPTY_MARGIN_Y = 24;
inline constexpr int WHEEL_STEP = 20; // pixels of one scroll step
} // namespace list_style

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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::size_t _index;
    QCheckBox* _check;
    PlanLabel* _label;
    FlatButton* _delete;
};

// The container of the rows. It knows where every row stands, but creates the
// row widgets only for the part of the list that the viewport can show, so that
// neither a render nor a change of width costs more with every plan.
class ListFrame final : public QWidget {
public:
    explicit ListFrame(QWidget* parent);

    // The old rows leave at once; a row whose handler is running lives until it returns.
    void clear();
    void show_empty_label();
    void show_plans(const PlanList& plans);
    // The viewport shows content from top to top + height: rows there must exist.
    void set_view(int top, int height);

    int content_height() const { return _content_height; }
    int row_count() const { return static_cast<int>(_tops.size()); }
    int row_top(std::size_t index) const { return _tops[index]; }
    int row_height(std::size_t index) const { return _heights[index]; }
    PlanRow* row_widget(std::size_t index) const;
    QLabel* empty_label() const { return _empty; }
    // No line of a text is wider than this; set before the first render.
    int wrap_width() const { return _wrap_width; }
    // Texts wrap at 235 pixels, or at the room that a row as wide as the viewport
    // leaves its text if that is less, so that no text is cut off at the delete button.
    void fit_wrap_width(int viewport_width);

    std::function<void(std::size_t, bool)> on_toggle;
    std::function<void(std::size_t)> on_delete;
    std::function<void()> on_resized;
    // A control of a row got the keyboard focus: the row must be in view.
    std::function<void(int top, int bottom)> on_row_focused;

    // The row control that holds the keyboard focus, if one does.
    struct FocusedControl {
        std::size_t index;
        bool delete_button;
    };
    std::optional<FocusedControl> focused_control() const;

    // Tab comes to the rows from before and leaves them to after.
    void set_tab_neighbours(QWidget* before, QWidget* after);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Creates the rows first..last; true when a row turned out taller or
    // shorter than its estimate, which moves every row below it.
    bool materialize(std::size_t first, std::size_t last);
    void place(PlanRow* row) const;
    void restack();
    static void retire(QWidget* widget);
    int estimate_height(const QString& text);
    int row_height_for(int text_height) const;

    const PlanList* _plans = nullptr;
    std::vector<int> _tops;
    std::vector<int> _heights;
    std::map<std::size_t, PlanRow*> _rows;
    QLabel* _empty = nullptr;
    int _content_height = 0;
    int _view_top = 0;
    int _view_height = 0;
    int _wrap_width = list_style::WRAP_WIDTH;
    int _control_height = 0;
    int _line_height = 0;
    bool _materializing = false;
    QWidget* _tab_before = nullptr;
    QWidget* _tab_after = nullptr;
    bool _view_dirty = false;
    // Exact text heights of rows that existed once: texts never change.
    QHash<QString, int> _text_heights;
    QHash<char32_t, qreal> _advances;
};

// The scrollable viewport: shows list_frame from a vertical offset, which the
// wheel handler, the scrollbar and the renders move.
class ListCanvas final : public QWidget {
public:
    ListCanvas(ListFrame* frame, QWidget* parent);

    void scroll_to(int offset);
    void scroll_steps(int steps) { scroll_to(_offset + steps * list_style::WHEEL_STEP); }
    // Scrolls as little as needed for content from top to bottom to be in view.
    void ensure_visible(int top, int bottom);
    int offset() const { return _offset; }
    int max_offset() const;
    // The frame changed its extent: keep the view within it.
    void region_changed();

    std::function<void(int width)> on_resized;
    // Reports the view: offset, the largest offset, and the visible height.
    std::function<void(int offset, int max_offset, int page)> on_view_changed;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void report();

    ListFrame* _frame;
    int _offset = 0;
};

} // namespace tovalo
