#pragma once
// The window's side of the command interface: file choosers on QFileDialog (the
// desktop's own dialogs where the platform has them), message boxes on
// QMessageBox, the status line, the beep and the window updates.
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/ui.h"
#include "gui/chooser_rules.h"

class QWidget;

class QtUi : public Ui {
 public:
  explicit QtUi(QWidget* owner = nullptr);

  // The window the dialogs and boxes belong to.
  void SetOwner(QWidget* owner) { owner_ = owner; }

  // The next open chooser returns `path` at once, without a dialog (a library given
  // on the command line or dropped onto the window). Cleared by ClearPendingOpen.
  void AnswerNextOpen(const std::string& path) { pendingOpen_ = path; }
  void ClearPendingOpen() { pendingOpen_.reset(); }

  // The kind of file whose folder a folder chooser starts in and keeps: the batch
  // folder of MIDI files is the MIDI folder. Set by the window before a batch.
  void SetFolderKind(FileKind kind) { folderKind_ = kind; }

  // The window's hooks.
  std::function<void(const std::string&)> onStatus;
  std::function<void()> onCommandStarted;
  std::function<void()> onSongListChanged;
  std::function<void()> onLibraryLoaded;
  std::function<void(int, int)> onProgress;
  // A batch asks whether the user stopped it (the render's progress dialog).
  std::function<bool()> onCancelRequested;
  std::function<void(BankEdit)> onBankEdited;
  // "Ask for the Loop on Insert": Insert File asks where a MIDI file loops.
  bool askImportLoop = false;

  std::string ChooseOpenPath(const std::string& filter) override;
  std::string ChooseSavePath(const std::string& filter, bool directoryMode, const std::string& title,
                             const std::string& initialName) override;
  Answer ShowMessage(const Message& message) override;
  void CommandStarted() override;
  void SetStatus(const std::string& text) override;
  void Beep() override;
  void SongListChanged() override;
  void LibraryLoaded() override;
  void Progress(int done, int total) override;
  bool CancelRequested() override { return onCancelRequested && onCancelRequested(); }
  void BankEdited(BankEdit edit) override;
  bool ChooseImportLoop(const std::string& path, LoopChoice& choice) override;

 protected:
  // The modal steps: the choosers and the message box. A test subclass answers
  // them from a script; everything else still reaches the window.
  virtual std::string RunOpenDialog(const std::string& filter);
  virtual std::string RunSaveDialog(const std::string& filter, bool directoryMode, const std::string& title,
                                    const std::string& initialName);
  virtual Answer ShowBox(const Message& message);
  // The loop dialog (LoopChoiceForm), with the loops the file's repeats suggest.
  virtual bool RunLoopDialog(const std::string& path, LoopChoice& choice);

 private:
  // The box itself. `yesByDefault` only for questions that lose nothing on Yes;
  // every other Yes/No question has No as its default, and Escape answers No.
  Answer RunBox(const Message& message, bool yesByDefault);

  QWidget* owner_;
  std::optional<std::string> pendingOpen_;
  FileKind folderKind_ = FileKind::Mid;
};
