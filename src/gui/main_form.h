#pragma once
// The tool's one window: the song list, the format choice, the three song buttons,
// the status line and the menus. Every entry and button runs a command flow.
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/window/layout_model.h"
#include "gui/qt_ui.h"
#include "gui/twips.h"

class CommandActions;
class DropTarget;
class HelpForm;
class ImportReportForm;
class PlaybackControl;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSessionManager;
class QUndoStack;
class SongForm;
class SongListDelegate;

class MainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainForm(QWidget* parent = nullptr);
  // The window on a Ui of the caller's making (a subclass that answers the
  // dialogs in the tests); its dialogs belong to this window.
  explicit MainForm(std::unique_ptr<QtUi> ui, QWidget* parent = nullptr);
  ~MainForm() override;

  AppState& State() { return state_; }
  const AppState& State() const { return state_; }
  QtUi& Ui() { return ui_; }
  // The playback the windows share: the Play menu drives it, the play bar shows it.
  PlaybackControl& Playback() { return *playback_; }
  // The actions of the window's commands (window_commands.h), found by their ids.
  CommandActions& Commands() { return *commands_; }
  const LayoutRecord& Layout() const { return layout_; }
  // Pixels per inch of the designed twips (the screen's, or more for a large font).
  const TwipScale& Scale() const { return scale_; }

  // Open DLL on a given file (the command-line argument, a dropped library): the
  // flow as from the menu, with the chooser answered by `path`.
  void OpenLibraryPath(const std::string& path);
  // The same once the window is on screen and placed, so that a box the load shows
  // is centred on it: for the library given on the command line.
  void OpenLibraryWhenShown(const std::string& path);
  // Insert File on a given file into the selected song: ".mid" as a Standard MIDI
  // File, anything else as a BIN sequence.
  void InsertFilePath(const std::string& path);

  // The close check of every way of closing; true = the window may close.
  bool QueryUnload();
  // Session end: ask as on close, and cancel the shutdown on No.
  void CommitData(QSessionManager& manager);

  // The list captions from the bank and the title choice; the selection stays.
  void RefreshSongList();
  // "&Reset Track" follows the selected song's modified flag.
  void ApplyResetTrackRule();
  // "MIDIOUT.DLL[*] – Tarrow MIDI Tool" with the modified mark while work is unsaved;
  // the program's name alone before a library is loaded.
  void UpdateTitle();

  // The song window (made with the window, shown on demand): it follows the
  // selected song. Its transport signals are for the window's playback to connect.
  SongForm* SongWindow() const { return songForm_; }
  // Shows the song window on the selected song and brings it to the front.
  void ShowSongWindow();
  // "Details…" in the status area: the report of the last insert's imports.
  void ShowImportReport();

  // The window's undo stack: one step per edit of the bank.
  QUndoStack* UndoStack() const { return undoStack_; }

  // True while a command runs: the window keeps painting, but takes no input.
  bool Busy() const { return busy_; }
  // The row a dragged file would replace, -1 when none.
  int DropRow() const;

  // ---- what the window's commands run (window_commands.cpp)
  // Runs one command: the window takes no input until it has ended, keeps painting
  // while a batch reports progress, and the title follows what it changed.
  void RunCommand(const std::function<void()>& command);
  // Insert File (from the button or a drop), then the replaced song in the song
  // window and the import's report offered.
  void InsertAndShow(const std::function<void()>& insert);
  // The format chosen for Dump File and Insert File.
  SongFormat ChosenFormat() const;
  // What the last run imported from MIDI files: Details… and the song window's report.
  void ShowLastImports();
  // A song the list points at but has not selected (moved to with Ctrl and an
  // arrow key) is selected, as the list's own Space would select it.
  void SelectPointedSong();
  // The help page, beside the window.
  void ShowHelp();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // An edit was undone or redone: the list, the Reset Track rule, the title and
  // the status line follow the bank.
  void ShowEditStep(const BankEdit& edit, bool undone);
  // The scale, grown when the menu titles need more room than the designed width,
  // and the controls at their designed places.
  void FitMenuBar();
  void StartUp();
  void EnableLibraryControls();
  // The one layout pass of a new size: the minimum size, the title choice (not
  // while a command runs) and the controls' places.
  void LayOut();
  void SetStatusText(const std::string& text);
  void ShowProgress(int done, int total);
  void SyncSelection();
  // The menus' captions, check marks and enabling follow the state.
  void UpdateCommands();
  void OnSongListClick();
  // The song window's "Apply loop": song `id` loops from `startTick` to
  // `endTick`, as one edit.
  void ApplySongLoop(int id, std::int64_t startTick, std::int64_t endTick);
  // The song window's import: the one that made the song it shows, if any.
  void OfferImport();
  // Some slot still holds what the last run's import made (an undo can take it back).
  bool AnyImportStands() const;

  AppState state_;
  std::unique_ptr<QtUi> ownedUi_;
  QtUi& ui_;
  LayoutRecord layout_;
  TwipScale scale_;
  bool captured_ = false;
  bool closeConfirmed_ = false;
  bool busy_ = false;
  std::string statusText_;  // what the status line says when no tip covers it
  std::string startPath_;   // the command-line library, until the window is shown

  QWidget* client_ = nullptr;
  QListWidget* songList_ = nullptr;
  SongListDelegate* songListDelegate_ = nullptr;
  QLabel* formatLabel_ = nullptr;
  std::array<QRadioButton*, 2> formatOption_{};
  std::array<QPushButton*, 3> dumpRplButton_{};
  QLabel* statusLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPointer<HelpForm> helpForm_;
  SongForm* songForm_ = nullptr;
  QLabel* detailsLink_ = nullptr;
  QPointer<ImportReportForm> reportForm_;
  // The controls the resize rules place, in the order of the layout record.
  std::array<QWidget*, kLayoutControlCount> laidOut_{};

  QUndoStack* undoStack_ = nullptr;
  PlaybackControl* playback_ = nullptr;
  CommandActions* commands_ = nullptr;
  DropTarget* dropTarget_ = nullptr;
};
