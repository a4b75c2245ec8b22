/*
 * Builds the help page as one HTML string and shows it in a dialog that does not block its owner,
 * and words the About box. The page joins fixed prose with parts read from the command table, the
 * window's live actions, the loop keyword table and the default conversion options, so those parts
 * follow a change of their source while the prose must be edited by hand. Captions lose their
 * mnemonic marks first and are HTML-escaped after that. The dialog takes the finished string, so
 * an open page does not follow later changes of the actions.
 */
#include "gui/help_form.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMessageBox>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/conversion_options.h"
#include "common/messages.h"
#include "common/version.h"
#include "gui/app_icon.h"
#include "gui/window_commands.h"
#include "import/loops.h"

namespace {

// A caption as it reads on screen: "&&" is an ampersand, a single "&" marks the
// mnemonic and is not shown.
QString Plain(const QString& caption) {
  QString text;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // Skips the mark and takes the character after it as it is: "Cut && &Paste" gives "Cut &
    // Paste". An "&" at the very end has nothing to mark and stays.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    text += caption[i];
  }
  return text;
}

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Shortcuts(const WindowCommand& command) {
  QStringList keys;
  // NativeText spells the keys as the platform's own menus do; a command without keys gives an
  // empty text.
  for (const QKeySequence& key : CommandKeys(command)) keys << key.toString(QKeySequence::NativeText);
  return keys.join(", ");
}

// One row per entry placed in `place`, as it reads now, submenus indented below their entry.
void AddMenuRows(const CommandActions& commands, std::string_view place, int depth, QString& html) {
  // The table is flat: a command names the menu it stands in, and one that opens a submenu names
  // the place of its entries. Each call picks out one place in table order and calls itself for
  // the submenus. A submenu must not lead back to a place above it, or the recursion would not
  // end.
  for (const WindowCommand& command : WindowCommands()) {
    if (command.place != place || command.caption == "-") continue;
    const QAction* action = commands.Action(command.id);
    // A command without an action or with a hidden one is left out, together with its whole
    // submenu.
    if (!action || !action->isVisible()) continue;
    // HTML folds plain spaces, hence the non-breaking ones: four at depth 1, eight at depth 2.
    const QString indent = QString("&nbsp;").repeated(4 * depth);
    // The text comes from the action and not the table, so a caption changed at run time shows as
    // it is now.
    html += "<tr><td>" + indent + Plain(action->text()).toHtmlEscaped() + "</td><td>" +
            Shortcuts(command).toHtmlEscaped() + "</td><td>" + action->statusTip().toHtmlEscaped() + "</td></tr>";
    if (!command.submenu.empty()) AddMenuRows(commands, command.submenu, depth + 1, html);
  }
}

// "twice": how often the loop is written.
QString Times(int count) {
  // 1 gives "once", 2 gives "twice", and any other count its number, such as "3 times".
  if (count == 1) return "once";
  if (count == 2) return "twice";
  return QString("%1 times").arg(count);
}

// What every start begins with: the options' defaults.
QString StartOptionsText(const ConversionOptions& start) {
  // The texts are joined into one sentence, whose start and full stop the caller adds.
  return "loops written " + Times(start.exportLoopCount) + ", " +
         (start.fixLoopPoints ? "loop points fixed" : "loop points left as they are") + ", " +
         (start.standardizeMidis ? "standardization on" : "no standardization") + ", " +
         (start.packMethod == PackMethod::Smallest ? "songs packed smallest" : "songs stored uncompressed");
}

QString KeywordList(MarkerKeyword which) {
  QStringList words;
  // Keeps the table's order. The words go into the page unescaped, so they must hold no characters
  // that mean something in HTML.
  for (const MarkerKeywordEntry& k : MarkerKeywords())
    if (k.result == which)
      words << "<b>" + QString::fromLatin1(k.text.data(), static_cast<qsizetype>(k.text.size())) + "</b>";
  return words.join(", ");
}

}  // namespace

