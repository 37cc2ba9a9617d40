// The panel: every element of the window, built once.
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <limits>

#include "edge_window/tovalo.h"
#include "panel/plan_list_view.h"
#include "panel/widgets.h"

namespace tovalo {

namespace {

const QColor PANEL_BACKGROUND("#f8fafd");

QLabel* text_label(const QString& text, const QColor& colour, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    set_colours(label, PANEL_BACKGROUND, colour);
    return label;
}

// Calls a function for one kind of event of one object, without stopping it.
class EventHook final : public QObject {
public:
    EventHook(QObject* target, std::function<void(QEvent*)> handler)
        : QObject(target), _handler(std::move(handler))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        _handler(event);
        return false;
    }

private:
    std::function<void(QEvent*)> _handler;
};

// A box layout that never sets a minimum size on its widget: where the window
// is smaller than the panel needs, the panel is cut off instead of the window
// being widened.
template <typename Box> Box* box(QWidget* parent)
{
    auto* layout = new Box(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    return layout;
}

} // namespace

void Tovalo::build_tab()
{
    tab = new QWidget(this);
    tab->setCursor(Qt::PointingHandCursor);
    const QColor tab_bg = peek_image ? QColor(TRANSPARENT_COLOR) : QColor("#8ab4f8");
    set_colours(tab, tab_bg);
    if (peek_image) {
        auto* peek_label = new QLabel(tab);
        peek_label->setPixmap(*peek_image);
        peek_label->setAlignment(Qt::AlignCenter);
        peek_label->setCursor(Qt::PointingHandCursor);
        set_colours(peek_label, QColor(TRANSPARENT_COLOR));
        box<QVBoxLayout>(tab)->addWidget(peek_label);
        _peek_region = key_colour::opaque_region(*peek_image, QColor(TRANSPARENT_COLOR));
    }
}

void Tovalo::build_ui()
{
    body = new QWidget(this);
    set_colours(body, PANEL_BACKGROUND);
    auto* column = box<QVBoxLayout>(body);
    column->setContentsMargins(14, 12, 14, 12);

    auto* header = new QWidget(body);
    set_colours(header, PANEL_BACKGROUND);
    auto* header_row = box<QHBoxLayout>(header);
    if (mascot_image) {
        auto* picture = new QLabel(header);
        picture->setPixmap(*mascot_image);
        set_colours(picture, PANEL_BACKGROUND);
        header_row->addWidget(picture, 0, Qt::AlignVCenter);
        header_row->addSpacing(8);
    }
    header_row->addWidget(
        text_label(QStringLiteral("最近计划"), QColor("#202124"), panel_font(15, true), header), 0,
        Qt::AlignVCenter);
    header_row->addStretch(1);
    auto* close_button = new FlatButton(
        QStringLiteral("×"), {PANEL_BACKGROUND, QColor("#5f6368"), QColor("#e8eaed"), QColor()},
        QMargins(6, 0, 6, 0), header);
    close_button->setFont(panel_font(13));
    close_button->setAccessibleName(QStringLiteral("关闭"));
    close_button->setToolTip(QStringLiteral("关闭"));
    _close_button = close_button;
    connect(close_button, &FlatButton::clicked, this, [this] {
        // Ends the program: nothing is pending that must still run or be saved.
        hide();
        QCoreApplication::quit();
    });
    header_row->addWidget(close_button, 0, Qt::AlignVCenter);
    column->addWidget(header);

    column->addSpacing(2);
    column->addWidget(text_label(QStringLiteral("输入时会保持展开，按 Esc 可立即缩回"),
                                 QColor("#6b7280"), panel_font(9), body),
                      0, Qt::AlignLeft);
    column->addSpacing(10);

    auto* input_row = new QWidget(body);
    set_colours(input_row, PANEL_BACKGROUND);
    auto* input_layout = box<QHBoxLayout>(input_row);
    entry = new QLineEdit(input_row);
    entry->setAccessibleName(QStringLiteral("新计划"));
    entry->setMaxLength(std::numeric_limits<int>::max()); // a plan has no length limit
    entry->setFixedHeight(entry->sizeHint().height() + 8);
    input_layout->addWidget(entry, 1);
    input_layout->addSpacing(8);
    auto* add_button =
        new FlatButton(QStringLiteral("新增"),
                       {QColor("#1a73e8"), QColor("white"), QColor("#1558b0"), QColor("white")},
                       QMargins(12, 4, 12, 4), input_row);
    input_layout->addWidget(add_button);
    connect(entry, &QLineEdit::returnPressed, this, [this] { add_plan(); });
    connect(add_button, &FlatButton::clicked, this, [this] { add_plan(); });
    new EventHook(entry, [this](QEvent* event) {
        if (event->type() == QEvent::FocusIn)
            _auto_hide->entry_focus_in();
        else if (event->type() == QEvent::FocusOut)
            _auto_hide->entry_focus_out();
    });
    column->addWidget(input_row);
    column->addSpacing(10);

    auto* toolbar = new QWidget(body);
    set_colours(toolbar, PANEL_BACKGROUND);
    auto* toolbar_layout = box<QHBoxLayout>(toolbar);
    auto* clear_button =
        new FlatButton(QStringLiteral("清除已完成"),
                       {QColor("#e8f0fe"), QColor("#174ea6"), QColor("#d2e3fc"), QColor()},
                       QMargins(10, 4, 10, 4), toolbar);
    connect(clear_button, &FlatButton::clicked, this, [this] { clear_completed(); });
    toolbar_layout->addWidget(clear_button, 0, Qt::AlignVCenter);
    toolbar_layout->addStretch(1);
    count_label = text_label(QString(), QColor("#6b7280"), panel_font(9), toolbar);
    toolbar_layout->addWidget(count_label, 0, Qt::AlignVCenter);
    column->addWidget(toolbar);
    column->addSpacing(8);

    list_container = new QWidget(body);
    set_colours(list_container, PANEL_BACKGROUND);
    auto* list_layout = box<QHBoxLayout>(list_container);
    list_frame = new ListFrame(nullptr);
    list_canvas = new ListCanvas(list_frame, list_container);
    list_scrollbar = new QScrollBar(Qt::Vertical, list_container);
    list_scrollbar->setFocusPolicy(Qt::NoFocus);
    list_scrollbar->setSingleStep(list_style::WHEEL_STEP);
    list_scrollbar->setRange(0, 0);
    connect(list_scrollbar, &QScrollBar::valueChanged, this,
            [this](int value) { list_canvas->scroll_to(value); });
    list_canvas->on_view_changed = [this](int offset, int max_offset, int page) {
        const QSignalBlocker quiet(list_scrollbar);
        list_scrollbar->setRange(0, max_offset);
        list_scrollbar->setPageStep(std::max(1, page));
        list_scrollbar->setValue(offset);
    };
    list_layout->addWidget(list_canvas, 1);
    list_layout->addWidget(list_scrollbar);
    list_frame->on_toggle = [this](std::size_t index, bool var) { toggle_plan(index, var); };
    list_frame->on_delete = [this](std::size_t index) { delete_plan(index); };
    list_frame->on_resized = [this] { update_scroll_region(); };
    list_canvas->on_resized = [this](int width) { resize_list_frame(width); };
    list_frame->on_row_focused = [this](int top, int bottom) {
        list_canvas->ensure_visible(top, bottom);
    };
    // Tab: the field, its button, the clear button, the rows in order, then ×.
    QWidget::setTabOrder(entry, add_button);
    QWidget::setTabOrder(add_button, clear_button);
    list_frame->set_tab_neighbours(clear_button, close_button);
    column->addWidget(list_container, 1);

    // The width of the viewport in the open panel: body less its padding and the scrollbar.
    list_frame->fit_wrap_width(EXPANDED_WIDTH - COLLAPSED_WIDTH - 2 * 14 -
                               list_scrollbar->sizeHint().width());
}

} // namespace tovalo
