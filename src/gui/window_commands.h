#pragma once
// The window's commands in one table: every menu entry, the song buttons, and the
// song window's own keys and buttons. The id of an entry is the object name of
// its action ("DumpAllMid"), which the tests find it by; the menus, the keys of
// both windows and the Help page's lists are made from the table, in its order.
//
// A new command is one entry: where it goes, its caption, tip and keys, what it
// runs, and when it is enabled, checked or captioned otherwise. An entry of the
// Play menu runs on the playback controller; a new submenu is an entry that names
// it (`submenu`) followed by the entries placed in it.
#include <QAction>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <span>
#include <string_view>
#include <vector>

class MainForm;
class PlaybackControl;
class QMenu;
class QMenuBar;
class QWidget;
class SongForm;

// What the commands run on; each window fills in what it has.
struct CommandTargets {
  MainForm* window = nullptr;
  PlaybackControl* playback = nullptr;
  SongForm* song = nullptr;
};

// Where a command's keys work.
enum class CommandScope {
  MainWindow,   // the main window's menus and keys
  BothWindows,  // the same action in the song window too (Undo, Play, Help, Quit ...)
  SongWindow,   // the song window's own (zoom, close)
};

// The places of entries that are no menu.
inline constexpr std::string_view kSongButtons = "SongButtons";  // the main window's three song buttons
inline constexpr std::string_view kZoomButtons = "ZoomButtons";  // the song window's zoom buttons

struct WindowCommand {
  std::string_view id = {};       // the action's object name: "DumpAllMid"; "" for a separator
  std::string_view place = {};    // the object name of the menu it is an entry of, a button row, or ""
  std::string_view caption = {};  // with its mnemonic ("Dump all to &MID"); "-" is a separator
  std::string_view tip = {};      // the status line's tip while the pointer is on it, and the Help page's
  // The keys in portable text, alternatives after "; " ("F4; Ctrl+Q"); the menu
  // shows the first. `standardKey`'s first binding on this platform comes after them.
  std::string_view keys = {};
  QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey;
  CommandScope scope = CommandScope::MainWindow;
  // What it does; none for a separator or an entry that opens a submenu.
  void (*run)(CommandTargets&) = nullptr;
  // When it can be chosen; none: always.
  bool (*enabled)(const CommandTargets&) = nullptr;
  // Its check mark; none: it has no check mark.
  bool (*checked)(const CommandTargets&) = nullptr;
  // A caption (or tip) that follows the state ("&Stop" while playing); none: the caption.
  void (*refresh)(QAction&, const CommandTargets&) = nullptr;
  // The object name of the submenu this entry opens ("MenuOptEx"); its entries follow.
  std::string_view submenu = {};
  // Where a system that moves entries puts it (About into the application menu).
  QAction::MenuRole role = QAction::TextHeuristicRole;
};

// The menu bar's menus, in order.
struct WindowMenu {
  std::string_view name = {};   // the menu's object name: "MenuFile"
  std::string_view title = {};  // "&File"
  bool (*enabled)(const CommandTargets&) = nullptr;
  bool (*shown)() = nullptr;  // none: always there
};

std::span<const WindowCommand> WindowCommands();
std::span<const WindowMenu> WindowMenus();
// The entry of `id`; nullptr when there is none.
const WindowCommand* FindWindowCommand(std::string_view id);
// The keys of an entry, in its order.
QList<QKeySequence> CommandKeys(const WindowCommand& command);

// The actions of the table's entries for one window: for the main window every
// entry of its menus and buttons (with the menus themselves), for the song
// window its own. Each triggered action runs its entry and brings every action
// up to date.
class CommandActions : public QObject {
  Q_OBJECT
 public:
  // The main window's actions, children of `window` and working there, and its menus in `menus`.
  CommandActions(const CommandTargets& targets, QWidget* window, QMenuBar* menus);
  // The song window's own actions, children of `window` and working there.
  CommandActions(const CommandTargets& targets, QWidget* window);

  // The action of `id`; nullptr when this window has none.
  QAction* Action(std::string_view id) const;
  // The menu or submenu of that object name; nullptr when there is none (the Play
  // menu of a build without playback).
  QMenu* Menu(std::string_view name) const;
  // Every action made, in table order.
  const std::vector<QAction*>& Actions() const { return actions_; }
  // The actions whose keys work in the song window too: added to `window`.
  void ShareWith(QWidget* window) const;

  // Captions, check marks and enabling from the state.
  void Update();

 private:
  QAction* Make(const WindowCommand& command, QObject* parent);
  void Refresh(QAction& action, const WindowCommand& command) const;

  CommandTargets targets_;
  std::vector<QAction*> actions_;
  std::vector<const WindowCommand*> commands_;  // actions_'s entries
  std::vector<QMenu*> menus_;
  std::vector<const WindowMenu*> menuDesigns_;  // the top-level ones of menus_, nullptr for submenus
};