QString HelpPageHtml(const CommandActions& commands) {
  QString html;
  html += QString("<h2>%1</h2>").arg(kProgramTitle);
  html +=
      "<p>The tool edits the music library <b>MIDIOUT.DLL</b> of the Tarrow games: 112 songs, each piece as an "
      "<i>FM</i> and a <i>GM</i> rendering. Open the library, choose a song in the list and dump it to a file or "
      "replace it from one; the list marks replaced songs with <b>*</b>, and the title bar marks a library with "
      "unsaved changes. Nothing reaches the library file before <b>Save DLL</b>.</p>";
  html += "<p>A library dropped onto the window opens; a BIN or MIDI file dropped onto a song replaces that song.</p>";

  html += "<h3>The song buttons</h3><table cellpadding='2'>";
  for (const WindowCommand& command : WindowCommands()) {
    // The buttons are read from the table alone, so they are listed whether or not an action
    // exists for them.
    if (command.place != kSongButtons) continue;
    html += "<tr><td><b>" + Plain(Text(command.caption)).toHtmlEscaped() + "</b></td><td>" +
            Text(command.tip).toHtmlEscaped() + "</td></tr>";
  }
  html += "</table>";

  html += "<h3>The menus</h3><table cellpadding='2'>";
  for (const WindowMenu& menu : WindowMenus()) {
    // A menu this window was built without gets neither a heading nor rows.
    if (!commands.Menu(menu.name)) continue;
    html += "<tr><td colspan='3'><b>" + Plain(Text(menu.title)).toHtmlEscaped() + "</b></td></tr>";
    AddMenuRows(commands, menu.name, 1, html);
  }
  html += "</table>";

  // The text on playing appears only when there is a Play menu to use it with.
  if (commands.Menu("MenuPlay")) {
    html += "<h3>Hearing songs</h3>";
    html +=
        "<p><b>Play</b> plays the selected song as the game does: the intro once, then the loop until you stop. "
        "The bar at the bottom shows where the play stands, how long one play through lasts, and the song's intro "
        "and loop. Choosing another song while one plays switches to it; a song replaced by Insert File plays its "
        "new content, and <b>A/B</b> compares it with the library's original at the same place. Space stays the "
        "song list's own while you type a song's name into it, and a button's own while it has the focus. While a "
        "loop set in the song window is not yet applied, Play, the loop seam and <b>Hear seam</b> play the song "
        "with that loop, so it is heard before <b>Apply loop</b> gives it to the song.</p>";
  }

  html += "<h3>The song window</h3>";
  html +=
      "<p><b>View &gt; Song Window</b>, a double-click or Enter on a song shows it as the game will play it, and "
      "it follows the selection. The piano roll has time across (bars and beats on the ruler) and the keys down, "
      "notes coloured by channel and shaded by velocity, the loop region shaded, and the playhead while the song "
      "plays. Ctrl+wheel, Ctrl+= and Ctrl+- zoom, Ctrl+0 fits the whole song, Shift+wheel scrolls the time; a "
      "click on the ruler picks where Play starts. <b>M</b> and <b>S</b> beside each channel mute it or play it "
      "alone. The event list selects its note in the roll and a click on a note selects it in the list; the side "
      "panel has the song's facts. After Insert File from a MIDI file the window shows the replaced song and "
      "<b>Details…</b> opens what the import kept, dropped, looped, fixed, standardized and cut.</p>";
  html += "<p>Its keys:</p><table cellpadding='2'>";
  for (const WindowCommand& command : WindowCommands()) {
    // Commands of the song window alone are listed straight from the table. Those shared by both
    // windows also need an action here, so a shared command that was not set up is not promised.
    const bool there = command.scope == CommandScope::SongWindow ||
                       (command.scope == CommandScope::BothWindows && commands.Action(command.id));
    const QString keys = Shortcuts(command);
    // This table is about keys, so a command without a shortcut is left out, though it may still
    // stand in the menu table above.
    if (!there || keys.isEmpty()) continue;
    html += "<tr><td>" + keys.toHtmlEscaped() + "</td><td>" + Text(command.tip).toHtmlEscaped() + "</td></tr>";
  }
  html += "</table>";

  html += "<h3>Loop markers</h3>";
  html +=
      "<p>A game song plays its intro once and then repeats its loop. When a MIDI file is imported, its loop is "
      "taken from controller 111 events (any channel, any value: the first starts the loop, the next ends it) or "
      "from marker events whose text, spaces removed and case ignored, begins with one of these words:</p><ul>";
  // Both lists come from the import's own keyword table, so a word added there appears here
  // without an edit.
  html += "<li>loop start: " + KeywordList(MarkerKeyword::LoopBegin) + "</li>";
  html += "<li>loop end: " + KeywordList(MarkerKeyword::LoopEnd) + "</li></ul>";
  html +=
      "<p>A loop that is started but never ended runs to the end of the song. Everything after the loop end is "
      "dropped. When a song is exported as a MIDI file, its loop is written out as many times as "
      "<b>Options &gt; Export -&gt; MID &gt; Loops</b> says, with controller 111 at the loop points when "
      "<b>Loop Ctrl 111</b> is checked.</p>";

  html += "<h3>Undo and mod packs</h3>";
  html +=
      "<p>Every change of the songs or the SysEx data is a step of <b>Edit &gt; Undo</b> and <b>Redo</b>, also "
      "after <b>Save DLL</b>: a song that an undo makes differ from the saved file is marked again. Opening "
      "another library starts anew.</p>"
      "<p><b>Export changes</b> compares the songs with the original library you choose and writes those that "
      "differ, with the SysEx data when it differs, into a folder: a mod pack. It holds nothing of the original "
      "library but hashes, so it can be shared where the game's own file may not. <b>Apply changes</b> replaces "
      "the pack's songs in the open library; it refuses a pack whose files were altered and asks first when the "
      "pack was made from other songs than the library holds.</p>";

  html += "<h3>The options</h3>";
  html +=
      "<p>The options apply to the next conversion; songs already converted stay as they are. Every start begins "
      "with the same options: " +
      StartOptionsText(ConversionOptions{}) + ".</p>";
  return html;
}

