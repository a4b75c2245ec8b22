/*
 * Keeps the menus and commands of both windows in two constant tables and turns them into Qt menus
 * and actions. The first CommandActions constructor builds the main window's menus, entries and
 * button actions, the second only the actions of the song window, and ShareWith lends the commands
 * of both windows to another window. A triggered action runs its table entry on the stored
 * CommandTargets, then Update rereads the enabling, check marks and captions from the program's
 * state, so the state and not the action decides what is shown. The actions keep pointers into the
 * tables, and parallel lists pair each action or menu with its entry.
 */
#include "gui/window_commands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>
#include <QWidget>

#include "app/commands.h"
#include "app/window/loop_set_model.h"
#include "app/mod_pack_commands.h"
#include "gui/help_form.h"
#include "gui/loop_set_form.h"
#include "gui/main_form.h"
#include "gui/piano_roll.h"
#include "gui/playback_control.h"
#include "gui/render_command.h"
#include "gui/song_form.h"
#include "gui/stdz_ctrl_form.h"

namespace {

// The length is passed along because a string_view need not end in a null character; the bytes are
// read as UTF-8, which captions such as "Render Song…" need.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Has the signature of the tables' `enabled` callbacks, so menus and commands name it directly,
// and other conditions build on it.
bool Loaded(const CommandTargets& t) { return IsLoaded(t.window->State().bank); }

// A command flow of the app run as one command of the window.
using Flow = void (*)(AppState&, Ui&);
// Flow is a plain function pointer, so a lambda handed over here can capture nothing; values such
// as a SongFormat are written into its body instead.
void RunFlow(CommandTargets& t, Flow flow) {
  MainForm& window = *t.window;
  // The lambda holds the window and the flow, not `t`, so it does not depend on the targets object
  // it was called with.
  window.RunCommand([&window, flow] { flow(window.State(), window.Ui()); });
}
// A batch folder is kept as the folder of its kind of file.
void RunBatch(CommandTargets& t, FileKind kind, Flow flow) {
  // Set before the flow starts, because the flow works with this same Ui and has to find the
  // folder kind already in place.
  t.window->Ui().SetFolderKind(kind);
  RunFlow(t, flow);
}

// A check mark that is one option of the conversions (a field of one module's part of them).
template <auto Field>
void FlipOption(CommandTargets& t) {
  // Field is a pointer to a member given as a template argument, so each option gets its own plain
  // function that fits `run` without a capture. The option is changed in place, not through
  // RunCommand; the check mark follows when Update runs after the command.
  bool& field = t.window->State().options.*Field;
  field = !field;
}
// The reading half of FlipOption. It serves as `checked` for the option's own entry and also as
// `enabled` for an entry that depends on the option: StandardizeOptions opens only while
// standardizeMidis is true.
template <auto Field>
bool OptionOn(const CommandTargets& t) {
  return t.window->State().options.*Field;
}

// Play and the loop seam on a song the list points at but has not selected
// (moved to with Ctrl and an arrow key) select it first, as the list's own Space would.
void PlayOnPointedSong(CommandTargets& t, void (PlaybackControl::*play)()) {
  // Only a stopped playback moves the selection. While a song plays, the PlayStop entry reads
  // "Stop", and pressing it must not select another song first.
  if (!t.playback->Playing()) t.window->SelectPointedSong();
  (t.playback->*play)();
}

// Choosing a SoundFont runs as a command of the window like the flows do, but needs the playback
// and the kind, which a Flow could not carry; hence its own lambda with captures.
void ChooseSoundFont(CommandTargets& t, PlaybackControl::Kind kind) {
  PlaybackControl& playback = *t.playback;
  t.window->RunCommand([&playback, kind] { playback.ChooseSoundFont(kind); });
}
// The `refresh` of both SoundFont entries: the captions in the table are seen at most until the
// first Update, after which the playback supplies the text and the path as tooltip.
void ShowSoundFont(QAction& action, const CommandTargets& t, PlaybackControl::Kind kind) {
  action.setText(t.playback->SoundFontCaption(kind));
  action.setToolTip(t.playback->SoundFontPath(kind));
}

// "&Undo Replace FM 04": the step the entry takes back or makes again.
QString StepCaption(const char* verb, const QString& step) { return step.isEmpty() ? verb : verb + (" " + step); }

// The order here is the order in the menu bar, and `name` is what the commands' `place` refers to.
// Submenus are not listed: they come from commands with a `submenu`. `enabled` greys a whole menu,
// which is why the entries of MenuDmpRpl carry no condition of their own, while `shown` is asked
// once, when the menus are built.
const WindowMenu kMenus[] = {
    {.name = "MenuFile", .title = "&File"},
    {.name = "MenuEdit", .title = "&Edit"},
    {.name = "MenuDmpRpl", .title = "Dump/Replace &all", .enabled = Loaded},
    {.name = "MenuExtras", .title = "E&xtras"},
    {.name = "MenuOption", .title = "&Options"},
    {.name = "MenuPlay", .title = "&Play", .shown = PlaybackControl::Available},
    {.name = "MenuView", .title = "&View"},
    // The Help menu stays the last one: new menus go before it.
    {.name = "MenuHelp", .title = "&Help"},
};

// Entries appear in their menu in table order. An entry that opens a submenu has to stand before
// the entries placed in it, since a place whose menu does not exist yet is skipped:
// StandardizeOptions creates MenuStdOpt, and only then can XgDrums go there. An `id` must be
// unique, because the searches return the first match. Separators have the caption "-" and no id.
const WindowCommand kCommands[] = {
    // ---- File
    {.id = "OpenDll",
     .place = "MenuFile",
     .caption = "&Open DLL",
     .tip = "Open a music library (MIDIOUT.DLL) and list its songs",
     .keys = "Ctrl+O",
     .run = [](CommandTargets& t) { RunFlow(t, OpenDll); }},
    {.id = "SaveDll",
     .place = "MenuFile",
     .caption = "&Save DLL",
     .tip = "Write the library with its replaced songs to a file",
     .keys = "Ctrl+S",
     .run = [](CommandTargets& t) { RunFlow(t, SaveDll); },
     .enabled = Loaded},
    {.place = "MenuFile", .caption = "-"},
    // F4 as designed, and Ctrl+Q as on every desktop; the menu shows the first.
    {.id = "Quit",
     .place = "MenuFile",
     .caption = "&Quit",
     .tip = "Close the program; asks first while changes are unsaved",
     .keys = "F4; Ctrl+Q",
     .scope = CommandScope::BothWindows,
     .run = [](CommandTargets& t) { t.window->close(); }},

    // ---- Edit: Undo and Redo name the step they take back or make again.
    {.id = "Undo",
     .place = "MenuEdit",
     .caption = "&Undo",
     .tip = "Take back the last change of the library",
     .standardKey = QKeySequence::Undo,
     .scope = CommandScope::BothWindows,
     .run = [](CommandTargets& t) { t.window->UndoStack()->undo(); },
     .enabled = [](const CommandTargets& t) { return t.window->UndoStack()->canUndo(); },
     .refresh = [](QAction& a,
                   const CommandTargets& t) { a.setText(StepCaption("&Undo", t.window->UndoStack()->undoText())); }},
    {.id = "Redo",
     .place = "MenuEdit",
     .caption = "&Redo",
     .tip = "Make the change taken back again",
     .keys = "Ctrl+Shift+Z; Ctrl+Y",
     .scope = CommandScope::BothWindows,
     .run = [](CommandTargets& t) { t.window->UndoStack()->redo(); },
     .enabled = [](const CommandTargets& t) { return t.window->UndoStack()->canRedo(); },
     .refresh = [](QAction& a,
                   const CommandTargets& t) { a.setText(StepCaption("&Redo", t.window->UndoStack()->redoText())); }},

    // ---- Dump/Replace all
    {.id = "DumpAllBin",
     .place = "MenuDmpRpl",
     .caption = "Dump all to &BIN",
     .tip = "Write every song as a BIN sequence into a folder",
     .run =
         [](CommandTargets& t) {
           // The file kind given to RunBatch and the format inside the lambda are two separate
           // values that must agree: the first picks the folder, the second the files written
           // there.
           RunBatch(t, FileKind::Bin, [](AppState& s, Ui& u) { DumpAllSongs(s, u, SongFormat::Bin); });
         }},
    {.id = "DumpAllMid",
     .place = "MenuDmpRpl",
     .caption = "Dump all to &MID",
     .tip = "Write every song as a Standard MIDI File into a folder",
     .run =
         [](CommandTargets& t) {
           RunBatch(t, FileKind::Mid, [](AppState& s, Ui& u) { DumpAllSongs(s, u, SongFormat::Midi); });
         }},
    {.id = "ReplaceAllBin",
     .place = "MenuDmpRpl",
     .caption = "&Replace all with BIN",
     .tip = "Replace every song from the BIN files of a folder, named as Dump all names them",
     .run =
         [](CommandTargets& t) {
           RunBatch(t, FileKind::Bin, [](AppState& s, Ui& u) { ReplaceAllSongs(s, u, SongFormat::Bin); });
         }},
    {.id = "ReplaceAllMid",
     .place = "MenuDmpRpl",
     .caption = "R&eplace all with MID",
     .tip = "Replace every song from the MIDI files of a folder, named as Dump all names them",
     .run =
         [](CommandTargets& t) {
           RunBatch(t, FileKind::Mid, [](AppState& s, Ui& u) { ReplaceAllSongs(s, u, SongFormat::Midi); });
           // Only the MIDI batch ends with this step; replacing from BIN files has no counterpart
           // to it.
           t.window->ShowLastImports();
         }},
    {.place = "MenuDmpRpl", .caption = "-"},
    {.id = "DumpSysEx",
     .place = "MenuDmpRpl",
     .caption = "Dump &Sys-Ex Init-Data",
     .tip = "Write the library's SysEx init block to a .syx file",
     .run = [](CommandTargets& t) { RunFlow(t, DumpInitData); }},
    {.id = "InsertSysEx",
     .place = "MenuDmpRpl",
     .caption = "Insert Sys-E&x Init-Data",
     .tip = "Replace the library's SysEx init block from a .syx file of up to 21 bytes",
     .run = [](CommandTargets& t) { RunFlow(t, InsertInitData); }},
    {.place = "MenuDmpRpl", .caption = "-"},
    {.id = "ExportChanges",
     .place = "MenuDmpRpl",
     .caption = "Export &changes\u2026",
     .tip = "Write the songs and SysEx data that differ from the original library into a mod pack folder",
     .run = [](CommandTargets& t) { RunFlow(t, ExportChanges); }},
    {.id = "ApplyChanges",
     .place = "MenuDmpRpl",
     .caption = "&Apply changes\u2026",
     .tip = "Replace songs from a mod pack made for this library",
     .run = [](CommandTargets& t) { RunFlow(t, [](AppState& s, Ui& u) { ApplyChanges(s, u); }); }},

    // ---- Extras: with or without a library
    {.id = "ConvertBinToMid",
     .place = "MenuExtras",
     .caption = "Convert &BIN -> MID",
     .tip = "Convert a BIN sequence file into a Standard MIDI File",
     .run = [](CommandTargets& t) { RunFlow(t, [](AppState& s, Ui& u) { ConvertBinFile(s, u); }); }},
    {.id = "ConvertMidToBin",
     .place = "MenuExtras",
     .caption = "Convert &MID -> BIN",
     .tip = "Convert a Standard MIDI File into a BIN sequence file, with the import options",
     .run = [](CommandTargets& t) { RunFlow(t, [](AppState& s, Ui& u) { ConvertMidFile(s, u); }); }},
    {.id = "DecompressBin",
     .place = "MenuExtras",
     .caption = "&Decompress BIN",
     .tip = "Unpack a packed song file into a BIN sequence",
     .run = [](CommandTargets& t) { RunFlow(t, [](AppState& s, Ui& u) { UnpackFile(s, u); }); }},
    {.id = "CompressBin",
     .place = "MenuExtras",
     .caption = "&Compress BIN",
     .tip = "Pack a BIN sequence as the library stores its songs",
     .run = [](CommandTargets& t) { RunFlow(t, [](AppState& s, Ui& u) { PackFile(s, u); }); }},

    // ---- Options: every check mark shows its option, which starts at its default
    {.id = "ExportOptions",
     .place = "MenuOption",
     .caption = "&Export -> MID",
     .tip = "How songs are written as MIDI files",
     .submenu = "MenuOptEx"},
    {.id = "LoopCtrl111",
     .place = "MenuOptEx",
     .caption = "Loop &Ctrl 111",
     .tip = "Mark the loop points of exported songs with controller 111",
     .run = FlipOption<&ConversionOptions::loopCtrl111>,
     .checked = OptionOn<&ConversionOptions::loopCtrl111>},
    // The caption follows the count whether the dialog was confirmed or cancelled.
    {.id = "ExportLoops",
     .place = "MenuOptEx",
     .caption = "&Loops: 0 ...",
     .tip = "How many times the loop of an exported song is written out",
     .run =
         [](CommandTargets& t) {
           // exec() returns only when the dialog is closed, so the form can live on the stack, and
           // the Update that follows the command already sees the options as the dialog left them.
           LoopSetForm form(t.window->State().options, t.window->Ui(), t.window);
           form.exec();
         },
     .refresh =
         [](QAction& a, const CommandTargets& t) {
           // The count in the table's caption is only a start value; the first Update replaces it
           // with one made from the options.
           a.setText(QString::fromStdString(LoopMenuCaption(t.window->State().options)));
         }},
    {.id = "ImportOptions",
     .place = "MenuOption",
     .caption = "&Import -> BIN",
     .tip = "How MIDI files are read into songs",
     .submenu = "MenuOptIm"},
    {.id = "FixLoopPoints",
     .place = "MenuOptIm",
     .caption = "Fix &Loop Points",
     .tip = "Order the events at the loop points and end the notes that still sound at the loop end",
     .run = FlipOption<&ConversionOptions::fixLoopPoints>,
     .checked = OptionOn<&ConversionOptions::fixLoopPoints>},
    {.id = "StandardizeMidis",
     .place = "MenuOptIm",
     .caption = "&Standardize MIDIs",
     .tip = "Rewrite the controllers, the drum channel's bank select and the lead-in of imported songs",
     .run = FlipOption<&ConversionOptions::standardizeMidis>,
     .checked = OptionOn<&ConversionOptions::standardizeMidis>},
    {.id = "StandardizeOptions",
     .place = "MenuOptIm",
     .caption = "Standardize &Options",
     .tip = "What standardizing changes (only while Standardize MIDIs is on)",
     .enabled = OptionOn<&ConversionOptions::standardizeMidis>,
     .submenu = "MenuStdOpt"},
    {.id = "XgDrums",
     .place = "MenuStdOpt",
     .caption = "XG &Drums",
     .tip = "Bank select 127 on channel 10, for the drum kits of XG players",
     .run = FlipOption<&ConversionOptions::xgDrums>,
     .checked = OptionOn<&ConversionOptions::xgDrums>},
    {.id = "NoUncommonCtrls",
     .place = "MenuStdOpt",
     .caption = "&No Uncommon Ctrls",
     .tip = "Remove the controllers that Controller Options leaves unchecked",
     .run = FlipOption<&ConversionOptions::noUncommonCtrls>,
     .checked = OptionOn<&ConversionOptions::noUncommonCtrls>},
    {.id = "ControllerOptions",
     .place = "MenuStdOpt",
     .caption = "&Controller Options ...",
     .tip = "Choose the controllers that are kept and given start values",
     .run =
         [](CommandTargets& t) {
           // The form gets the window's own options object, not a copy made here, so what it
           // writes there is what later conversions read.
           StdzCtrlForm form(t.window->State().options, t.window);
           form.exec();
         }},
    {.id = "NoBankSelectCh10",
     .place = "MenuStdOpt",
     .caption = "No &Bank Select on Ch 10",
     .tip = "Remove bank select on channel 10 and insert none there",
     .run = FlipOption<&ConversionOptions::noBankSelectCh10>,
     .checked = OptionOn<&ConversionOptions::noBankSelectCh10>},
    // Off unless chosen: Insert File then asks where the MIDI file loops.
    {.id = "AskImportLoop",
     .place = "MenuOptIm",
     .caption = "Ask for the Loop on &Insert",
     .tip = "Insert File asks where the MIDI file loops: by its marks, not at all, the whole song, or between two "
            "bars, with the loops its repeats suggest",
     .run = [](CommandTargets& t) { t.window->Ui().askImportLoop = !t.window->Ui().askImportLoop; },
     .checked = [](const CommandTargets& t) { return t.window->Ui().askImportLoop; }},
    // After the import options: how songs are packed before they are stored
    // (unchecked: store-only).
    {.place = "MenuOption", .caption = "-"},
    {.id = "PackSmallest",
     .place = "MenuOption",
     .caption = "Pack songs smallest",
     .tip = "Pack stored songs as small as possible, each one checked by unpacking it",
     .run =
         [](CommandTargets& t) {
           // A two-way switch over a method: Smallest becomes Store, and everything else becomes
           // Smallest. It matches the check mark, which is set for Smallest alone, so a click
           // always inverts what the mark shows.
           PackMethod& method = t.window->State().options.packMethod;
           method = method == PackMethod::Smallest ? PackMethod::Store : PackMethod::Smallest;
         },
     .checked = [](const CommandTargets& t) { return t.window->State().options.packMethod == PackMethod::Smallest; }},

    // ---- Play
    {.id = "PlayStop",
     .place = "MenuPlay",
     .caption = "&Play",
     .tip = "Play the selected song: the intro once, then the loop again and again until Stop",
     .keys = "Space",
     .scope = CommandScope::BothWindows,
     .run = [](CommandTargets& t) { PlayOnPointedSong(t, &PlaybackControl::PlayStop); },
     .enabled = Loaded,
     .refresh = [](QAction& a, const CommandTargets& t) { a.setText(t.playback->Playing() ? "&Stop" : "&Play"); }},
    {.id = "PlaySeam",
     .place = "MenuPlay",
     .caption = "Play the loop s&eam",
     .tip = "Play the selected song from a few seconds before its loop end, to hear the jump back to the loop start",
     .keys = "Shift+Space",
     .scope = CommandScope::BothWindows,
     .run = [](CommandTargets& t) { PlayOnPointedSong(t, &PlaybackControl::PlaySeam); },
     .enabled = Loaded},
    {.place = "MenuPlay", .caption = "-"},
    {.id = "HearOriginal",
     .place = "MenuPlay",
     .caption = "&A/B: Hear the Original",
     .tip = "Switch between the replaced song and the library's original of the same slot, at the same place",
     .keys = "Ctrl+B",
     .scope = CommandScope::BothWindows,
     .run = [](CommandTargets& t) { t.playback->ToggleOriginal(); },
     .enabled = [](const CommandTargets& t) { return Loaded(t) && t.playback->CanCompare(); },
     .checked = [](const CommandTargets& t) { return t.playback->HearsOriginal(); }},
    {.place = "MenuPlay", .caption = "-"},
    {.id = "FmSoundFont",
     .place = "MenuPlay",
     .caption = "&FM SoundFont ...",
     .tip = "Choose the SoundFont the FM songs are heard through",
     .run = [](CommandTargets& t) { ChooseSoundFont(t, PlaybackControl::Kind::FM); },
     .refresh = [](QAction& a, const CommandTargets& t) { ShowSoundFont(a, t, PlaybackControl::Kind::FM); }},
    {.id = "GmSoundFont",
     .place = "MenuPlay",
     .caption = "&GM SoundFont ...",
     .tip = "Choose the SoundFont the GM songs are heard through",
     .run = [](CommandTargets& t) { ChooseSoundFont(t, PlaybackControl::Kind::GM); },
     .refresh = [](QAction& a, const CommandTargets& t) { ShowSoundFont(a, t, PlaybackControl::Kind::GM); }},
    {.id = "DefaultSoundFonts",
     .place = "MenuPlay",
     .caption = "&Default SoundFonts",
     .tip = {},  // names the default packages: set by the playback
     .run = [](CommandTargets& t) { t.playback->UseDefaultSoundFonts(); },
     .refresh = [](QAction& a, const CommandTargets& t) { a.setStatusTip(t.playback->DefaultSoundFontsTip()); }},
    {.place = "MenuPlay", .caption = "-"},
    // The outputs are the system's: the playback lists them each time a submenu opens.
    {.id = "MidiOutput",
     .place = "MenuPlay",
     .caption = "&MIDI Output",
     .tip = "Hear the songs through the built-in synth or through one of the system's MIDI output devices",
     .submenu = "MenuMidiOutput"},
    {.id = "AudioOutput",
     .place = "MenuPlay",
     .caption = "A&udio Output",
     .tip = "The sound driver the built-in synth plays through",
     .submenu = "MenuAudioOutput"},
    {.place = "MenuPlay", .caption = "-"},
    {.id = "RenderSong",
     .place = "MenuPlay",
     .caption = "&Render Song…",
     .tip = "Write the selected song to an audio file as the game plays it: intro, loop passes, fade (or loop tags)",
     .run = [](CommandTargets& t) { RunRender(*t.window, false); },
     .enabled = [](const CommandTargets& t) { return Loaded(t) && t.window->State().selectedSong >= 0; }},
    {.id = "RenderAllSongs",
     .place = "MenuPlay",
     .caption = "Render &All Songs…",
     .tip = "Write every song to an audio file in a folder, on all cores",
     .run = [](CommandTargets& t) { RunRender(*t.window, true); },
     .enabled = Loaded},

    // ---- View
    {.id = "SongWindow",
     .place = "MenuView",
     .caption = "&Song Window",
     .tip = "Show the selected song: piano roll, loop, event list and facts (or double-click the song)",
     .run = [](CommandTargets& t) { t.window->ShowSongWindow(); },
     .enabled = Loaded},

    // ---- Help
    {.id = "Help",
     .place = "MenuHelp",
     .caption = "Tarrow MIDI Tool &Help",
     .tip = "What the commands do, the loop markers and the options",
     .standardKey = QKeySequence::HelpContents,
     .scope = CommandScope::BothWindows,
     .run = [](CommandTargets& t) { t.window->ShowHelp(); }},
    {.id = "About",
     .place = "MenuHelp",
     .caption = "&About",
     .tip = "The program's version and licence",
     .run = [](CommandTargets& t) { ShowAboutBox(t.window); },
     .role = QAction::AboutRole},

    // ---- The song buttons, on the song selected, in the format chosen; their
    // enabling is the window's (the Reset Track rule).
    {.id = "DumpFile",
     .place = kSongButtons,
     .caption = "&Dump File",
     .tip = "Write the selected song to a file in the chosen format",
     .run =
         [](CommandTargets& t) {
           // The lambda captures the window and reads ChosenFormat when the command runs, so the
           // format is not fixed when the action is made.
           MainForm& w = *t.window;
           w.RunCommand([&w] { DumpSong(w.State(), w.Ui(), w.ChosenFormat()); });
         }},
    {.id = "InsertFile",
     .place = kSongButtons,
     .caption = "&Insert File",
     .tip = "Replace the selected song with a file in the chosen format (or drop a file onto the song)",
     .run =
         [](CommandTargets& t) {
           // Goes through InsertAndShow where DumpFile uses RunCommand; a change to how commands
           // are run has to consider both ways.
           MainForm& w = *t.window;
           w.InsertAndShow([&w] { InsertSong(w.State(), w.Ui(), w.ChosenFormat()); });
         }},
    {.id = "ResetTrack",
     .place = kSongButtons,
     .caption = "&Reset Track",
     .tip = "Give the selected song back the data it had when the library was last opened or saved",
     .run = [](CommandTargets& t) { RunFlow(t, ResetTrack); }},

    // ---- The song window's own
    {.id = "ZoomOut",
     .place = kZoomButtons,
     .caption = "\u2212",
     .tip = "Zoom out (Ctrl+-, Ctrl+wheel)",
     .keys = "Ctrl+-",
     .standardKey = QKeySequence::ZoomOut,
     .scope = CommandScope::SongWindow,
     .run = [](CommandTargets& t) { t.song->Roll()->ZoomOut(); }},
    {.id = "ZoomIn",
     .place = kZoomButtons,
     .caption = "+",
     .tip = "Zoom in (Ctrl+=, Ctrl+wheel)",
     .keys = "Ctrl+=; Ctrl++",
     .standardKey = QKeySequence::ZoomIn,
     .scope = CommandScope::SongWindow,
     .run = [](CommandTargets& t) { t.song->Roll()->ZoomIn(); }},
    {.id = "Fit",
     .place = kZoomButtons,
     .caption = "Fit",
     .tip = "Fit the whole song into the window (Ctrl+0)",
     .keys = "Ctrl+0",
     .scope = CommandScope::SongWindow,
     .run = [](CommandTargets& t) { t.song->Roll()->FitToWindow(); }},
    {.id = "CloseSongWindow",
     .caption = "Close",
     .tip = "Close the song window",
     .keys = "Esc; Ctrl+W",
     .scope = CommandScope::SongWindow,
     .run = [](CommandTargets& t) { t.song->close(); }},
};

// True for the main window's own commands and for the shared ones. The entries left out use
// `t.song` without a null check, so they may only be made for targets that have a song window.
bool InMainWindow(const WindowCommand& c) { return c.scope != CommandScope::SongWindow; }

}  // namespace

