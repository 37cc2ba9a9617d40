#pragma once

#include <cstddef>

#include <QWidget>

class QScrollBar;

namespace tovalo {

class ListCanvas;
class ListFrame;
class PlanModel;

// The list area (list_container): the viewport list_canvas with the rows'
// container list_frame inside, and list_scrollbar beside it. Shows the model's
// plans, again after each change, and reports what the user does to a row.
class PlanListView final : public QWidget {
    Q_OBJECT

public:
    PlanListView(const PlanModel& plans, QWidget* parent);

    // Rebuilds the rows and shows the top of the list. A row control that held
    // the keyboard focus hands it to the same control of the row now at its place.
    void show_plans();
    // Tab comes to the rows from before and leaves them to after; when a change
    // empties the list, the focus that was on a row goes to when_emptied.
    void set_focus_neighbours(QWidget* before, QWidget* after, QWidget* when_emptied);
    // The width of the viewport in the open panel, which fixes where texts wrap.
    void fit_to_viewport(int viewport_width);
    // The scrollbar handles its own presses: dragging its thumb scrolls.
    bool is_scrollbar(const QObject* object) const;
    // Ends a row's edit, if one runs, the plan taking what its field holds.
    void finish_edit();

signals:
    void toggle_requested(std::size_t index, bool done);
    void delete_requested(std::size_t index);
    void edit_requested(std::size_t index, const QString& text);

private:
    void refocus_row(std::size_t index, bool delete_button, std::size_t count);
    // Scrolls as little as needed for the row to be seen whole.
    void show_row(std::size_t index);

    const PlanModel& _model;
    ListFrame* _list_frame;
    ListCanvas* _list_canvas;
    QScrollBar* _list_scrollbar;
    QWidget* _when_emptied = nullptr;
};

} // namespace tovalo
