#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include <QPixmap>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace tovalo {

class FlatButton;
class PlanListView;
class PlanModel;
class UndoHistory;

// The panel body that the window reveals when it slides out: header with the
// title and ×, the hint line, the input row, the toolbar with the count, and the
// list. It shows the model's plans, again after every change, and reports what
// the user asks for; it changes no plan itself.
class Panel final : public QWidget {
    Q_OBJECT

public:
    // open_width: the panel's width when the window is fully out, where texts wrap.
    Panel(const PlanModel& plans, const std::optional<QPixmap>& mascot_image, int open_width,
          QWidget* parent);

    // Shows the plans and the count of unfinished ones, marked when the plan
    // file lags behind them: at first, and after every change by itself.
    void show_plans();
    // The count line offers to undo a removal of count plans ("已删除 2 项 ·
    // 撤销"), until the next change or end_undo_offer().
    void offer_undo(std::size_t count);
    void end_undo_offer();

    // The count line again, as the plan file's state changed.
    void show_file_state();
    // A plan's text is being edited in place.
    bool editing() const;
    // The plan being edited in place and the text its field holds now, read
    // without a change to any element (the window system may be gone).
    std::optional<std::pair<std::size_t, QString>> open_edit() const;
    // Ctrl+Z and Ctrl+Shift+Z or Ctrl+Y, whichever element has the keyboard:
    // the newest of the field's typing and the list's changes.
    void undo();
    void redo();

    void focus_entry();
    // Tab from the window itself: the field forward, × backward.
    void focus_end(bool first);
    // An element that handles its own presses, where no drag of the window starts.
    bool handles_own_press(const QObject* element) const;
    // The header (picture, title, ×) or an element in it, where the note's menu opens.
    bool in_header(const QObject* element) const;

signals:
    // The field's text, not blank; the field is empty again when this comes.
    void add_requested(const QString& text);
    void toggle_requested(std::size_t index, bool done);
    void delete_requested(std::size_t index);
    void edit_requested(std::size_t index, const QString& text);
    void clear_requested();
    void undo_requested();
    void redo_requested();
    void close_requested();
    void entry_focus_changed(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_ui(const std::optional<QPixmap>& mascot_image, int open_width);
    void show_count();
    // The count line: text, marked when the file lags behind the list, then tail.
    void set_count_line(const QString& text, const QString& tail);
    // Return or 新增: the field's text goes to the list, and the field is cleared.
    void submit_entry();
    void show_entry_menu(const QPoint& global);
    // A row's edit ends, keeping its text, before any other change replaces the rows.
    void finish_edit();
    QWidget* build_header(const std::optional<QPixmap>& mascot_image);
    QWidget* build_input_row();
    QWidget* build_toolbar();

    const PlanModel& _plans;
    QLineEdit* _entry = nullptr;
    FlatButton* _add_button = nullptr;
    FlatButton* _clear_button = nullptr;
    FlatButton* _close_button = nullptr;
    QWidget* _header = nullptr;
    QLabel* _count_label = nullptr;
    FlatButton* _undo_link = nullptr;
    QString _count_text;
    QString _count_tail;
    PlanListView* _list_view = nullptr;
    UndoHistory* _history = nullptr;
};

} // namespace tovalo
