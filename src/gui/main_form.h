#pragma once
// The tool's one window: the song list, the format choice, the three song buttons,
// the status line and the menus. Every entry and button runs a command flow.
#include <QMainWindow>
#include <array>
#include <memory>
#include <string>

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

class MainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainForm(QWidget* parent = nullptr);
  // The window on a Ui of the caller's making (a subclass that answers the
  // dialogs in the tests); its dialogs belong to this window.
  explicit MainForm(std::unique_ptr<QtUi> ui, QWidget* parent = nullptr);

  AppState& State() { return state_; }
  QtUi& Ui() { return ui_; }
  const LayoutRecord& Layout() const { return layout_; }
  // Pixels per inch of the designed twips (the screen's, or more for a large font).
  const TwipScale& Scale() const { return scale_; }

  // Open DLL on a given file (the command-line argument, a dropped library): the
  // flow as from the menu, with the chooser answered by `path`.
  void OpenLibraryPath(const std::string& path);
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

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void StartUp();
  void EnableLibraryControls();
  void LayOutControls();
  void SetStatusText(const std::string& text);
  void ShowProgress(int done, int total);
  void SyncSelection();
  bool AsMid() const;
  std::string DroppedPath(const QMimeData* mime) const;

  void OnMenuFileEntry(int index);
  void OnMenuDmpRplEntry(int index);
  void OnMenuExtrasEntry(int index);
  void OnMenuOptExEntry(int index);
  void OnMenuOptImEntry(int index);
  void OnMenuStdOptEntry(int index);
  void OnDumpRplButton(int index);
  void OnSongListClick();

  AppState state_;
  std::unique_ptr<QtUi> ownedUi_;
  QtUi& ui_;
  LayoutRecord layout_;
  TwipScale scale_;
  bool captured_ = false;
  bool closeConfirmed_ = false;

  QWidget* client_ = nullptr;
  QListWidget* songList_ = nullptr;
  QLabel* formatLabel_ = nullptr;
  std::array<QRadioButton*, 2> formatOption_{};
  std::array<QPushButton*, 3> dumpRplButton_{};
  QLabel* statusLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;

  QMenu* menuFile_ = nullptr;
  QMenu* menuDmpRpl_ = nullptr;
  QMenu* menuExtras_ = nullptr;
  QMenu* menuOption_ = nullptr;
  QMenu* menuOptEx_ = nullptr;
  QMenu* menuOptIm_ = nullptr;
  QMenu* menuStdOpt_ = nullptr;
  std::array<QAction*, 4> menuFileEntry_{};
  std::array<QAction*, 7> menuDmpRplEntry_{};
  std::array<QAction*, 4> menuExtrasEntry_{};
  std::array<QAction*, 2> menuOptionEntry_{};
  std::array<QAction*, 2> menuOptExEntry_{};
  std::array<QAction*, 3> menuOptImEntry_{};
  std::array<QAction*, 4> menuStdOptEntry_{};
};