// The span covers a constant array that lives as long as the program, so callers may keep pointers
// to its entries, as CommandActions does.
std::span<const WindowCommand> WindowCommands() { return kCommands; }
std::span<const WindowMenu> WindowMenus() { return kMenus; }

// Gives null for an unknown id and for an empty one. Without the empty check, a search for ""
// would return the first separator, as separators have no id.
const WindowCommand* FindWindowCommand(std::string_view id) {
  for (const WindowCommand& c : kCommands)
    if (!id.empty() && c.id == id) return &c;
  return nullptr;
}

// The table's own keys come first and the platform's standard key last, and this order counts: a
// menu shows the first sequence. Quit has "F4; Ctrl+Q", so the list is F4, Ctrl+Q and the menu
// shows F4.
QList<QKeySequence> CommandKeys(const WindowCommand& command) {
  QList<QKeySequence> keys;
  const auto add = [&keys](const QKeySequence& key) {
    // Each sequence once: a sequence given twice to one action would be ambiguous and do nothing.
    if (!key.isEmpty() && !keys.contains(key)) keys.push_back(key);
  };
  // The separator is the semicolon together with the space; keys written without the space would
  // stay one piece. SkipEmptyParts makes an empty `keys` yield no sequence, and PortableText reads
  // the names the same way in every language.
  for (const QString& key : Text(command.keys).split("; ", Qt::SkipEmptyParts))
    add(QKeySequence(key, QKeySequence::PortableText));
  // UnknownKey stands for a command without a standard key. Where the platform has no binding for
  // a given one, the sequence is empty and `add` drops it.
  if (command.standardKey != QKeySequence::UnknownKey) add(QKeySequence(command.standardKey));
  return keys;
}

