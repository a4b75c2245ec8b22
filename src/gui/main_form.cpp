#include "gui/main_form.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSessionManager>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "app/loop_commands.h"
#include "app/loop_set_model.h"
#include "app/mod_pack_commands.h"
#include "gui/bank_undo.h"
#include "gui/contrast_style.h"
#include "gui/help_form.h"
#include "gui/import_report_form.h"
#include "gui/loop_set_form.h"
#include "gui/piano_roll.h"
#include "gui/song_form.h"
#include "gui/song_list_delegate.h"
#include "gui/stdz_ctrl_form.h"
#ifdef TARROW_HAVE_PLAYBACK
#include "gui/transport.h"
#endif
#include "gui/twips.h"
#include "gui/window_settings.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

QRect ToQRect(const LayoutRect& r) { return {r.left, r.top, r.width, r.height}; }

// What a drop is refused with.
constexpr const char* kDropSeveral = "Please drop one file at a time.";
constexpr const char* kDropFolder = "Please drop a file, not a folder.";

// The input a window takes from its user; while a command runs, none of it reaches
// the main window (it is dropped, not kept for later).
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return true;
    default: return false;
  }
}

}  // namespace

MainForm::MainForm(QWidget* parent) : MainForm(std::make_unique<QtUi>(), parent) {}

MainForm::MainForm(std::unique_ptr<QtUi> ui, QWidget* parent)
    : QMainWindow(parent), ownedUi_(std::move(ui)), ui_(*ownedUi_) {
  ui_.SetOwner(this);
  setObjectName("MainForm");
  setWindowTitle(kProgramTitle);
  setAcceptDrops(true);

  ui_.onStatus = [this](const std::string& text) { SetStatusText(text); };
  ui_.onCommandStarted = [this] {
    SetStatusText("");
    detailsLink_->hide();
  };
  ui_.onSongListChanged = [this] {
    RefreshSongList();
    ApplyResetTrackRule();
    UpdateTitle();
    // A song the window shows may have changed: it reads the slot again.
    songForm_->ShowSong(state_, songForm_->SongId() >= 0 ? songForm_->SongId() : state_.selectedSong);
    OfferImport();
  };
  ui_.onLibraryLoaded = [this] {
    EnableLibraryControls();
    undoStack_->clear();  // the steps were edits of the library that is gone
    UpdateTitle();
  };
  undoStack_ = new QUndoStack(this);
  undoStack_->setObjectName("UndoStack");
  // The steps hold songs; a hundred of them go back far enough.
  undoStack_->setUndoLimit(100);
  ui_.onBankEdited = [this](BankEdit edit) {
    undoStack_->push(new BankEditStep(state_.bank, std::move(edit),
                                      [this](const BankEdit& e, bool undone) { ShowEditStep(e, undone); }));
  };
  ui_.onProgress = [this](int done, int total) { ShowProgress(done, total); };

#ifdef TARROW_HAVE_PLAYBACK
  transport_ = std::make_unique<Transport>(state_, ui_);
  connect(transport_.get(), &Transport::StateChanged, this, &MainForm::UpdatePlayControls);
  connect(transport_.get(), &Transport::PositionChanged, this, &MainForm::UpdatePlayBar);
#endif
  BuildControls();
  BuildMenus();
  FitMenuBar();
  StartUp();
#ifdef TARROW_HAVE_PLAYBACK
  ConnectSongWindow();
#endif

  // The size and place of the last run; the designed size stays the minimum.
  const QByteArray geometry = KeptWindowGeometry();
  if (!geometry.isEmpty()) restoreGeometry(geometry);

  connect(qApp, &QGuiApplication::commitDataRequest, this, &MainForm::CommitData, Qt::DirectConnection);
}

MainForm::~MainForm() {
  // The song window goes with the children, after the transport: nothing it says
  // on its way (hidden with this window) reaches a window half gone.
  QObject::disconnect(songForm_, nullptr, this, nullptr);
}

void MainForm::BuildControls() {
  client_ = new QWidget(this);
  client_->setObjectName("ClientArea");
  setCentralWidget(client_);
  client_->installEventFilter(this);

  songList_ = new QListWidget(client_);
  songList_->setObjectName("SongList");
  songList_->setSelectionMode(QAbstractItemView::SingleSelection);
  songList_->setUniformItemSizes(true);
  songList_->setTextElideMode(Qt::ElideMiddle);  // a cut caption keeps its "*" mark
  songListDelegate_ = new SongListDelegate(songList_);
  songList_->setItemDelegate(songListDelegate_);
  connect(songList_, &QListWidget::itemSelectionChanged, this, &MainForm::OnSongListClick);
  connect(songList_, &QListWidget::itemClicked, this, &MainForm::OnSongListClick);
  // Double-click or Enter on a song opens the song window.
  connect(songList_, &QListWidget::activated, this, [this] { ShowSongWindow(); });

  songForm_ = new SongForm(this);
  connect(songForm_, &SongForm::detailsRequested, this, &MainForm::ShowImportReport);
  connect(songForm_, &SongForm::applyLoopRequested, this, &MainForm::ApplySongLoop);

  formatLabel_ = new QLabel("File Format:", client_);
  formatLabel_->setObjectName("FormatLabel");
  const std::array<const char*, 2> formats{"&BIN", "&MID"};
  const std::array<const char*, 2> formatTips{
      "Dump File and Insert File use the game's BIN sequences (.bin)",
      "Dump File and Insert File use Standard MIDI Files (.mid); the song's loop is written out on export"};
  formatLabel_->setToolTip("The kind of file Dump File writes and Insert File reads");
  auto* contrast = new ContrastStyle;
  contrast->setParent(this);
  for (std::size_t i = 0; i < formatOption_.size(); ++i) {
    formatOption_[i] = new QRadioButton(formats[i], client_);
    formatOption_[i]->setStyle(contrast);
    formatOption_[i]->setObjectName(QString("FormatOption%1").arg(i));
    formatOption_[i]->setToolTip(formatTips[i]);
  }

  const std::array<const char*, 3> buttons{"&Dump File", "&Insert File", "&Reset Track"};
  const std::array<const char*, 3> buttonTips{
      "Write the selected song to a file in the chosen format",
      "Replace the selected song with a file in the chosen format (or drop a file onto the song)",
      "Give the selected song back the data it had when the library was last opened or saved"};
  for (std::size_t i = 0; i < dumpRplButton_.size(); ++i) {
    dumpRplButton_[i] = new QPushButton(buttons[i], client_);
    dumpRplButton_[i]->setObjectName(QString("DumpRplButton%1").arg(i));
    dumpRplButton_[i]->setToolTip(buttonTips[i]);
    const int index = static_cast<int>(i);
    connect(dumpRplButton_[i], &QPushButton::clicked, this, [this, index] { OnDumpRplButton(index); });
  }

  statusLabel_ = new QLabel(client_);
  statusLabel_->setObjectName("StatusLabel");

  // "Details…" at the right end of the status line, after an insert from a MIDI file.
  detailsLink_ = new QLabel(QString::fromUtf8("<a href=\"#details\">Details\u2026</a>"), client_);
  detailsLink_->setObjectName("DetailsLink");
  detailsLink_->setToolTip("What the import kept, dropped, looped, fixed, standardized and cut");
  detailsLink_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  detailsLink_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  detailsLink_->hide();
  connect(detailsLink_, &QLabel::linkActivated, this, [this] { ShowImportReport(); });

  progressBar_ = new QProgressBar(client_);
  progressBar_->setObjectName("ProgressBar");
  progressBar_->setTextVisible(false);
  progressBar_->hide();

#ifdef TARROW_HAVE_PLAYBACK
  // The play bar, below the designed client area.
  playPlace_ = new QLabel(this);
  playPlace_->setObjectName("PlayPlace");
  playPlace_->setToolTip("Where the play stands and how long one play through the song lasts");
  playLengths_ = new QLabel(this);
  playLengths_->setObjectName("PlayLengths");
  playLengths_->setToolTip("The song's intro and loop");
  statusBar()->setObjectName("PlayBar");
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(playPlace_, 1);
  statusBar()->addPermanentWidget(playLengths_);
  // One line high whether it shows a song or none, so that the client area keeps its size.
  for (QLabel* label : {playPlace_, playLengths_}) label->setMinimumHeight(label->fontMetrics().height());
  playLengths_->setContentsMargins(0, 0, 4, 0);
  statusBar()->setFixedHeight(statusBar()->sizeHint().height());
#endif

  scale_ = FitScale(this, {{"File Format:", 975, 2},
                           {"&BIN", 735, 24},
                           {"&MID", 735, 24},
                           {"&Dump File", 1215, 16},
                           {"&Insert File", 1215, 16},
                           {"&Reset Track", 1215, 16}});
}

