#pragma once

#include <cstddef>
#include <optional>

#include <QPixmap>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace tovalo {

class FlatButton;
class PlanListView;
class PlanModel;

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

    void focus_entry();
    // Tab from the window itself: the field forward, × backward.
    void focus_end(bool first);
    // An element that handles its own presses, where no drag of the window starts.
    bool handles_own_press(const QObject* element) const;

signals:
    // The field's text, not blank; the field is empty again when this comes.
    void add_requested(const QString& text);
    void toggle_requested(std::size_t index, bool done);
    void delete_requested(std::size_t index);
    void clear_requested();
    void close_requested();
    void entry_focus_changed(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_ui(const std::optional<QPixmap>& mascot_image, int open_width);
    void show_count();
    // Return or 新增: the field's text goes to the list, and the field is cleared.
    void submit_entry();
    QWidget* build_header(const std::optional<QPixmap>& mascot_image);
    QWidget* build_input_row();
    QWidget* build_toolbar();

    const PlanModel& _plans;
    QLineEdit* _entry = nullptr;
    FlatButton* _add_button = nullptr;
    FlatButton* _clear_button = nullptr;
    FlatButton* _close_button = nullptr;
    QLabel* _count_label = nullptr;
    PlanListView* _list_view = nullptr;
};

} // namespace tovalo
