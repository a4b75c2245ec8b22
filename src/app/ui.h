#pragma once
// What the command flows need from a front end: choosers, message boxes, the
// status line, the beep and a few window updates. The window implements it with
// real dialogs, the command-line tool from its arguments, the tests from a script.
#include <string>

#include "bank/bank_edit.h"
#include "common/messages.h"
#include "import/loop_choice.h"

class Ui {
 public:
  virtual ~Ui() = default;

  // "" when the user cancels.
  virtual std::string ChooseOpenPath(const std::string& filter) = 0;
  virtual std::string ChooseSavePath(const std::string& filter, bool directoryMode, const std::string& title,
                                     const std::string& initialName) = 0;

  // A modal box with the program title as its caption; returns the button chosen.
  virtual Answer ShowMessage(const Message& message) = 0;

  // A command begins its work (after the checks that make it do nothing at all):
  // the window clears its status line, so no text of an earlier command stays.
  virtual void CommandStarted() {}

  // Sets the status line and paints it at once.
  virtual void SetStatus(const std::string& text) = 0;
  // A line that tells more of what the command does than its status (which
  // SoundFont it chose, what a song got), for a front end that shows such lines
  // when asked (tarrow-midi -v); the window has no use for them.
  virtual void Detail(const std::string& text) { (void)text; }
  virtual void Beep() = 0;

  // The song list captions and the Reset Track rule must follow the bank.
  virtual void SongListChanged() = 0;
  // A library was loaded: enable the controls that need one.
  virtual void LibraryLoaded() = 0;
  // The bank has changed by one edit, already made: the window keeps it as an
  // undo step; the command-line tool has no use for it.
  virtual void BankEdited(BankEdit edit) { (void)edit; }
  // Insert File is about to read the MIDI file `path`: where it is to loop, with
  // `choice` holding the options' choice at first. False: the user gave up and
  // nothing is imported. The window asks when its option says so; every other
  // front end takes the choice as it is.
  virtual bool ChooseImportLoop(const std::string& path, LoopChoice& choice) {
    (void)path;
    (void)choice;
    return true;
  }
  // Batch progress: `done` of `total` songs handled.
  virtual void Progress(int done, int total) {
    (void)done;
    (void)total;
  }
  // True when the user asked to stop the batch running now (the window's
  // progress dialog); the batch then ends after the file it is writing.
  virtual bool CancelRequested() { return false; }
};