void MainForm::FitMenuBar() {
  // The menus are never cut off behind the menu bar's extension button: a font
  // whose menu titles are wider than the designed window draws it larger as a
  // whole, as for the controls' texts.
  const double room = kDesignedClientWidthTwips * scale_.dpiX / kTwipsPerInch;
  const double need = menuBar()->sizeHint().width();
  if (need > room) {
    scale_.dpiX *= need / room;
    scale_.dpiY *= need / room;
  }
  // The designed places; the resize rules take over from here.
  const std::array<QWidget*, kLayoutControlCount> controls{songList_,         statusLabel_,      dumpRplButton_[0],
                                                           dumpRplButton_[1], dumpRplButton_[2], formatLabel_,
                                                           formatOption_[0],  formatOption_[1]};
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const LayoutRect& r = kDesignedControlsTwips[i];
    controls[i]->setGeometry(TwipsRect(scale_, r.left, r.top, r.width, r.height));
  }
}

// One handler per menu, told the entry's index; "-" entries are separators.
template <std::size_t N>
void MainForm::AddEntries(QMenu* menu, const char* prefix, std::initializer_list<EntryDesign> entries,
                          std::array<QAction*, N>& actions, void (MainForm::*handler)(int)) {
  int index = 0;
  for (const EntryDesign& entry : entries) {
    QAction* action = nullptr;
    if (std::string(entry.caption) == "-") {
      action = menu->addSeparator();
    } else {
      action = menu->addAction(entry.caption);
      action->setStatusTip(entry.tip);
      connect(action, &QAction::triggered, this, [this, handler, index] { (this->*handler)(index); });
    }
    action->setObjectName(QString("%1%2").arg(prefix).arg(index));
    actions[static_cast<std::size_t>(index)] = action;
    actions_.push_back(action);
    ++index;
  }
}

QMenu* MainForm::AddSubmenu(QMenu* parent, const char* name, const EntryDesign& entry, QAction*& action) {
  QMenu* menu = parent->addMenu(entry.caption);
  menu->setObjectName(name);
  action = menu->menuAction();
  action->setStatusTip(entry.tip);
  actions_.push_back(action);
  return menu;
}

