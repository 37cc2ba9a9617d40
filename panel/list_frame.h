#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include <QHash>
#include <QWidget>

#include "panel/theme.h"
#include "plans/plan.h"

class QLabel;

namespace tovalo {

class PlanModel;
class PlanRow;

// The container of the rows. It knows where every row stands, but creates the
// row widgets only for the part of the list that the viewport can show, so that
// neither a render nor a change of width costs more with every plan.
class ListFrame final : public QWidget {
    Q_OBJECT

public:
    // plans: the list whose rows it shows, read again at every show_plans().
    explicit ListFrame(const PlanModel& plans, QWidget* parent = nullptr);

    // Takes the rows and the empty label out of the list, still shown, for
    // retire() once the keyboard focus has gone from them straight to a new row.
    std::vector<QWidget*> detach();
    // The old rows leave at once; a row whose handler is running lives until it returns.
    static void retire(const std::vector<QWidget*>& widgets);
    void show_empty_label();
    void show_plans();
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

    // The row control that holds the keyboard focus, if one does.
    struct FocusedControl {
        std::size_t index;
        bool delete_button;
    };
    std::optional<FocusedControl> focused_control() const;

    // Tab comes to the rows from before and leaves them to after.
    void set_tab_neighbours(QWidget* before, QWidget* after);
    // Ends a row's edit, if one runs, the plan taking what its field holds:
    // before any other change, which replaces the rows.
    void finish_edit();

signals:
    void toggle_requested(std::size_t index, bool done);
    void delete_requested(std::size_t index);
    void edit_requested(std::size_t index, const QString& text);
    void resized();
    // A control of a row got the keyboard focus: the row must be in view.
    void row_focused(int top, int bottom);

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

    const PlanModel& _model;
    std::vector<int> _tops;
    std::vector<int> _heights;
    std::map<std::size_t, PlanRow*> _rows;
    QLabel* _empty = nullptr;
    int _content_height = 0;
    int _view_top = 0;
    int _view_height = 0;
    int _wrap_width = theme::WRAP_WIDTH;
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

} // namespace tovalo
