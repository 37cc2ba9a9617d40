#include "panel/panel.h"

#include <limits>

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "panel/flat_button.h"
#include "panel/plan_editor.h"
#include "panel/plan_list_view.h"
#include "panel/plan_model.h"
#include "panel/plan_row.h"
#include "panel/qt_wording.h"
#include "panel/theme.h"
#include "panel/undo_history.h"
#include "plans/plan_list.h"
#include "plans/text_rules.h"

namespace tovalo {

namespace {

QLabel* text_label(const QString& text, const char* colour, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    theme::set_colours(label, QColor(theme::PANEL_BACKGROUND), QColor(colour));
    return label;
}

// A container on the panel's background.
QWidget* container(const char* name, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(name));
    theme::set_colours(widget, QColor(theme::PANEL_BACKGROUND));
    return widget;
}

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

Panel::Panel(const PlanModel& plans, const std::optional<QPixmap>& mascot_image, int open_width,
             QWidget* parent)
    : QWidget(parent), _plans(plans)
{
    setObjectName(QStringLiteral("body"));
    build_ui(mascot_image, open_width);
    connect(&plans, &PlanModel::changed, this, &Panel::show_count);
    // The count too, unless the undo offer holds the line: whether there is one
    // depends on the file having been read.
    connect(&plans, &PlanModel::file_state_changed, this,
            [this] { _undo_link->isVisibleTo(this) ? show_file_state() : show_count(); });
    _history = new UndoHistory(_entry, this);
    connect(&plans, &PlanModel::recorded, _history, &UndoHistory::list_changed);
    connect(&plans, &PlanModel::history_ended, _history, &UndoHistory::list_history_ended);
    connect(_history, &UndoHistory::list_undo_wanted, this, &Panel::undo_requested);
    connect(_history, &UndoHistory::list_redo_wanted, this, &Panel::redo_requested);
}

void Panel::build_ui(const std::optional<QPixmap>& mascot_image, int open_width)
{
    using namespace theme;
    pin_light_look(this);
    set_colours(this, QColor(PANEL_BACKGROUND));
    auto* column = box<QVBoxLayout>(this);
    column->setContentsMargins(BODY_PADDING_X, BODY_PADDING_Y, BODY_PADDING_X, BODY_PADDING_Y);
    _header = build_header(mascot_image);
    column->addWidget(_header);
    column->addSpacing(HINT_MARGIN_TOP);
    column->addWidget(text_label(QStringLiteral("输入时会保持展开，按 Esc 可立即缩回"), MUTED_TEXT,
                                 panel_font(SMALL_POINTS), this),
                      0, Qt::AlignLeft);
    column->addSpacing(SECTION_GAP);
    column->addWidget(build_input_row());
    column->addSpacing(SECTION_GAP);
    column->addWidget(build_toolbar());
    column->addSpacing(TOOLBAR_GAP);

    _list_view = new PlanListView(_plans, this);
    connect(_list_view, &PlanListView::toggle_requested, this,
            [this](std::size_t index, bool done) {
                finish_edit();
                emit toggle_requested(index, done);
            });
    connect(_list_view, &PlanListView::delete_requested, this, [this](std::size_t index) {
        finish_edit();
        emit delete_requested(index);
    });
    connect(_list_view, &PlanListView::edit_requested, this, &Panel::edit_requested);
    column->addWidget(_list_view, 1);
    // Tab: the field, its button, the clear button, the rows in order, then ×.
    QWidget::setTabOrder(_entry, _add_button);
    QWidget::setTabOrder(_add_button, _clear_button);
    _list_view->set_focus_neighbours(_clear_button, _close_button, _entry);
    // Texts wrap for the viewport of the open panel.
    _list_view->fit_to_viewport(open_width - 2 * BODY_PADDING_X);
}

QWidget* Panel::build_header(const std::optional<QPixmap>& mascot_image)
{
    using namespace theme;
    QWidget* header = container("header", this);
    auto* row = box<QHBoxLayout>(header);
    if (mascot_image) {
        auto* picture = new QLabel(header);
        picture->setPixmap(*mascot_image);
        picture->setAccessibleName(QStringLiteral("小龙虾"));
        set_colours(picture, QColor(PANEL_BACKGROUND));
        row->addWidget(picture, 0, Qt::AlignVCenter);
        row->addSpacing(PICTURE_GAP);
    }
    row->addWidget(
        text_label(QStringLiteral("最近计划"), TITLE_TEXT, panel_font(TITLE_POINTS, true), header),
        0, Qt::AlignVCenter);
    row->addStretch(1);
    _close_button = new FlatButton(
        QStringLiteral("×"),
        {QColor(PANEL_BACKGROUND), QColor(CLOSE_TEXT), QColor(CLOSE_ACTIVE), QColor()},
        CLOSE_PADDING, header);
    _close_button->setObjectName(QStringLiteral("close_button"));
    _close_button->setFont(panel_font(CLOSE_POINTS));
    _close_button->setAccessibleName(QStringLiteral("关闭"));
    _close_button->setToolTip(QStringLiteral("关闭"));
    // The tooltip would be the description too, only repeating the name.
    _close_button->setAccessibleDescription(QStringLiteral("退出 Tovalo"));
    connect(_close_button, &FlatButton::clicked, this, &Panel::close_requested);
    row->addWidget(_close_button, 0, Qt::AlignVCenter);
    return header;
}

QWidget* Panel::build_input_row()
{
    using namespace theme;
    QWidget* input_row = container("input_row", this);
    auto* row = box<QHBoxLayout>(input_row);
    _entry = new QLineEdit(input_row);
    _entry->setObjectName(QStringLiteral("entry"));
    _entry->setAccessibleName(QStringLiteral("新计划"));
    _entry->setMaxLength(std::numeric_limits<int>::max()); // a plan has no length limit
    _entry->setFixedHeight(_entry->sizeHint().height() + ENTRY_EXTRA_HEIGHT);
    _entry->installEventFilter(this);
    row->addWidget(_entry, 1);
    row->addSpacing(TOOLBAR_GAP);
    _add_button = new FlatButton(
        QStringLiteral("新增"),
        {QColor(ADD_BACKGROUND), QColor(ADD_TEXT), QColor(ADD_ACTIVE), QColor(ADD_TEXT)},
        ADD_PADDING, input_row);
    _add_button->setObjectName(QStringLiteral("add_button"));
    row->addWidget(_add_button);
    connect(_entry, &QLineEdit::returnPressed, this, &Panel::submit_entry);
    connect(_add_button, &FlatButton::clicked, this, &Panel::submit_entry);
    return input_row;
}

QWidget* Panel::build_toolbar()
{
    using namespace theme;
    QWidget* toolbar = container("toolbar", this);
    auto* row = box<QHBoxLayout>(toolbar);
    _clear_button = new FlatButton(
        QStringLiteral("清除已完成"),
        {QColor(CLEAR_BACKGROUND), QColor(CLEAR_TEXT), QColor(CLEAR_ACTIVE), QColor()},
        CLEAR_PADDING, toolbar);
    _clear_button->setObjectName(QStringLiteral("clear_button"));
    connect(_clear_button, &FlatButton::clicked, this, [this] {
        finish_edit();
        emit clear_requested();
    });
    row->addWidget(_clear_button, 0, Qt::AlignVCenter);
    row->addStretch(1);
    _count_label = text_label(QString(), MUTED_TEXT, panel_font(SMALL_POINTS), toolbar);
    _count_label->setObjectName(QStringLiteral("count_label"));
    row->addWidget(_count_label, 0, Qt::AlignVCenter);
    // Shown only while it is offered, right after the count line's "·".
    QFont link_font = panel_font(SMALL_POINTS);
    link_font.setUnderline(true);
    _undo_link = new FlatButton(
        QString::fromUtf16(QtWording::UNDO),
        {QColor(PANEL_BACKGROUND), QColor(CLEAR_TEXT), QColor(CLEAR_ACTIVE), QColor(CLEAR_TEXT)},
        LINK_PADDING, toolbar);
    _undo_link->setObjectName(QStringLiteral("undo_link"));
    _undo_link->setFont(link_font);
    _undo_link->setAccessibleName(QString::fromUtf16(QtWording::UNDO) + QStringLiteral("删除"));
    _undo_link->setAccessibleDescription(QStringLiteral("把刚删除的计划放回原处"));
    _undo_link->hide();
    connect(_undo_link, &FlatButton::clicked, this, [this] {
        finish_edit();
        _history->undo_list_change();
    });
    row->addWidget(_undo_link, 0, Qt::AlignVCenter);
    return toolbar;
}

void Panel::show_entry_menu(const QPoint& global)
{
    // Qt's menu, whose 撤销 and 重做 walk the one history, not the field's own.
    QMenu* menu = _entry->createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        // Known by their texts, as Qt gives them no names.
        const bool undo = action->text().startsWith(QLineEdit::tr("&Undo"));
        if (!undo && !action->text().startsWith(QLineEdit::tr("&Redo")))
            continue;
        action->setObjectName(QLatin1String(undo ? "edit-undo" : "edit-redo"));
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        action->setEnabled(undo ? _history->can_undo() : _history->can_redo());
        connect(action, &QAction::triggered, this, undo ? &Panel::undo : &Panel::redo);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

bool Panel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _entry && event->type() == QEvent::ContextMenu) {
        show_entry_menu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    // The field's focus changes decide whether the panel stays out.
    if (watched == _entry && event->type() == QEvent::FocusIn)
        emit entry_focus_changed(true);
    else if (watched == _entry && event->type() == QEvent::FocusOut)
        emit entry_focus_changed(false);
    return QWidget::eventFilter(watched, event);
}

void Panel::submit_entry()
{
    const QString text = _entry->text();
    // Blank input adds nothing, and the field keeps it.
    if (is_blank(text.toStdString()))
        return;
    finish_edit();
    // The typing became the plan: the next Ctrl+Z undoes the add instead of
    // bringing the text back.
    _entry->setText(QString());
    _history->forget_typing();
    emit add_requested(text);
}

void Panel::undo()
{
    finish_edit();
    _history->undo();
}

void Panel::redo()
{
    finish_edit();
    _history->redo();
}

void Panel::finish_edit()
{
    _list_view->finish_edit();
}

void Panel::offer_undo(std::size_t count)
{
    set_count_line(QStringLiteral("已删除 %1 项").arg(count), QStringLiteral(" ·"));
    _undo_link->show();
}

void Panel::end_undo_offer()
{
    show_count();
}

void Panel::show_plans()
{
    show_count();
    _list_view->show_plans();
}

void Panel::show_count()
{
    _undo_link->hide();
    // No "0 项待做" for a file not read yet: the red line says why the list is empty.
    if (_plans.unread() && _plans.plans().empty()) {
        set_count_line(QString(), QString());
        return;
    }
    set_count_line(QString::number(plan_ops::count_unfinished(_plans.plans())) +
                       QStringLiteral(" 项待做"),
                   QString());
}

void Panel::set_count_line(const QString& text, const QString& tail)
{
    _count_text = text;
    _count_tail = tail;
    show_file_state();
}

void Panel::show_file_state()
{
    // Quiet, but there while it holds: the file cannot be read yet, lags
    // behind the list, a save is slow, or changes found their plan changed
    // elsewhere.
    QString state;
    const auto mark = [this, &state](const char* colour, const QString& words) {
        const bool first = state.isEmpty() && _count_text.isEmpty();
        state += QStringLiteral("<span style=\"color:%1\">%2%3</span>")
                     .arg(QLatin1String(colour), first ? QString() : QStringLiteral(" · "),
                          words.toHtmlEscaped());
    };
    // Until the file is read, its plans are missing from the list: never an
    // empty list that passes for the file's.
    if (_plans.unread())
        mark(theme::WARNING_RED, QStringLiteral("计划暂时无法读取"));
    else if (_plans.saving_slowly())
        mark(theme::MUTED_TEXT, QStringLiteral("正在保存…"));
    else if (_plans.unsaved())
        mark(theme::WARNING_RED, QStringLiteral("未保存"));
    if (_plans.merged())
        mark(theme::MUTED_TEXT, QStringLiteral("已合并别处的改动"));
    if (_plans.dropped() > 0)
        mark(theme::WARNING_RED, QStringLiteral("别处已改动，%1 项未应用").arg(_plans.dropped()));
    if (state.isEmpty()) {
        _count_label->setTextFormat(Qt::PlainText);
        _count_label->setText(_count_text + _count_tail);
    } else {
        _count_label->setTextFormat(Qt::RichText);
        _count_label->setText(_count_text.toHtmlEscaped() + state + _count_tail.toHtmlEscaped());
    }
}

bool Panel::editing() const
{
    // An edit's field belongs to its row only while it runs.
    return findChild<PlanEditor*>() != nullptr;
}

std::optional<std::pair<std::size_t, QString>> Panel::open_edit() const
{
    const auto* editor = findChild<PlanEditor*>();
    const auto* row = editor ? qobject_cast<const PlanRow*>(editor->parentWidget()) : nullptr;
    if (!row)
        return std::nullopt;
    return std::pair{row->index(), editor->plan_text()};
}

void Panel::focus_entry()
{
    _entry->setFocus(Qt::OtherFocusReason);
}

void Panel::focus_end(bool first)
{
    (first ? static_cast<QWidget*>(_entry) : _close_button)->setFocus(Qt::TabFocusReason);
}

bool Panel::handles_own_press(const QObject* element) const
{
    return _list_view->is_scrollbar(element);
}

bool Panel::in_header(const QObject* element) const
{
    for (const QObject* o = element; o; o = o->parent()) {
        if (o == _header)
            return true;
    }
    return false;
}

} // namespace tovalo
