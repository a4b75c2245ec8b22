/*
 * Undo and redo change the bank first and then call the callback, if one was given, so it sees the
 * bank's new state.
 */
#include "gui/bank_undo.h"

#include <QString>
#include <utility>

// The bank is held by reference and must outlive the step.
BankEditStep::BankEditStep(SongBank& bank, BankEdit edit, std::function<void(const BankEdit&, bool)> changed)
    : bank_(bank), edit_(std::move(edit)), changed_(std::move(changed)) {
  setText(QString::fromStdString(edit_.name));
}

void BankEditStep::undo() {
  UndoEdit(bank_, edit_);
  if (changed_) changed_(edit_, true);
}

void BankEditStep::redo() {
  if (!pushed_) {
    pushed_ = true;
    return;
  }
  RedoEdit(bank_, edit_);
  if (changed_) changed_(edit_, false);
}