// The menus in menu-bar order; the Help menu stays the last one, and new menus go
// before it.
void MainForm::BuildMenus() {
  menuFile_ = menuBar()->addMenu("&File");
  menuFile_->setObjectName("MenuFile");
  AddEntries(menuFile_, "MenuFileEntry",
             {{"&Open DLL", "Open a music library (MIDIOUT.DLL) and list its songs"},
              {"&Save DLL", "Write the library with its replaced songs to a file"},
              {"-", ""},
              {"&Quit", "Close the program; asks first while changes are unsaved"}},
             menuFileEntry_, &MainForm::OnMenuFileEntry);
  menuFileEntry_[0]->setShortcut(QKeySequence("Ctrl+O"));
  menuFileEntry_[1]->setShortcut(QKeySequence("Ctrl+S"));
  // F4 as designed, and Ctrl+Q as on every desktop; the menu shows the first.
  menuFileEntry_[3]->setShortcuts({QKeySequence("F4"), QKeySequence("Ctrl+Q")});

  BuildEditMenu();

  menuDmpRpl_ = menuBar()->addMenu("Dump/Replace &all");
  menuDmpRpl_->setObjectName("MenuDmpRpl");
  AddEntries(
      menuDmpRpl_, "MenuDmpRplEntry",
      {{"Dump all to &BIN", "Write every song as a BIN sequence into a folder"},
       {"Dump all to &MID", "Write every song as a Standard MIDI File into a folder"},
       {"&Replace all with BIN", "Replace every song from the BIN files of a folder, named as Dump all names them"},
       {"R&eplace all with MID", "Replace every song from the MIDI files of a folder, named as Dump all names them"},
       {"-", ""},
       {"Dump &Sys-Ex Init-Data", "Write the library's SysEx init block to a .syx file"},
       {"Insert Sys-E&x Init-Data", "Replace the library's SysEx init block from a .syx file of up to 21 bytes"},
       {"-", ""},
       {"Export &changes\u2026",
        "Write the songs and SysEx data that differ from the original library into a mod pack folder"},
       {"&Apply changes\u2026", "Replace songs from a mod pack made for this library"}},
      menuDmpRplEntry_, &MainForm::OnMenuDmpRplEntry);

  menuExtras_ = menuBar()->addMenu("E&xtras");
  menuExtras_->setObjectName("MenuExtras");
  AddEntries(menuExtras_, "MenuExtrasEntry",
             {{"Convert &BIN -> MID", "Convert a BIN sequence file into a Standard MIDI File"},
              {"Convert &MID -> BIN", "Convert a Standard MIDI File into a BIN sequence file, with the import options"},
              {"&Decompress BIN", "Unpack a packed song file into a BIN sequence"},
              {"&Compress BIN", "Pack a BIN sequence as the library stores its songs"}},
             menuExtrasEntry_, &MainForm::OnMenuExtrasEntry);

  menuOption_ = menuBar()->addMenu("&Options");
  menuOption_->setObjectName("MenuOption");
  menuOptEx_ = AddSubmenu(menuOption_, "MenuOptEx", {"&Export -> MID", "How songs are written as MIDI files"},
                          menuOptionEntry_[0]);
  menuOptionEntry_[0]->setObjectName("MenuOptionEntry0");
  AddEntries(menuOptEx_, "MenuOptExEntry",
             {{"Loop &Ctrl 111", "Mark the loop points of exported songs with controller 111"},
              {"&Loops: 0 ...", "How many times the loop of an exported song is written out"}},
             menuOptExEntry_, &MainForm::OnMenuOptExEntry);
  menuOptExEntry_[0]->setCheckable(true);

  menuOptIm_ = AddSubmenu(menuOption_, "MenuOptIm", {"&Import -> BIN", "How MIDI files are read into songs"},
                          menuOptionEntry_[1]);
  menuOptionEntry_[1]->setObjectName("MenuOptionEntry1");
  AddEntries(
      menuOptIm_, "MenuOptImEntry",
      {{"Fix &Loop Points", "Order the events at the loop points and end the notes that still sound at the loop end"},
       {"&Standardize MIDIs",
        "Rewrite the controllers, the drum channel's bank select and the lead-in of imported songs"}},
      menuOptImEntry_, &MainForm::OnMenuOptImEntry);
  menuOptImEntry_[0]->setCheckable(true);
  menuOptImEntry_[0]->setChecked(true);
  menuOptImEntry_[1]->setCheckable(true);
  menuStdOpt_ = AddSubmenu(menuOptIm_, "MenuStdOpt",
                           {"Standardize &Options", "What standardizing changes (only while Standardize MIDIs is on)"},
                           menuOptImEntry_[2]);
  menuOptImEntry_[2]->setObjectName("MenuOptImEntry2");
  AddEntries(menuStdOpt_, "MenuStdOptEntry",
             {{"XG &Drums", "Bank select 127 on channel 10, for the drum kits of XG players"},
              {"&No Uncommon Ctrls", "Remove the controllers that Controller Options leaves unchecked"},
              {"&Controller Options ...", "Choose the controllers that are kept and given start values"},
              {"No &Bank Select on Ch 10", "Remove bank select on channel 10 and insert none there"}},
             menuStdOptEntry_, &MainForm::OnMenuStdOptEntry);
  for (std::size_t i : {0u, 1u, 3u}) menuStdOptEntry_[i]->setCheckable(true);
  // Off unless chosen: Insert File then asks where the MIDI file loops.
  QAction* askLoop = menuOptIm_->addAction("Ask for the Loop on &Insert");
  askLoop->setObjectName("MenuAskLoopEntry");
  askLoop->setStatusTip(
      "Insert File asks where the MIDI file loops: by its marks, not at all, the whole song, or "
      "between two bars, with the loops its repeats suggest");
  askLoop->setCheckable(true);
  connect(askLoop, &QAction::toggled, this, [this](bool on) { ui_.askImportLoop = on; });
  actions_.push_back(askLoop);

  // After the import options: how songs are packed before they are stored
  // (unchecked: store-only).
  menuOptionEntry_[2] = menuOption_->addSeparator();
  menuOptionEntry_[2]->setObjectName("MenuOptionEntry2");
  menuOptionEntry_[3] = menuOption_->addAction("Pack songs smallest");
  menuOptionEntry_[3]->setObjectName("MenuOptionEntry3");
  menuOptionEntry_[3]->setStatusTip("Pack stored songs as small as possible, each one checked by unpacking it");
  menuOptionEntry_[3]->setCheckable(true);
  connect(menuOptionEntry_[3], &QAction::triggered, this, [this] { OnMenuOptionEntry(3); });
  actions_.push_back(menuOptionEntry_[3]);

#ifdef TARROW_HAVE_PLAYBACK
  BuildPlayMenu();
#endif

  menuView_ = menuBar()->addMenu("&View");
  menuView_->setObjectName("MenuView");
  AddEntries(
      menuView_, "MenuViewEntry",
      {{"&Song Window", "Show the selected song: piano roll, loop, event list and facts (or double-click the song)"}},
      menuViewEntry_, &MainForm::OnMenuViewEntry);

  menuHelp_ = menuBar()->addMenu("&Help");
  menuHelp_->setObjectName("MenuHelp");
  AddEntries(menuHelp_, "MenuHelpEntry",
             {{"Tarrow MIDI Tool &Help", "What the commands do, the loop markers and the options"},
              {"&About", "The program's version and licence"}},
             menuHelpEntry_, &MainForm::OnMenuHelpEntry);
  menuHelpEntry_[0]->setShortcut(QKeySequence::HelpContents);
  menuHelpEntry_[1]->setMenuRole(QAction::AboutRole);
}

// Undo and Redo name the step they take back or make again ("Undo Replace FM 04").
void MainForm::BuildEditMenu() {
  menuEdit_ = menuBar()->addMenu("&Edit");
  menuEdit_->setObjectName("MenuEdit");
  menuEditEntry_[0] = undoStack_->createUndoAction(this, "&Undo");
  menuEditEntry_[0]->setShortcut(QKeySequence::Undo);
  menuEditEntry_[0]->setStatusTip("Take back the last change of the library");
  menuEditEntry_[1] = undoStack_->createRedoAction(this, "&Redo");
  menuEditEntry_[1]->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
  menuEditEntry_[1]->setStatusTip("Make the change taken back again");
  for (std::size_t i = 0; i < menuEditEntry_.size(); ++i) {
    menuEditEntry_[i]->setObjectName(QString("MenuEditEntry%1").arg(i));
    menuEdit_->addAction(menuEditEntry_[i]);
    actions_.push_back(menuEditEntry_[i]);
  }
}