HelpForm::HelpForm(const QString& html, QWidget* owner) : QDialog(owner) {
  setObjectName("HelpForm");
  setWindowTitle(QString("%1 Help").arg(kProgramTitle));
  // Non-modal, so the main window can be used while the page is open.
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  page_ = new QTextBrowser(this);
  page_->setObjectName("HelpPage");
  page_->setOpenExternalLinks(false);
  page_->setHtml(html);
  layout->addWidget(page_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so its click arrives as rejected, not accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
  // The size follows the font's height: at 16 pixels the window opens 640 wide and 512 high.
  const int em = fontMetrics().height();
  resize(40 * em, 32 * em);
}

QString AboutText() {
  return QString(
             "<h3>%1</h3><p>Version %2</p>"
             "<p>Lists, exports and replaces the songs of the music library MIDIOUT.DLL of the Tarrow games.</p>"
             "<p>Licence: %3</p>"
             "<p>Built with Qt %4, running on Qt %5.</p>")
      .arg(kProgramTitle, kProgramVersion, kProgramLicence, QT_VERSION_STR, qVersion());
}

void ShowAboutBox(QWidget* owner) {
  QMessageBox box(owner);
  box.setObjectName("AboutBox");
  box.setWindowTitle(QString("About %1").arg(kProgramTitle));
  box.setTextFormat(Qt::RichText);
  box.setText(AboutText());
  box.setIconPixmap(ProgramIcon().pixmap(64, 64));
  box.setStandardButtons(QMessageBox::Ok);
  // Blocks until the box is closed, which is why it can live on the stack.
  box.exec();
}
