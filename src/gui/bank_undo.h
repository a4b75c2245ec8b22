#pragma once
// One edit of the bank as a step of the window's undo stack. The command flows
// make the edit and hand it over; the step only takes it back and makes it again.
#include <QUndoCommand>
#include <functional>

#include "bank/bank_edit.h"
#include "bank/song_bank.h"

class BankEditStep : public QUndoCommand {
 public:
  // `changed` runs after every undo and redo, with the edit and whether it was
  // taken back, so that the window shows the bank as it now is.
  BankEditStep(SongBank& bank, BankEdit edit, std::function<void(const BankEdit&, bool undone)> changed);

  void undo() override;
  // The first redo, when the step is pushed, does nothing: the command has already
  // made the edit.
  void redo() override;

  const BankEdit& Edit() const { return edit_; }

 private:
  SongBank& bank_;
  BankEdit edit_;
  std::function<void(const BankEdit&, bool)> changed_;
  bool pushed_ = false;
};