void MainForm::ShowEditStep(const BankEdit& edit, bool undone) {
  // A step of one song shows that song.
  if (edit.slots.size() == 1 && edit.slots.front().id < songList_->count())
    songList_->setCurrentRow(edit.slots.front().id);
  RefreshSongList();
  ApplyResetTrackRule();
  UpdateTitle();
  SetStatusText(edit.name + (undone ? " undone." : " redone."));
  // The song window shows the song as the slot now holds it, and the import report
  // only while the slot holds what the import made (a redo brings it back).
  songForm_->ShowSong(state_, songForm_->SongId() >= 0 ? songForm_->SongId() : state_.selectedSong);
  OfferImport();
  detailsLink_->setVisible(AnyImportStands());
#ifdef TARROW_HAVE_PLAYBACK
  transport_->SongsChanged();  // a song that changed plays its content as it now is
  UpdatePlayControls();
  SyncSongWindowPlay();
#endif
}

bool MainForm::AnyImportStands() const {
  for (const SongImport& import : state_.lastImports)
    if (ImportOfSlot(state_, import.id) != nullptr) return true;
  return false;
}

void MainForm::StartUp() {
  // 1. The 112 empty slots, none modified, no library.
  state_ = AppState{};

  // 2. The layout as designed: client area, then the window around it.
  const QSize client = TwipsSize(scale_, kDesignedClientWidthTwips, kDesignedClientHeightTwips);
  const int playBar = playPlace_ ? statusBar()->sizeHint().height() : 0;
  const QSize window(client.width(), client.height() + menuBar()->sizeHint().height() + playBar);
  resize(window);
  setMinimumSize(window);
  LayoutRects designed{};
  for (std::size_t i = 0; i < designed.size(); ++i) {
    const QRect r = TwipsRect(scale_, kDesignedControlsTwips[i].left, kDesignedControlsTwips[i].top,
                              kDesignedControlsTwips[i].width, kDesignedControlsTwips[i].height);
    designed[i] = {r.x(), r.y(), r.width(), r.height()};
  }
  layout_ = CaptureLayout(PixelsToTwips(window.width(), LogicalDpiX(this)),
                          PixelsToTwips(window.height(), LogicalDpiY(this)), client.width(), client.height(), designed);
  captured_ = true;

  // 3. The title lists are constant tables of the bank.
  // 4. The start values of the options.
  state_.options = ConversionOptions{};

  // 5. Everything that needs a library waits for one.
  menuFileEntry_[1]->setEnabled(false);
  menuDmpRpl_->menuAction()->setEnabled(false);
  menuViewEntry_[0]->setEnabled(false);
  songList_->setEnabled(false);
  for (QPushButton* b : dumpRplButton_) b->setEnabled(false);
  formatLabel_->setEnabled(false);
  for (QRadioButton* o : formatOption_) o->setEnabled(false);
#ifdef TARROW_HAVE_PLAYBACK
  UpdatePlayControls();
#endif

  // 6.-9.
  formatOption_[1]->setChecked(true);
  menuOptImEntry_[2]->setEnabled(menuOptImEntry_[1]->isChecked());
  menuOptExEntry_[1]->setText(Text(LoopMenuCaption(state_.options)));
  state_.options.loopCtrl111 = menuOptExEntry_[0]->isChecked();
  state_.options.fixLoopPoints = menuOptImEntry_[0]->isChecked();
  state_.options.standardizeMidis = menuOptImEntry_[1]->isChecked();
  state_.options.xgDrums = menuStdOptEntry_[0]->isChecked();
  state_.options.noUncommonCtrls = menuStdOptEntry_[1]->isChecked();
  state_.options.noBankSelectCh10 = menuStdOptEntry_[3]->isChecked();
  state_.options.packMethod = menuOptionEntry_[3]->isChecked() ? PackMethod::Smallest : PackMethod::Store;

  // 10. The 112 names, short titles.
  state_.useLongTitles = false;
  songList_->clear();
  for (int id = 0; id < kSongCount; ++id) songList_->addItem(Text(SongName(id, false)));

  // 11.
  SetStatusText("Ready.");
}

void MainForm::EnableLibraryControls() {
  menuFileEntry_[1]->setEnabled(true);
  menuDmpRpl_->menuAction()->setEnabled(true);
  menuViewEntry_[0]->setEnabled(true);
  songList_->setEnabled(true);
  formatLabel_->setEnabled(true);
  for (QRadioButton* o : formatOption_) o->setEnabled(true);
  dumpRplButton_[0]->setEnabled(true);
  dumpRplButton_[1]->setEnabled(true);
  dumpRplButton_[2]->setEnabled(false);
#ifdef TARROW_HAVE_PLAYBACK
  UpdatePlayControls();
#endif
}

void MainForm::RefreshSongList() {
  for (int id = 0; id < kSongCount && id < songList_->count(); ++id) {
    std::string caption = SongName(id, state_.useLongTitles);
    if (state_.bank.slots[static_cast<std::size_t>(id)].modified) caption += "*";
    songList_->item(id)->setText(Text(caption));
  }
}

void MainForm::ApplyResetTrackRule() {
  SyncSelection();
  const int id = state_.selectedSong;
  if (id < 0 || id >= kSongCount) return;  // no selection: nothing changes
  dumpRplButton_[2]->setEnabled(state_.bank.slots[static_cast<std::size_t>(id)].modified);
}

void MainForm::UpdateTitle() {
  if (!IsLoaded(state_.bank) || state_.bank.path.empty()) {
    setWindowTitle(kProgramTitle);
    return;
  }
  // "[*]" is where Qt puts the modified mark; one in the file name stays as it is.
  QString name = QFileInfo(Text(state_.bank.path)).fileName();
  name.replace("[*]", "[*][*]");
  setWindowTitle(name + QString::fromUtf8("[*] \u2013 ") + kProgramTitle);
  setWindowModified(HasUnsavedWork(state_));
}

void MainForm::SyncSelection() {
  const QList<QListWidgetItem*> selected = songList_->selectedItems();
  state_.selectedSong = selected.isEmpty() ? -1 : songList_->row(selected.first());
}

bool MainForm::AsMid() const { return formatOption_[1]->isChecked(); }

void MainForm::SetStatusText(const std::string& text) {
  statusText_ = text;
  statusLabel_->setText(Text(text));
  statusLabel_->repaint();
}

void MainForm::ShowProgress(int done, int total) {
  if (total <= 0 || done >= total) {
    progressBar_->hide();
  } else {
    progressBar_->setRange(0, total);
    progressBar_->setValue(done);
    progressBar_->show();
    progressBar_->repaint();
  }
  // A batch keeps the window painted (uncovered, moved, resized) while it works;
  // the busy filter keeps the user's input away until it has ended.
  if (busy_) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool MainForm::event(QEvent* event) {
  // Menu tips cover the status line while the pointer is on an entry; the text
  // of the last command comes back after.
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    statusLabel_->setText(tip.isEmpty() ? Text(statusText_) : tip);
    return true;
  }
  return QMainWindow::event(event);
}

