#pragma once
// The tool's one window: the song list, the format choice, the three song buttons,
// the status line and the menus. Every entry and button runs a command flow.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/layout_model.h"
#include "gui/qt_ui.h"
#include "gui/twips.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QMimeData;
class QSessionManager;
class QUndoStack;
class HelpForm;
class ImportReportForm;
class SongForm;
class SongListDelegate;
class Transport;

class MainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainForm(QWidget* parent = nullptr);
  // The window on a Ui of the caller's making (a subclass that answers the
  // dialogs in the tests); its dialogs belong to this window.
  explicit MainForm(std::unique_ptr<QtUi> ui, QWidget* parent = nullptr);
  ~MainForm() override;

  AppState& State() { return state_; }
  QtUi& Ui() { return ui_; }
#ifdef TARROW_HAVE_PLAYBACK
  // The playback the windows share: the Play menu drives it, the play bar shows it.
  Transport& PlayTransport() { return *transport_; }
#endif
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

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One menu entry: its caption ("-" for a separator) and the tip the status line
  // shows while the pointer is on it (the help page lists the same tips).
  struct EntryDesign {
    const char* caption;
    const char* tip;
  };
  template <std::size_t N>
  void AddEntries(QMenu* menu, const char* prefix, std::initializer_list<EntryDesign> entries,
                  std::array<QAction*, N>& actions, void (MainForm::*handler)(int));
  QMenu* AddSubmenu(QMenu* parent, const char* name, const EntryDesign& entry, QAction*& action);

  void BuildControls();
  void BuildMenus();
  void BuildEditMenu();
  // An edit was undone or redone: the list, the Reset Track rule, the title and
  // the status line follow the bank.
  void ShowEditStep(const BankEdit& edit, bool undone);
  void BuildPlayMenu();
  // The scale, grown when the menu titles need more room than the designed width,
  // and the controls at their designed places.
  void FitMenuBar();
  void StartUp();
  void EnableLibraryControls();
  void LayOutControls();
  void ApplyTitleChoice();
  void SetStatusText(const std::string& text);
  void ShowProgress(int done, int total);
  void SyncSelection();
  bool AsMid() const;
  // The Play menu's captions, check mark and enabling, and the play bar.
  void UpdatePlayControls();
  void UpdatePlayBar();
  // Space (and Shift+Space) are the list's own while the user types a song's name,
  // and a button's own while it has the focus; the Play menu's otherwise.
  bool KeepsSpace(QObject* watched, QEvent* event);
  // Runs one command: the window takes no input until it has ended, keeps painting
  // while a batch reports progress, and the title follows what it changed.
  void RunCommand(const std::function<void()>& command);

  // What a drag carries.
  enum class DragKind { None, Library, Song, Several, Folder };
  DragKind Classify(const QMimeData* mime, std::string* path) const;
  int RowAt(const QPoint& windowPos) const;
  void SetDropRow(int row);

  void OnMenuFileEntry(int index);
  void OnMenuDmpRplEntry(int index);
  void OnMenuExtrasEntry(int index);
  void OnMenuOptionEntry(int index);
  void OnMenuOptExEntry(int index);
  void OnMenuOptImEntry(int index);
  void OnMenuStdOptEntry(int index);
  void OnMenuPlayEntry(int index);
  void OnMenuViewEntry(int index);
  void OnMenuHelpEntry(int index);
  void OnDumpRplButton(int index);
  void OnSongListClick();
  // Insert File (from the button or a drop), then the replaced song in the song
  // window and the import's report offered.
  void InsertAndShow(const std::function<void()>& insert);
  // The song window's "Apply loop": song `id` loops from `startTick` to
  // `endTick`, as one edit.
  void ApplySongLoop(int id, std::int64_t startTick, std::int64_t endTick);
  // The song window's import: the one that made the song it shows, if any.
  void OfferImport();
  // Some slot still holds what the last run's import made (an undo can take it back).
  bool AnyImportStands() const;
#ifdef TARROW_HAVE_PLAYBACK
  // The song window's transport signals to the window's transport, and back.
  void ConnectSongWindow();
  // The song window's Stop and playhead from what the transport plays.
  void SyncSongWindowPlay();
  // The transport hears the loop the song window sets while that window is open.
  void SyncPendingLoop();
#endif

  AppState state_;
  std::unique_ptr<QtUi> ownedUi_;
  QtUi& ui_;
  LayoutRecord layout_;
  TwipScale scale_;
  bool captured_ = false;
  bool closeConfirmed_ = false;
  bool busy_ = false;
  std::string statusText_;         // what the status line says when no tip covers it
  std::string startPath_;          // the command-line library, until the window is shown
  std::vector<QAction*> actions_;  // every entry of the menus, for the busy filter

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

  QMenu* menuFile_ = nullptr;
  QMenu* menuDmpRpl_ = nullptr;
  QMenu* menuExtras_ = nullptr;
  QMenu* menuOption_ = nullptr;
  QMenu* menuOptEx_ = nullptr;
  QMenu* menuOptIm_ = nullptr;
  QMenu* menuStdOpt_ = nullptr;
  QMenu* menuPlay_ = nullptr;
  QMenu* menuView_ = nullptr;
  QMenu* menuHelp_ = nullptr;
  QMenu* menuEdit_ = nullptr;
  QUndoStack* undoStack_ = nullptr;
  std::array<QAction*, 2> menuEditEntry_{};
  std::array<QAction*, 4> menuFileEntry_{};
  std::array<QAction*, 10> menuDmpRplEntry_{};
  std::array<QAction*, 4> menuExtrasEntry_{};
  std::array<QAction*, 4> menuOptionEntry_{};
  std::array<QAction*, 2> menuOptExEntry_{};
  std::array<QAction*, 3> menuOptImEntry_{};
  std::array<QAction*, 4> menuStdOptEntry_{};
  std::array<QAction*, 8> menuPlayEntry_{};
  std::array<QAction*, 1> menuViewEntry_{};
  std::array<QAction*, 2> menuHelpEntry_{};
  QLabel* playPlace_ = nullptr;    // the play bar: where the play stands
  QLabel* playLengths_ = nullptr;  // and the song's intro and loop
  QElapsedTimer typeAhead_;        // since the last character typed into the list
#ifdef TARROW_HAVE_PLAYBACK
  std::unique_ptr<Transport> transport_;
#endif
};
