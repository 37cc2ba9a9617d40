#include "panel/list_frame.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QResizeEvent>

#include "panel/flat_button.h"
#include "panel/plan_label.h"
#include "panel/plan_model.h"
#include "panel/plan_row.h"
#include "plans/text_rules.h"

namespace tovalo {

ListFrame::ListFrame(const PlanModel& plans, QWidget* parent) : QWidget(parent), _model(plans)
{
    theme::set_colours(this, QColor(theme::PANEL_BACKGROUND));
    const PlanRow::ControlSizes& sizes = PlanRow::control_sizes();
    _control_height = std::max(sizes.check.height(), sizes.button.height());
    _line_height = QFontMetrics(PlanRow::text_font(false)).height();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QWidget* w = now; w && w != this; w = w->parentWidget()) {
            if (auto* row = qobject_cast<PlanRow*>(w); row && row->parentWidget() == this) {
                emit row_focused(row->y(), row->geometry().bottom());
                return;
            }
        }
    });
}

std::vector<QWidget*> ListFrame::detach()
{
    std::vector<QWidget*> old;
    for (auto& [index, row] : _rows)
        old.push_back(row);
    _rows.clear();
    if (_empty) {
        old.push_back(_empty);
        _empty = nullptr;
    }
    _tops.clear();
    _heights.clear();
    _content_height = 0;
    return old;
}

void ListFrame::retire(const std::vector<QWidget*>& widgets)
{
    for (QWidget* widget : widgets)
        retire(widget);
}