// ---- commands ---------------------------------------------------------------

void MainForm::RunCommand(const std::function<void()>& command) {
  if (busy_) return;
  closeConfirmed_ = false;
  SyncSelection();
  busy_ = true;
  qApp->installEventFilter(this);
  setCursor(Qt::BusyCursor);
  // Memory that runs out ends the command with a message, the window and its work intact.
  RunGuarded(state_, ui_, command);
  unsetCursor();
  qApp->removeEventFilter(this);
  busy_ = false;
  progressBar_->hide();
  statusLabel_->setText(Text(statusText_));
  ApplyTitleChoice();  // a resize while the command ran may switch the titles now
  UpdateTitle();
#ifdef TARROW_HAVE_PLAYBACK
  transport_->SongsChanged();  // a song that changed plays its new content
  UpdatePlayControls();
#endif
}

void MainForm::OnMenuFileEntry(int index) {
  switch (index) {
    case 0: RunCommand([this] { OpenDll(state_, ui_); }); break;
    case 1: RunCommand([this] { SaveDll(state_, ui_); }); break;
    case 3: close(); break;
    default: break;
  }
}

void MainForm::OnMenuDmpRplEntry(int index) {
  // A batch folder is kept as the folder of its kind of file.
  ui_.SetFolderKind(index == 0 || index == 2 ? FileKind::Bin : FileKind::Mid);
  switch (index) {
    case 0: RunCommand([this] { DumpAllSongs(state_, ui_, false); }); break;
    case 1: RunCommand([this] { DumpAllSongs(state_, ui_, true); }); break;
    case 2: RunCommand([this] { ReplaceAllSongs(state_, ui_, false); }); break;
    case 3:
      RunCommand([this] { ReplaceAllSongs(state_, ui_, true); });
      detailsLink_->setVisible(!state_.lastImports.empty());
      OfferImport();
      break;
    case 5: RunCommand([this] { DumpInitData(state_, ui_); }); break;
    case 6: RunCommand([this] { InsertInitData(state_, ui_); }); break;
    case 8: RunCommand([this] { ExportChanges(state_, ui_); }); break;
    case 9: RunCommand([this] { ApplyChanges(state_, ui_); }); break;
    default: break;
  }
}

void MainForm::OnMenuExtrasEntry(int index) {
  switch (index) {
    case 0: RunCommand([this] { ConvertFile(state_, ui_, false); }); break;
    case 1: RunCommand([this] { ConvertFile(state_, ui_, true); }); break;
    case 2: RunCommand([this] { PackFile(state_, ui_, false); }); break;
    case 3: RunCommand([this] { PackFile(state_, ui_, true); }); break;
    default: break;
  }
}

void MainForm::OnMenuOptionEntry(int index) {
  if (index == 3) {
    state_.options.packMethod = menuOptionEntry_[3]->isChecked() ? PackMethod::Smallest : PackMethod::Store;
  }
}

void MainForm::OnMenuOptExEntry(int index) {
  if (index == 0) {
    state_.options.loopCtrl111 = menuOptExEntry_[0]->isChecked();
  } else if (index == 1) {
    LoopSetForm form(state_.options, ui_, this);
    form.exec();
    menuOptExEntry_[1]->setText(Text(LoopMenuCaption(state_.options)));
  }
}

void MainForm::OnMenuOptImEntry(int index) {
  if (index == 0) {
    state_.options.fixLoopPoints = menuOptImEntry_[0]->isChecked();
  } else if (index == 1) {
    state_.options.standardizeMidis = menuOptImEntry_[1]->isChecked();
    menuOptImEntry_[2]->setEnabled(state_.options.standardizeMidis);
  }
}

void MainForm::OnMenuStdOptEntry(int index) {
  switch (index) {
    case 0: state_.options.xgDrums = menuStdOptEntry_[0]->isChecked(); break;
    case 1: state_.options.noUncommonCtrls = menuStdOptEntry_[1]->isChecked(); break;
    case 2: {
      StdzCtrlForm form(state_.options, this);
      form.exec();
      break;
    }
    case 3: state_.options.noBankSelectCh10 = menuStdOptEntry_[3]->isChecked(); break;
    default: break;
  }
}

#ifdef TARROW_HAVE_PLAYBACK

namespace {

constexpr std::array<SongKind, 2> kSoundFontKinds{SongKind::FM, SongKind::GM};

QString FileNameOf(const std::string& path) { return QFileInfo(Text(path)).fileName(); }

// "&FM SoundFont: OPL-3_FM_128M.sf2 ...": the file chosen, or the default the
// system has ("default: ..."), or that it has none.
QString SoundFontCaption(SongKind kind, const std::string& chosen) {
  const QString name = Text(std::string(DefaultSoundFont(kind).kindName));
  QString file;
  if (!chosen.empty()) {
    file = FileNameOf(chosen);
  } else {
    const SoundFontFound found = SoundFontFor(kind, "");
    file = found.ok() ? "default, " + FileNameOf(found.path) : QString("none installed");
  }
  file.replace("&", "&&");  // a file name's "&" is no mnemonic
  return QString("&%1 SoundFont: %2 ...").arg(name, file);
}

}  // namespace

void MainForm::BuildPlayMenu() {
  const std::string fm(DefaultSoundFont(SongKind::FM).package);
  const std::string gm(DefaultSoundFont(SongKind::GM).package);
  const std::string defaults = "Hear the FM songs through " + fm + " and the GM songs through " + gm +
                               " again (or the SoundFont that TARROW_SOUNDFONT names)";
  menuPlay_ = menuBar()->addMenu("&Play");
  menuPlay_->setObjectName("MenuPlay");
  AddEntries(
      menuPlay_, "MenuPlayEntry",
      {{"&Play", "Play the selected song: the intro once, then the loop again and again until Stop"},
       {"Play the loop s&eam",
        "Play the selected song from a few seconds before its loop end, to hear the jump back to the loop start"},
       {"-", ""},
       {"&A/B: Hear the Original",
        "Switch between the replaced song and the library's original of the same slot, at the same place"},
       {"-", ""},
       {"&FM SoundFont ...", "Choose the SoundFont the FM songs are heard through"},
       {"&GM SoundFont ...", "Choose the SoundFont the GM songs are heard through"},
       {"&Default SoundFonts", defaults.c_str()}},
      menuPlayEntry_, &MainForm::OnMenuPlayEntry);
  menuPlayEntry_[0]->setShortcut(QKeySequence(Qt::Key_Space));
  menuPlayEntry_[1]->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Space));
  menuPlayEntry_[3]->setCheckable(true);
  menuPlayEntry_[3]->setShortcut(QKeySequence("Ctrl+B"));
  // Space is the list's while a song's name is typed, and a button's while it has the focus.
  songList_->installEventFilter(this);
  for (QPushButton* b : dumpRplButton_) b->installEventFilter(this);
  for (QRadioButton* o : formatOption_) o->installEventFilter(this);
}