// Works in two passes, menu bar first, then commands, because the commands look their menus up by
// name. The window becomes the parent of this object and of the actions from Make. The targets
// must be usable already, as the Update at the end calls the table's callbacks on them.
CommandActions::CommandActions(const CommandTargets& targets, QWidget* window, QMenuBar* menus)
    : QObject(window), targets_(targets) {
  // The menus in menu-bar order, each with its entries and submenus in table order.
  for (const WindowMenu& design : kMenus) {
    // A menu that is not shown takes its commands with it: without MenuPlay, PlayStop gets no
    // action and no shortcut, Action("PlayStop") gives null, and its submenus are not created
    // either.
    if (design.shown && !design.shown()) continue;
    QMenu* menu = menus->addMenu(Text(design.title));
    menu->setObjectName(Text(design.name));
    menus_.push_back(menu);
    // menus_ and menuDesigns_ are read by the same index, so every push to one needs a push to the
    // other. With all eight menus shown, MenuDmpRpl has index 2 in both.
    menuDesigns_.push_back(&design);
  }
  for (const WindowCommand& c : kCommands) {
    if (!InMainWindow(c)) continue;
    // These have no menu to sit in. Adding the action to the window itself is what makes its
    // shortcut work there; a button can get the action through Action(id).
    if (c.place == kSongButtons || c.place.empty()) {
      window->addAction(Make(c, window));
      continue;
    }
    // Finds top menus as well as submenus added earlier in this same loop.
    QMenu* menu = Menu(c.place);
    if (!menu) continue;  // a menu this build has not
    if (c.caption == "-") {
      menu->addSeparator();
    } else if (!c.submenu.empty()) {
      QMenu* sub = menu->addMenu(Text(c.caption));
      sub->setObjectName(Text(c.submenu));
      menus_.push_back(sub);
      // A submenu has no WindowMenu design; the null keeps the two lists level. The first submenu,
      // MenuOptEx, follows the eight top menus at index 8, and Update passes over it there. Its
      // enabling comes from its command instead.
      menuDesigns_.push_back(nullptr);
      // The submenu brings its own action, so Make is not used. It is still recorded with its
      // command, so that Refresh can grey it, as for StandardizeOptions. Its `run` is never
      // connected.
      QAction* action = sub->menuAction();
      action->setObjectName(Text(c.id));
      action->setStatusTip(Text(c.tip));
      actions_.push_back(action);
      commands_.push_back(&c);
    } else {
      // The action's parent is the window, not the menu: QMenu::addAction with an existing action
      // does not take ownership.
      menu->addAction(Make(c, window));
    }
  }
  // Runs after all actions exist, and gives them their first enabling, check marks and captions.
  Update();
}

