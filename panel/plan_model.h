#pragma once

#include <cstddef>
#include <memory>

#include <QObject>
#include <QString>

#include "plans/plan_book.h"

namespace tovalo {

// The program's plans as the panel shows them: its PlanBook, with a signal
// after every change. The panel and its list read it and show it again on
// changed(); the window turns what the user asks for into its operations.
class PlanModel final : public QObject {
    Q_OBJECT

public:
    explicit PlanModel(std::unique_ptr<PlanStore> store, QObject* parent = nullptr);

    const PlanList& plans() const { return _book.plans(); }
    bool unsaved() const { return _book.unsaved(); }

    // Reads the plan file; once, before the first change.
    void load();
    void add(const QString& text);
    // A request for a plan that is not there (a row left over from the list
    // before) still shows the list again, so that its box shows what the list holds.
    void set_done(std::size_t index, bool done);
    void remove(std::size_t index);
    void clear_completed();
    // A text that is blank or the same changes nothing, and the list shows
    // the plan as it was.
    void edit(std::size_t index, const QString& text);
    // The last change since the start, or the last one undone; nothing when
    // there is none.
    void undo();
    void redo();

signals:
    void changed();
    // After changed(): a plan came into the list at index: added as the last
    // of the list, or back where it was by an undo or a redo.
    void added(std::size_t index);
    // After changed(): 删除 or 清除已完成 took count plans away.
    void removed(std::size_t count);
    // After changed(): the change went into the history that undo() walks back.
    void recorded();

private:
    // Undoes or redoes the last change; a plan that comes back is reported.
    void step(bool undo);

    PlanBook _book;
};

} // namespace tovalo