void MainForm::OnMenuPlayEntry(int index) {
  // A key on a song the list points at but has not selected (moved with Ctrl and
  // an arrow key) selects it first, as the list's own Space would.
  if ((index == 0 || index == 1) && !transport_->Playing()) {
    QListWidgetItem* current = songList_->currentItem();
    if (current && !current->isSelected() && songList_->isEnabled()) current->setSelected(true);
    SyncSelection();
  }
  switch (index) {
    case 0: transport_->PlayStop(); break;
    case 1: transport_->PlaySeam(); break;
    case 3: transport_->ToggleOriginal(); break;
    case 5:
    case 6: {
      const SongKind kind = kSoundFontKinds[static_cast<std::size_t>(index - 5)];
      RunCommand([this, kind] {
        const std::string path = ui_.ChooseOpenPath(kFilterSoundFont);
        if (path.empty()) return;
        if (!IsSoundFontFile(path)) {
          ui_.ShowMessage(NotASoundFontMessage(path));
          return;
        }
        transport_->SetSoundFont(kind, path);
      });
      break;
    }
    case 7:
      for (SongKind kind : kSoundFontKinds) transport_->SetSoundFont(kind, "");
      break;
    default: break;
  }
  UpdatePlayControls();
}

void MainForm::UpdatePlayControls() {
  const bool loaded = IsLoaded(state_.bank);
  menuPlayEntry_[0]->setText(transport_->Playing() ? "&Stop" : "&Play");
  menuPlayEntry_[0]->setEnabled(loaded);
  menuPlayEntry_[1]->setEnabled(loaded);
  menuPlayEntry_[3]->setEnabled(loaded && transport_->CanCompare());
  menuPlayEntry_[3]->setChecked(transport_->Version() == SongVersion::Original);
  for (std::size_t i = 0; i < kSoundFontKinds.size(); ++i) {
    const std::string chosen = transport_->SoundFont(kSoundFontKinds[i]);
    menuPlayEntry_[5 + i]->setText(SoundFontCaption(kSoundFontKinds[i], chosen));
    menuPlayEntry_[5 + i]->setToolTip(Text(chosen));
  }
  UpdatePlayBar();
}

void MainForm::UpdatePlayBar() {
  playPlace_->setText(transport_->PositionText());
  playLengths_->setText(transport_->LengthsText());
}

bool MainForm::KeepsSpace(QObject* watched, QEvent* event) {
  if (watched == songList_ && event->type() == QEvent::KeyPress) {
    // A character typed into the list starts or goes on with its type-ahead search.
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (!text.isEmpty() && text.at(0).isPrint() && (text != " " || typeAhead_.isValid())) typeAhead_.start();
    return false;
  }
  if (event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Space || (key->modifiers() & ~Qt::ShiftModifier) != Qt::NoModifier) return false;
  bool keep = false;
  if (watched == songList_) {
    keep = typeAhead_.isValid() && typeAhead_.elapsed() < QApplication::keyboardInputInterval();
    if (!keep) typeAhead_.invalidate();
  } else {
    keep = qobject_cast<QAbstractButton*>(watched) != nullptr;  // a button clicks, an option checks
  }
  if (keep) event->accept();
  return keep;
}

#endif  // TARROW_HAVE_PLAYBACK

void MainForm::OnMenuHelpEntry(int index) {
  if (index == 0) {
    if (!helpForm_) {
      helpForm_ =
          new HelpForm(HelpPageHtml(menuBar(), {dumpRplButton_[0], dumpRplButton_[1], dumpRplButton_[2]}), this);
      helpForm_->setAttribute(Qt::WA_DeleteOnClose);
      helpForm_->move(geometry().topRight() + QPoint(16, 0));
    }
    helpForm_->show();
    helpForm_->raise();
    helpForm_->activateWindow();
  } else if (index == 1) {
    ShowAboutBox(this);
  }
}

void MainForm::OnDumpRplButton(int index) {
  switch (index) {
    case 0: RunCommand([this] { DumpSong(state_, ui_, AsMid()); }); break;
    case 1: InsertAndShow([this] { InsertSong(state_, ui_, AsMid()); }); break;
    case 2: RunCommand([this] { ResetTrack(state_, ui_); }); break;
    default: break;
  }
}

void MainForm::OnSongListClick() {
  ApplyResetTrackRule();
#ifdef TARROW_HAVE_PLAYBACK
  transport_->SelectionChanged();  // while playing, the new song takes over
  UpdatePlayControls();
#endif
  // The song window follows the selection (a click on the selected song too).
  if (songForm_->isVisible() && state_.selectedSong >= 0) {
    songForm_->ShowSong(state_, state_.selectedSong);
    OfferImport();
#ifdef TARROW_HAVE_PLAYBACK
    SyncSongWindowPlay();
#endif
  }
}

#ifdef TARROW_HAVE_PLAYBACK
void MainForm::ConnectSongWindow() {
  // The song window drives the one transport: Play from its picked position,
  // Stop, and the channels its mute and solo leave audible.
  songForm_->SetTransportAvailable(true);
  connect(songForm_, &SongForm::playRequested, this, [this](int id, double seconds) {
    transport_->PlayFrom(id, seconds);
    UpdatePlayControls();
  });
  connect(songForm_, &SongForm::stopRequested, this, [this] {
    transport_->Stop();
    UpdatePlayControls();
  });
  connect(songForm_, &SongForm::seamRequested, this, [this](int id) {
    transport_->PlaySeamOf(id);
    UpdatePlayControls();
  });
  connect(songForm_, &SongForm::pendingLoopChanged, this, &MainForm::SyncPendingLoop);
  connect(songForm_, &SongForm::audibleChannelsChanged, this,
          [this](std::uint16_t mask) { transport_->SetAudibleChannels(mask); });
  connect(transport_.get(), &Transport::StateChanged, songForm_, [this] { SyncSongWindowPlay(); });
  connect(transport_.get(), &Transport::PositionChanged, songForm_, [this] { SyncSongWindowPlay(); });
}