void ListFrame::retire(QWidget* widget)
{
    // Out of the list now; deleted once the event loop is back, so that a check
    // box or button whose signal started this render stays valid until it returns.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void ListFrame::show_empty_label()
{
    // Not read yet is no empty list: its plans come once it can be read.
    _empty = new QLabel(_model.unread()
                            ? QStringLiteral("计划文件暂时无法读取，\n读到后计划会显示在这里。")
                            : QStringLiteral("还没有计划。\n写下一件最近几天要做的事吧。"),
                        this);
    _empty->setTextFormat(Qt::PlainText);
    _empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _empty->setFont(theme::panel_font(theme::ROW_POINTS));
    QPalette palette = _empty->palette();
    palette.setColor(QPalette::WindowText, QColor(theme::DONE_TEXT));
    _empty->setPalette(palette);
    const QSize size = _empty->sizeHint();
    _empty->setGeometry(0, theme::EMPTY_MARGIN_Y, size.width(), size.height());
    _empty->show();
    _content_height = size.height() + 2 * theme::EMPTY_MARGIN_Y;
    resize(width(), _content_height);
}

int ListFrame::row_height_for(int text_height) const
{
    return std::max(_control_height, text_height) + 2 * theme::ROW_PAD_Y;
}

int ListFrame::estimate_height(const QString& text)
{
    // Laying out every text would make each render cost more with every plan.
    // Instead: the sum of cached character widths, per line of the text, gives
    // its number of wrapped lines. The exact height replaces the estimate when
    // the row is created.
    const auto known = _text_heights.constFind(text);
    if (known != _text_heights.constEnd())
        return *known;
    int lines = 0;
    qreal line_width = 0;
    const auto end_line = [&] {
        lines += std::max(1, static_cast<int>(std::ceil(line_width / _wrap_width)));
        line_width = 0;
    };
    for (const char32_t c : text.toUcs4()) {
        if (is_line_break(c)) {
            end_line();
            continue;
        }
        auto it = _advances.constFind(c);
        if (it == _advances.constEnd()) {
            const QFontMetricsF metrics(PlanRow::text_font(false));
            it = _advances.insert(c, metrics.horizontalAdvance(QString::fromUcs4(&c, 1)));
        }
        line_width += *it;
    }
    end_line();
    return lines * _line_height;
}

void ListFrame::show_plans()
{
    const PlanList& plans = _model.plans();
    // Texts never change, so their heights stay good; drop them only when the
    // cache has grown well beyond the list.
    if (_text_heights.size() > 2 * static_cast<qsizetype>(plans.size()) + 1024)
        _text_heights.clear();
    _heights.resize(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i)
        _heights[i] = row_height_for(estimate_height(shown_plan_text(plans[i].text)));
    restack();
    set_view(_view_top, _view_height);
}

void ListFrame::restack()
{
    using namespace theme;
    _tops.resize(_heights.size());
    int y = ROW_MARGIN_Y;
    for (std::size_t i = 0; i < _heights.size(); ++i) {
        _tops[i] = y;
        y += _heights[i] + 2 * ROW_MARGIN_Y;
    }
    _content_height = _heights.empty() ? 0 : y - ROW_MARGIN_Y;
    for (const auto& [index, row] : _rows)
        place(row);
    resize(width(), _content_height);
}

void ListFrame::fit_wrap_width(int viewport_width)
{
    using namespace theme;
    const PlanRow::ControlSizes& sizes = PlanRow::control_sizes();
    const int room = viewport_width - 2 * ROW_PAD_X - sizes.check.width() - LABEL_MARGIN_LEFT -
                     LABEL_MARGIN_RIGHT - sizes.button.width();
    const int width = std::clamp(room, 1, WRAP_WIDTH);
    if (width != _wrap_width)
        _text_heights.clear();
    _wrap_width = width;
}

PlanRow* ListFrame::row_widget(std::size_t index) const
{
    const auto it = _rows.find(index);
    return it == _rows.end() ? nullptr : it->second;
}

void ListFrame::set_view(int top, int view_height)
{
    _view_top = top;
    _view_height = view_height;
    // Until the list is shown again after a change, the rows stand for the list before it.
    if (_tops.empty() || _tops.size() != _model.plans().size())
        return;
    // A row's exact height moves the rows below it, and with them the range to
    // show; the resize that follows reports back here, so repeat until settled.
    if (_materializing) {
        _view_dirty = true;
        return;
    }
    _materializing = true;
    for (int round = 0; round < 16; ++round) {
        _view_dirty = false;
        // One viewport of rows above and below the view, so that a wheel notch
        // or a Tab never reaches a row that does not exist yet.
        const int from = _view_top - _view_height;
        const int to = _view_top + 2 * _view_height;
        const auto first = static_cast<std::size_t>(
            std::upper_bound(_tops.begin(), _tops.end(), from) - _tops.begin());
        const std::size_t start = first > 0 ? first - 1 : 0;
        const auto end = static_cast<std::size_t>(std::upper_bound(_tops.begin(), _tops.end(), to) -
                                                  _tops.begin());
        if (materialize(start, end))
            restack();
        else if (!_view_dirty)
            break;
    }
    _materializing = false;
}

bool ListFrame::materialize(std::size_t first, std::size_t last)
{
    const PlanList& plans = _model.plans();
    const std::size_t count = plans.size();
    last = std::min(last, count);
    // The first and the last row always exist, so that Tab can enter the list
    // from either end; a row that gets the focus is then scrolled into view.
    const auto wanted = [&](std::size_t i) {
        return (i >= first && i < last) || i == 0 || i + 1 == count;
    };
    // Rows far from the view go, unless they hold the keyboard focus.
    const QWidget* focus = QApplication::focusWidget();
    for (auto it = _rows.begin(); it != _rows.end();) {
        const bool holds_focus = focus && it->second->isAncestorOf(focus);
        if (!wanted(it->first) && !holds_focus) {
            retire(it->second);
            it = _rows.erase(it);
        } else {
            ++it;
        }
    }
    bool moved = false;
    bool created = false;
    const auto create = [&](std::size_t i) {
        PlanRow*& row = _rows[i];
        if (row)
            return;
        created = true;
        row = new PlanRow(i, plans[i], _wrap_width, this);
        connect(row, &PlanRow::toggle_requested, this, &ListFrame::toggle_requested);
        connect(row, &PlanRow::delete_requested, this, &ListFrame::delete_requested);
        connect(row, &PlanRow::edit_requested, this, &ListFrame::edit_requested);
        connect(row, &PlanRow::edit_wanted, this, [this, row](std::size_t index) {
            // The whole text, not what the row shows of an enormous one, in a
            // field that takes no more than the viewport.
            if (index < _model.plans().size())
                row->begin_edit(QString::fromStdString(_model.plans()[index].text),
                                _view_height - 2 * theme::ROW_MARGIN_Y);
        });
        connect(row, &PlanRow::edit_height_wanted, this, [this, row](std::size_t index, int h) {
            if (index >= _heights.size())
                return;
            const int height = h > 0 ? h : row_height_for(row->label()->sizeHint().height());
            if (_heights[index] == height)
                return;
            _heights[index] = height;
            restack();
            // The field stands whole in view, and with it the caret.
            if (h > 0)
                emit row_focused(row->y(), row->geometry().bottom());
        });
        const int text_height = row->label()->sizeHint().height();
        _text_heights.insert(row->label()->text(), text_height);
        if (row_height_for(text_height) != _heights[i]) {
            _heights[i] = row_height_for(text_height);
            moved = true;
        }
        place(row);
        row->show();
    };
    if (count > 0) {
        create(0);
        for (std::size_t i = first; i < last; ++i)
            create(i);
        create(count - 1);
    }
    // Rows stand among the frame's children, and so in the accessibility tree,
    // in list order, whatever order they were made in.
    if (created)
        for (const auto& [index, row] : _rows)
            row->raise();
    // Tab goes through the rows in list order too.
    QWidget* previous = _tab_before;
    for (const auto& [index, row] : _rows) {
        if (previous)
            QWidget::setTabOrder(previous, row->check());
        QWidget::setTabOrder(row->check(), row->delete_button());
        previous = row->delete_button();
    }
    if (previous && _tab_after)
        QWidget::setTabOrder(previous, _tab_after);
    return moved;
}

std::optional<ListFrame::FocusedControl> ListFrame::focused_control() const
{
    const QWidget* focus = QApplication::focusWidget();
    for (const auto& [index, row] : _rows) {
        if (focus && row->isAncestorOf(focus))
            return FocusedControl{index, focus == row->delete_button()};
    }
    return std::nullopt;
}

void ListFrame::set_tab_neighbours(QWidget* before, QWidget* after)
{
    _tab_before = before;
    _tab_after = after;
    if (before && after)
        QWidget::setTabOrder(before, after);
}

void ListFrame::finish_edit()
{
    // Found first, ended after: ending it changes the list, which replaces the rows.
    PlanRow* editing = nullptr;
    for (const auto& [index, row] : _rows) {
        if (row->editing())
            editing = row;
    }
    if (editing)
        editing->finish_edit();
}

void ListFrame::place(PlanRow* row) const
{
    const std::size_t i = row->index();
    row->setGeometry(0, _tops[i], width(), _heights[i]);
}

void ListFrame::resizeEvent(QResizeEvent* event)
{
    // Only the rows that exist follow the width: a few, however long the list.
    if (event->size().width() != event->oldSize().width()) {
        for (const auto& [index, row] : _rows)
            row->resize(width(), row->height());
    }
    emit resized();
}

} // namespace tovalo