// For the song window: no menus are made, and each action is added to the window so that its
// shortcut works. Commands of both windows are not made here, since a second action with the same
// keys in one window would make the shortcut ambiguous; they come from the other object through
// ShareWith.
CommandActions::CommandActions(const CommandTargets& targets, QWidget* window) : QObject(window), targets_(targets) {
  for (const WindowCommand& c : kCommands)
    if (c.scope == CommandScope::SongWindow) window->addAction(Make(c, window));
  Update();
}

// Creates the action and records it, so a caller only has to place it. `command` has to be an
// entry of the static table, because its address is kept for as long as the action exists.
QAction* CommandActions::Make(const WindowCommand& command, QObject* parent) {
  auto* action = new QAction(Text(command.caption), parent);
  action->setObjectName(Text(command.id));
  action->setStatusTip(Text(command.tip));
  // A button shows the tip as its tooltip.
  if (command.place == kSongButtons || command.place == kZoomButtons) action->setToolTip(Text(command.tip));
  action->setShortcuts(CommandKeys(command));
  // Being checkable follows from having a `checked` callback. Without it, the setChecked in
  // Refresh would have no effect.
  action->setCheckable(command.checked != nullptr);
  action->setMenuRole(command.role);
  const WindowCommand* c = &command;
  // Qt has already flipped a checkable action's mark when triggered arrives. Update, run after the
  // command, sets it to the real state again, so a command that changed nothing leaves no wrong
  // mark. All entries are reread because one command can affect others: StandardizeMidis enables
  // or greys StandardizeOptions.
  connect(action, &QAction::triggered, this, [this, c] {
    if (c->run) c->run(targets_);
    Update();
  });
  // actions_ and commands_ are paired by index, like the menu lists, so both must grow together.
  actions_.push_back(action);
  commands_.push_back(c);
  return action;
}