void MainForm::SyncPendingLoop() {
  if (songForm_->isVisible() && songForm_->LoopEdited() && songForm_->SongId() >= 0)
    transport_->SetPendingLoop(PendingLoop{songForm_->SongId(),
                                           TickLoopChoice(songForm_->EditedLoopStart(), songForm_->EditedLoopEnd()),
                                           songForm_->Roll()->BeatsPerBar()});
  else
    transport_->ClearPendingLoop();
  UpdatePlayControls();
}

void MainForm::SyncSongWindowPlay() {
  // Its playhead follows the play while the transport plays what the window
  // shows: the same slot in the version the slot now holds (not its original).
  const bool shows = transport_->Playing() && transport_->SongId() == songForm_->SongId() &&
                     transport_->Version() == SongVersion::Current;
  songForm_->SetPlaying(shows);
  songForm_->ShowPlayPosition(shows ? transport_->Position().seconds : -1);
}
#endif

void MainForm::OnMenuViewEntry(int index) {
  if (index == 0) ShowSongWindow();
}

void MainForm::ShowSongWindow() {
  if (busy_ || !IsLoaded(state_.bank)) return;
  SyncSelection();
  songForm_->ShowSong(state_, state_.selectedSong);
  OfferImport();
#ifdef TARROW_HAVE_PLAYBACK
  SyncSongWindowPlay();
#endif
  if (!songForm_->isVisible()) {
    const QByteArray kept = KeptSongWindowGeometry();
    if (kept.isEmpty() || !songForm_->restoreGeometry(kept))
      songForm_->move(frameGeometry().topRight() + QPoint(16, 0));
  }
  songForm_->show();
  songForm_->raise();
  songForm_->activateWindow();
}

void MainForm::InsertAndShow(const std::function<void()>& insert) {
  SyncSelection();
  const int id = state_.selectedSong;
  if (id < 0 || id >= state_.bank.songCount) return RunCommand(insert);
  const SongSlot before = state_.bank.slots[static_cast<std::size_t>(id)];
  RunCommand(insert);
  const SongSlot& after = state_.bank.slots[static_cast<std::size_t>(id)];
  if (after.data == before.data && after.modified == before.modified) return;  // nothing was replaced
  // The replaced song at once, as the game will play it, and what the import did.
  detailsLink_->setVisible(!state_.lastImports.empty());
  ShowSongWindow();
}

void MainForm::ApplySongLoop(int id, std::int64_t startTick, std::int64_t endTick) {
  if (!IsLoaded(state_.bank) || id < 0 || id >= state_.bank.songCount) return;
  // The song the window shows is the one changed: the list selects it first.
  songList_->setCurrentRow(id);
  const LoopChoice loop = TickLoopChoice(startTick, endTick);
  RunCommand([this, loop] { ApplyLoop(state_, ui_, loop, songForm_->Roll()->BeatsPerBar()); });
}

void MainForm::OfferImport() { songForm_->SetImport(ImportOfSlot(state_, songForm_->SongId())); }

void MainForm::ShowImportReport() {
  if (state_.lastImports.empty()) return;
  // From the song window: its song's report; from the status area: all of them.
  std::vector<SongImport> shown;
  if (sender() == songForm_) {
    for (const SongImport& import : state_.lastImports)
      if (import.id == songForm_->SongId()) shown.push_back(import);
  }
  if (shown.empty()) shown = state_.lastImports;
  if (reportForm_) reportForm_->close();
  QWidget* owner = sender() == songForm_ ? static_cast<QWidget*>(songForm_) : this;
  reportForm_ = new ImportReportForm(shown, state_.useLongTitles, owner);
  reportForm_->setAttribute(Qt::WA_DeleteOnClose);
  reportForm_->show();
  reportForm_->raise();
  reportForm_->activateWindow();
}

void MainForm::OpenLibraryPath(const std::string& path) {
  RunCommand([this, &path] {
    ui_.AnswerNextOpen(path);
    OpenDll(state_, ui_);
    ui_.ClearPendingOpen();  // the discard question may have stopped the flow before it
  });
}

void MainForm::OpenLibraryWhenShown(const std::string& path) {
  QWindow* window = windowHandle();
  if (window && window->isExposed()) {
    QTimer::singleShot(0, this, [this, path] { OpenLibraryPath(path); });
    return;
  }
  // Before the window manager has placed the window, a box would not know where
  // the window is: wait until the window is on screen.
  startPath_ = path;
  if (!window) {
    create();  // the native window, so that its first exposure can be watched
    window = windowHandle();
  }
  if (window) window->installEventFilter(this);
}

void MainForm::InsertFilePath(const std::string& path) {
  const bool asMid = QFileInfo(Text(path)).suffix().compare("mid", Qt::CaseInsensitive) == 0;
  InsertAndShow([this, &path, asMid] {
    ui_.AnswerNextOpen(path);
    InsertSong(state_, ui_, asMid);
    ui_.ClearPendingOpen();
  });
}

// ---- closing ----------------------------------------------------------------

bool MainForm::QueryUnload() { return ConfirmClose(state_, ui_); }

void MainForm::closeEvent(QCloseEvent* event) {
  if (busy_) {
    // A command is still at work on the bank: it ends first.
    QApplication::beep();
    event->ignore();
    return;
  }
  if (closeConfirmed_ || QueryUnload()) {
#ifdef TARROW_HAVE_PLAYBACK
    transport_->Stop();
#endif
    KeepWindowGeometry(saveGeometry());
    if (songForm_->isVisible()) KeepSongWindowGeometry(songForm_->saveGeometry());
    songForm_->close();
    if (reportForm_) reportForm_->close();
    if (helpForm_) helpForm_->close();
    event->accept();
  } else {
    event->ignore();
  }
}

void MainForm::CommitData(QSessionManager& manager) {
  if (!manager.allowsInteraction()) return;
  if (QueryUnload()) {
    closeConfirmed_ = true;  // the close that follows does not ask again
    manager.release();
  } else {
    manager.cancel();
  }
}

// ---- layout -----------------------------------------------------------------

void MainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!captured_ || isMinimized()) return;
  const LayoutResult result =
      ApplyLayout(layout_, false, PixelsToTwips(width(), LogicalDpiX(this)), PixelsToTwips(height(), LogicalDpiY(this)),
                  client_->width(), client_->height());
  if (result.resizeWindow) {
    resize(std::max(width(), TwipsToPixels(result.outerWidthTwips, LogicalDpiX(this))),
           std::max(height(), TwipsToPixels(result.outerHeightTwips, LogicalDpiY(this))));
  }
  ApplyTitleChoice();
  LayOutControls();
}

