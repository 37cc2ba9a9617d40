#pragma once

#include <vector>

#include <QObject>
#include <QString>

class QLineEdit;

namespace tovalo {

// One history of what the user did, in the order done: typing in the input
// field and changes to the list, undone newest first and redone in turn, each
// step once. The field's steps are kept here (its own undo is never used); a
// list step stands for the newest change the plans' own history holds, which
// the window undoes or redoes when asked. Anything new drops what was undone,
// so that a redo never makes a state that never existed.
class UndoHistory final : public QObject {
    Q_OBJECT

public:
    explicit UndoHistory(QLineEdit* field, QObject* parent = nullptr);

    // The list changed, and its own history holds the change.
    void list_changed();
    // The field's text went into a new plan: its typing is no step of its own now.
    void forget_typing();
    bool can_undo() const { return !_undo.empty(); }
    bool can_redo() const { return !_redo.empty(); }
    // False when there was nothing to undo or redo.
    bool undo();
    bool redo();
    // The newest change to the list, whatever was typed since (the count line's 撤销).
    void undo_list_change();
    // The list's own history ended (another writer's version replaced the
    // list): its steps go, the field's typing stays.
    void list_history_ended();

signals:
    void list_undo_wanted();
    void list_redo_wanted();

private:
    enum class Kind { Typing, List };
    struct Step {
        Kind kind;
        QString before{}; // Typing: the field's text before and after it
        QString after{};
    };
    void field_changed(const QString& text);
    // Puts this text in the field, the cursor where it differs from what was there.
    void show_in_field(const QString& text);
    void take(std::vector<Step>& from, std::vector<Step>& to, bool forward);

    QLineEdit* _field;
    QString _text; // what the field held after the last change
    std::vector<Step> _undo;
    std::vector<Step> _redo;
    bool _growing = false;  // the newest typing step may take more of the same typing
    bool _applying = false; // the field changes because of an undo or redo
};

} // namespace tovalo