// Knows only the actions this object made: null is the answer for a command of the other window's
// scope, for one in a menu that was not shown, and for an unknown id, so callers have to allow for
// it.
QAction* CommandActions::Action(std::string_view id) const {
  for (std::size_t i = 0; i < actions_.size(); ++i)
    if (commands_[i]->id == id) return actions_[i];
  return nullptr;
}

// Compares object names, which the constructor took from the tables. Renaming a menu object during
// construction would make the entries placed in it disappear.
QMenu* CommandActions::Menu(std::string_view name) const {
  for (QMenu* menu : menus_)
    if (menu->objectName() == Text(name)) return menu;
  return nullptr;
}

// Adds the same action objects to the second window instead of making new ones, so both windows
// have one state and one set of targets. Ownership does not change, and commands for one window
// alone are left out.
void CommandActions::ShareWith(QWidget* window) const {
  for (std::size_t i = 0; i < actions_.size(); ++i)
    if (commands_[i]->scope == CommandScope::BothWindows) window->addAction(actions_[i]);
}

// A missing callback leaves its property untouched; that is how the song buttons' enabling stays
// with the window. setChecked emits toggled but not triggered, so refreshing a mark does not run
// the command again.
void CommandActions::Refresh(QAction& action, const WindowCommand& command) const {
  if (command.enabled) action.setEnabled(command.enabled(targets_));
  if (command.checked) action.setChecked(command.checked(targets_));
  if (command.refresh) command.refresh(action, targets_);
}

// Reads state and does not watch it: a change made outside these actions shows only after the next
// call.
void CommandActions::Update() {
  // Submenus have a null design and menus such as MenuFile have no `enabled`; both are skipped and
  // keep the enabling they have.
  for (std::size_t i = 0; i < menus_.size(); ++i)
    if (const WindowMenu* design = menuDesigns_[i]; design && design->enabled)
      menus_[i]->menuAction()->setEnabled(design->enabled(targets_));
  for (std::size_t i = 0; i < actions_.size(); ++i) Refresh(*actions_[i], *commands_[i]);
}