void MainForm::ApplyTitleChoice() {
  // A running batch names its files from the title choice: it changes afterwards.
  if (busy_ || !captured_ || isMinimized()) return;
  const LayoutResult result =
      ApplyLayout(layout_, false, PixelsToTwips(width(), LogicalDpiX(this)), PixelsToTwips(height(), LogicalDpiY(this)),
                  client_->width(), client_->height());
  if (result.longTitles != state_.useLongTitles) {
    state_.useLongTitles = result.longTitles;
    RefreshSongList();
  }
}

void MainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Restored from a minimised state: lay the controls out again.
  if (event->type() == QEvent::WindowStateChange && !isMinimized()) LayOutControls();
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  if (busy_ && IsUserInput(event->type())) {
    // Input meant for this window (its widgets, its native window, its menu
    // entries' shortcuts); the boxes a command shows take theirs as usual.
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* action = qobject_cast<QAction*>(watched);
    if ((widget && widget->window() == this) || watched == windowHandle() ||
        (action && std::find(actions_.begin(), actions_.end(), action) != actions_.end()))
      return true;
  }
#ifdef TARROW_HAVE_PLAYBACK
  if (KeepsSpace(watched, event)) return true;
#endif
  if (watched == windowHandle() && event->type() == QEvent::Expose && !startPath_.empty() &&
      windowHandle()->isExposed()) {
    windowHandle()->removeEventFilter(this);
    const std::string path = std::exchange(startPath_, std::string());
    QTimer::singleShot(0, this, [this, path] { OpenLibraryPath(path); });
  }
  if (watched == client_ && event->type() == QEvent::Resize) LayOutControls();
  return QMainWindow::eventFilter(watched, event);
}

void MainForm::LayOutControls() {
  if (!captured_ || isMinimized()) return;
  const LayoutResult result =
      ApplyLayout(layout_, false, PixelsToTwips(width(), LogicalDpiX(this)), PixelsToTwips(height(), LogicalDpiY(this)),
                  client_->width(), client_->height());
  const std::array<QWidget*, kLayoutControlCount> controls{songList_,         statusLabel_,      dumpRplButton_[0],
                                                           dumpRplButton_[1], dumpRplButton_[2], formatLabel_,
                                                           formatOption_[0],  formatOption_[1]};
  for (std::size_t i = 0; i < controls.size(); ++i) controls[i]->setGeometry(ToQRect(result.controls[i]));
  // The progress bar sits at the right end of the status line.
  const QRect status = statusLabel_->geometry();
  const int barWidth = std::min(status.width() / 3, TwipsToPixels(1800, scale_.dpiX));
  progressBar_->setGeometry(status.right() - barWidth + 1, status.top(), barWidth, status.height());
  const int linkWidth = detailsLink_->sizeHint().width();
  detailsLink_->setGeometry(status.right() - linkWidth + 1, status.top(), linkWidth, status.height());
}

// ---- drops ------------------------------------------------------------------

MainForm::DragKind MainForm::Classify(const QMimeData* mime, std::string* path) const {
  if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return DragKind::None;
  for (const QUrl& url : mime->urls())
    if (!url.isLocalFile()) return DragKind::None;
  if (mime->urls().size() > 1) return DragKind::Several;
  const QFileInfo info(mime->urls().first().toLocalFile());
  if (path) *path = QDir::toNativeSeparators(info.absoluteFilePath()).toStdString();
  if (info.isDir()) return DragKind::Folder;
  if (!info.isFile()) return DragKind::None;
  const QString suffix = info.suffix().toLower();
  if (suffix == "dll") return DragKind::Library;
  if (suffix == "mid" || suffix == "bin") return DragKind::Song;
  return DragKind::None;
}

int MainForm::RowAt(const QPoint& windowPos) const {
  if (!IsLoaded(state_.bank) || !songList_->isEnabled()) return -1;
  QWidget* viewport = songList_->viewport();
  const QPoint at = viewport->mapFrom(this, windowPos);
  if (!viewport->rect().contains(at)) return -1;
  const QModelIndex index = songList_->indexAt(at);
  return index.isValid() && index.row() < state_.bank.songCount ? index.row() : -1;
}

int MainForm::DropRow() const { return songListDelegate_->DropRow(); }

void MainForm::SetDropRow(int row) {
  if (songListDelegate_->DropRow() == row) return;
  songListDelegate_->SetDropRow(row);
  songList_->viewport()->update();
}

void MainForm::dragEnterEvent(QDragEnterEvent* event) {
  const DragKind kind = Classify(event->mimeData(), nullptr);
  // A song file is taken only over a song (see the moves); several files and
  // folders are taken so that the drop can say why it refuses them.
  if (kind == DragKind::Song) {
    if (IsLoaded(state_.bank)) event->acceptProposedAction();
  } else if (kind != DragKind::None) {
    event->acceptProposedAction();
  }
}

void MainForm::dragMoveEvent(QDragMoveEvent* event) {
  if (Classify(event->mimeData(), nullptr) != DragKind::Song) {
    event->acceptProposedAction();
    return;
  }
  const QPoint pos = event->position().toPoint();
  const int row = RowAt(pos);
  SetDropRow(row);
  if (row < 0) {
    event->ignore();
    return;
  }
  // Near the list's top or bottom edge, the list scrolls on to the rows beyond.
  const QPoint at = songList_->viewport()->mapFrom(this, pos);
  const int edge = songList_->sizeHintForRow(0);
  QScrollBar* bar = songList_->verticalScrollBar();
  if (at.y() < edge) bar->setValue(bar->value() - 1);
  if (at.y() > songList_->viewport()->height() - edge) bar->setValue(bar->value() + 1);
  event->acceptProposedAction();
}

void MainForm::dragLeaveEvent(QDragLeaveEvent* event) {
  SetDropRow(-1);
  QMainWindow::dragLeaveEvent(event);
}

void MainForm::dropEvent(QDropEvent* event) {
  std::string path;
  const DragKind kind = Classify(event->mimeData(), &path);
  const int row = kind == DragKind::Song ? RowAt(event->position().toPoint()) : -1;
  SetDropRow(-1);
  if (kind == DragKind::None || (kind == DragKind::Song && row < 0)) return;
  event->acceptProposedAction();
  // The command runs once the drop has finished, so its dialogs do not block the drag.
  QTimer::singleShot(0, this, [this, kind, path, row] {
    switch (kind) {
      case DragKind::Several: ui_.ShowMessage(Message{kDropSeveral}); break;
      case DragKind::Folder: ui_.ShowMessage(Message{kDropFolder, Icon::Error, Buttons::Ok, path}); break;
      case DragKind::Library: OpenLibraryPath(path); break;
      case DragKind::Song:
        songList_->setCurrentRow(row);  // the song under the pointer is the one replaced
        InsertFilePath(path);
        break;
      case DragKind::None: break;
    }
  });
}
