#include "panel/plan_row.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>

#include "panel/flat_button.h"
#include "panel/plan_editor.h"
#include "panel/plan_label.h"
#include "panel/theme.h"

namespace tovalo {

namespace {

FlatButton* make_delete_button(QWidget* parent)
{
    return new FlatButton(QStringLiteral("删除"),
                          {QColor(theme::ROW_BACKGROUND), QColor(theme::WARNING_RED),
                           QColor(theme::DELETE_ACTIVE), QColor()},
                          theme::DELETE_PADDING, parent);
}

} // namespace

const PlanRow::ControlSizes& PlanRow::control_sizes()
{
    static const ControlSizes sizes = [] {
        QCheckBox check;
        std::unique_ptr<FlatButton> button(make_delete_button(nullptr));
        return ControlSizes{check.sizeHint(), button->sizeHint()};
    }();
    return sizes;
}

QFont PlanRow::text_font(bool done)
{
    return theme::panel_font(theme::ROW_POINTS, false, done);
}

PlanRow::PlanRow(std::size_t index, const Plan& plan, int wrap_width, QWidget* parent)
    : QWidget(parent), _index(index)
{
    theme::set_colours(this, QColor(theme::ROW_BACKGROUND));
    _check = new QCheckBox(this);
    _check->setChecked(plan.done);
    _check->setFocusPolicy(Qt::TabFocus);
    const QString text = shown_plan_text(plan.text);
    _label =
        new PlanLabel(text, text_font(plan.done),
                      QColor(plan.done ? theme::DONE_TEXT : theme::PLAN_TEXT), wrap_width, this);
    _delete = make_delete_button(this);
    _label->setBuddy(_check);
    _check->setAccessibleName(text);
    _delete->setAccessibleName(QStringLiteral("删除：") + text);
    // Every way the box changes, by click, Space, an assistive tool's Toggle
    // action or its setChecked, arrives here: toggled, not clicked.
    connect(_check, &QCheckBox::toggled, this,
            [this](bool checked) { emit toggle_requested(_index, checked); });
    connect(_delete, &FlatButton::clicked, this, [this] { emit delete_requested(_index); });
    _label->installEventFilter(this);
    _check->installEventFilter(this);
}

void PlanRow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // A check box without a text gets no focus mark from the style: the row
    // draws one around it, in the plan text's colour.
    if (_check->hasFocus()) {
        QPainter painter(this);
        const int out = theme::FOCUS_MARK_GAP + theme::FOCUS_MARK_WIDTH;
        theme::draw_focus_mark(painter, _check->geometry().adjusted(-out, -out, out, out),
                               QColor(theme::PLAN_TEXT));
    }
}

bool PlanRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _check &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update(); // the focus mark around it
    if (watched == _label && event->type() == QEvent::MouseButtonDblClick && !_editor) {
        emit edit_wanted(_index);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PlanRow::keyPressEvent(QKeyEvent* event)
{
    // F2 on the row's check box or button, which pass it on.
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier && !_editor) {
        emit edit_wanted(_index);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlanRow::begin_edit(const QString& text, int most_height)
{
    if (_editor)
        return;
    _most_height = most_height;
    // The plain font: a done plan's struck-out text is no text to type in.
    _editor = new PlanEditor(text, text_font(false), this);
    connect(_editor, &PlanEditor::finished, this, &PlanRow::end_edit);
    connect(_editor, &PlanEditor::lines_changed, this, &PlanRow::place_editor);
    place_editor();
    _label->hide();
    _editor->show();
    _editor->setFocus(Qt::OtherFocusReason);
}

void PlanRow::finish_edit()
{
    end_edit(true);
}

void PlanRow::end_edit(bool keep)
{
    PlanEditor* editor = std::exchange(_editor, nullptr);
    if (!editor)
        return;
    const QString text = editor->plan_text();
    _label->show();
    // The keyboard stays on the row, where it was before the edit.
    if (editor->hasFocus())
        _check->setFocus(Qt::OtherFocusReason);
    editor->hide();
    editor->setParent(nullptr);
    editor->deleteLater();
    emit edit_height_wanted(_index, 0);
    if (keep)
        emit edit_requested(_index, text);
}

int PlanRow::resting_height() const
{
    return std::max({_check->sizeHint().height(), _delete->sizeHint().height(),
                     _label->sizeHint().height()}) +
           2 * theme::ROW_PAD_Y;
}

void PlanRow::place_editor()
{
    // Over the text, with room for the field's frame around its lines: as tall
    // as the text, or as its lines once they are more, up to the most the list
    // can show; beyond that it scrolls within itself, following the caret. The
    // row grows or shrinks around it meanwhile.
    const QRect text = _label->geometry();
    const int frame =
        2 * (_editor->frameWidth() + static_cast<int>(_editor->document()->documentMargin()));
    // The room a line takes in the field is a little more than in the label.
    const int wanted = std::max(text.height() + frame, _editor->lines_height()) + EDITOR_SPARE;
    int row_height = std::max(resting_height(), wanted + 2);
    if (_most_height > 0)
        row_height = std::min(row_height, _most_height);
    const int height = std::min(wanted, row_height - 2);
    _editor->setGeometry(text.x(), (row_height - height) / 2, text.width(), height);
    if (row_height != this->height())
        emit edit_height_wanted(_index, row_height);
}

void PlanRow::resizeEvent(QResizeEvent*)
{
    using namespace theme;
    const QSize check = _check->sizeHint();
    const QSize button = _delete->sizeHint();
    const QSize text = _label->sizeHint();
    const int inner = height() - 2 * ROW_PAD_Y;
    const auto centred = [&](int h) { return ROW_PAD_Y + (inner - h) / 2; };
    // A text taller than the row while it edits stays at the top.
    const int label_y = std::max(ROW_PAD_Y, centred(text.height()));
    // The controls stand beside the text's first line, where the plan starts:
    // centred in a row of one line, at the top of a long one.
    const int first_line_middle = label_y + QFontMetrics(_label->font()).height() / 2;
    const bool one_line = text.height() <= std::max(check.height(), button.height());
    const auto beside_first_line = [&](int h) {
        return one_line ? centred(h) : std::max(0, first_line_middle - h / 2);
    };
    _check->setGeometry(ROW_PAD_X, beside_first_line(check.height()), check.width(),
                        check.height());
    const int button_x = width() - ROW_PAD_X - button.width();
    _delete->setGeometry(button_x, beside_first_line(button.height()), button.width(),
                         button.height());
    const int label_x = ROW_PAD_X + check.width() + LABEL_MARGIN_LEFT;
    const int label_width = std::max(0, button_x - LABEL_MARGIN_RIGHT - label_x);
    _label->setGeometry(label_x, label_y, label_width, text.height());
    if (!_editor)
        return;
    place_editor();
    // A field grown past its text's lines keeps the controls beside its first line.
    if (height() > resting_height()) {
        const int frame_top =
            _editor->frameWidth() + static_cast<int>(_editor->document()->documentMargin());
        const int middle = _editor->y() + frame_top + _editor->fontMetrics().lineSpacing() / 2;
        _check->move(ROW_PAD_X, std::max(0, middle - check.height() / 2));
        _delete->move(button_x, std::max(0, middle - button.height() / 2));
    }
}

} // namespace tovalo
