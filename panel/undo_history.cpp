/*
 * Keeps two stacks of steps. The field's textChanged records typing steps and list_changed records
 * list steps; undo and redo move the newest step between the stacks through take(). take() puts a
 * typing step's text back in the field, or signals the window for a list step. _applying keeps the
 * field's own change during an undo from being recorded again, and _growing decides whether new
 * typing merges into the newest step.
 */
#include "panel/undo_history.h"

#include <algorithm>

#include <QLineEdit>

namespace tovalo {

UndoHistory::UndoHistory(QLineEdit* field, QObject* parent)
    : QObject(parent), _field(field), _text(field->text())
{
    connect(field, &QLineEdit::textChanged, this, &UndoHistory::field_changed);
}

void UndoHistory::field_changed(const QString& text)
{
    // _text follows the field even while applying, so the next recorded step starts from what an
    // undo or redo put back.
    const QString before = std::exchange(_text, text);
    if (_applying)
        return;
    // Typing on, or deleting on, is one step, as a word processor counts it;
    // turning from one to the other begins another.
    const bool inserts = text.size() > before.size();
    // Typing "a" then "b" into an empty field grows one step from "" to "ab"; a deletion next
    // starts a new step. A change that keeps the length counts as deleting.
    if (_growing && !_undo.empty() && _undo.back().kind == Kind::Typing &&
        (_undo.back().after.size() > _undo.back().before.size()) == inserts) {
        _undo.back().after = text;
    } else {
        _undo.push_back({Kind::Typing, before, text});
    }
    _growing = true;
    _redo.clear();
}

void UndoHistory::list_changed()
{
    _undo.push_back({Kind::List});
    _redo.clear();
    _growing = false;
}

void UndoHistory::forget_typing()
{
    const auto typing = [](const Step& s) { return s.kind == Kind::Typing; };
    std::erase_if(_undo, typing);
    std::erase_if(_redo, typing);
    _growing = false;
}

bool UndoHistory::undo()
{
    if (_undo.empty())
        return false;
    take(_undo, _redo, false);
    return true;
}

bool UndoHistory::redo()
{
    if (_redo.empty())
        return false;
    take(_redo, _undo, true);
    return true;
}

void UndoHistory::undo_list_change()
{
    const auto newest = std::find_if(_undo.rbegin(), _undo.rend(),
                                     [](const Step& s) { return s.kind == Kind::List; });
    if (newest == _undo.rend())
        return;
    // std::next(newest).base() is the forward iterator to the same element that the reverse
    // iterator points at.
    _undo.erase(std::next(newest).base());
    _redo.push_back({Kind::List});
    _growing = false;
    emit list_undo_wanted();
}

void UndoHistory::list_history_ended()
{
    const auto list = [](const Step& s) { return s.kind == Kind::List; };
    std::erase_if(_undo, list);
    std::erase_if(_redo, list);
    _growing = false;
}

void UndoHistory::take(std::vector<Step>& from, std::vector<Step>& to, bool forward)
{
    Step step = std::move(from.back());
    from.pop_back();
    _growing = false;
    if (step.kind == Kind::Typing)
        show_in_field(forward ? step.after : step.before);
    to.push_back(std::move(step));
    if (to.back().kind == Kind::List)
        forward ? emit list_redo_wanted() : emit list_undo_wanted();
}

void UndoHistory::show_in_field(const QString& text)
{
    const QString old = _field->text();
    const auto end = std::min(old.size(), text.size());
    qsizetype same = 0;
    while (same < end && old[same] == text[same])
        ++same;
    // From the end too: the caret stands after what the step put back.
    qsizetype tail = 0;
    // The tail is bounded by end - same, so it never overlaps the common head. From "ab" to "abb",
    // same is 2 and tail is 0, so the caret goes to 3.
    while (tail < end - same && old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    _applying = true;
    _field->setText(text);
    _applying = false;
    _field->setCursorPosition(static_cast<int>(text.size() - tail));
}

} // namespace tovalo
