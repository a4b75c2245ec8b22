#include "gui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSessionManager>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "app/loop_commands.h"
#include "gui/bank_undo.h"
#include "gui/contrast_style.h"
#include "gui/drop_target.h"
#include "gui/help_form.h"
#include "gui/import_report_form.h"
#include "gui/piano_roll.h"
#include "gui/playback_control.h"
#include "gui/song_form.h"
#include "gui/song_list_delegate.h"
#include "gui/twips.h"
#include "gui/window_commands.h"
#include "gui/window_settings.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QRect ToQRect(const LayoutRect& r) { return {r.left, r.top, r.width, r.height}; }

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

  playback_ = new PlaybackControl(state_, ui_, this);
  BuildControls();
  commands_ = new CommandActions(CommandTargets{this, playback_, songForm_}, this, menuBar());
  commands_->ShareWith(songForm_);
  playback_->ListOutputs(commands_->Menu("MenuMidiOutput"), commands_->Menu("MenuAudioOutput"));
  connect(playback_, &PlaybackControl::Changed, this, &MainForm::UpdateCommands);
  connect(undoStack_, &QUndoStack::indexChanged, this, &MainForm::UpdateCommands);
  connect(undoStack_, &QUndoStack::cleanChanged, this, &MainForm::UpdateCommands);
  // Space is the list's while a song's name is typed, and a button's while it has the focus.
  playback_->ShareSpace(this, songList_);
  playback_->ShareSpace(songForm_);
  playback_->Attach(songForm_);
  FitMenuBar();
  StartUp();

  // The size and place of the last run; the designed size stays the minimum.
  const QByteArray geometry = KeptWindowGeometry();
  if (!geometry.isEmpty()) restoreGeometry(geometry);

  connect(qApp, &QGuiApplication::commitDataRequest, this, &MainForm::CommitData, Qt::DirectConnection);
}

MainForm::~MainForm() {
  // The song window goes with the children, after the playback: nothing it says
  // on its way (hidden with this window) reaches a window half gone.
  QObject::disconnect(songForm_, nullptr, this, nullptr);
  QObject::disconnect(songForm_, nullptr, playback_, nullptr);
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

  // The song buttons run their commands of the table, in its order.
  std::size_t button = 0;
  for (const WindowCommand& command : WindowCommands()) {
    if (command.place != kSongButtons || button >= dumpRplButton_.size()) continue;
    QPushButton* b = new QPushButton(Text(command.caption), client_);
    b->setObjectName(QString("DumpRplButton%1").arg(button));
    b->setToolTip(Text(command.tip));
    const std::string_view id = command.id;
    connect(b, &QPushButton::clicked, this, [this, id] { commands_->Action(id)->trigger(); });
    dumpRplButton_[button++] = b;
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

  laidOut_ = {songList_,         statusLabel_, dumpRplButton_[0], dumpRplButton_[1],
              dumpRplButton_[2], formatLabel_, formatOption_[0],  formatOption_[1]};

  // The play bar, below the designed client area.
  if (PlaybackControl::Available()) playback_->AddPlayBar(statusBar());

  dropTarget_ = new DropTarget(
      this, songList_, songListDelegate_, state_, ui_, [this](const std::string& path) { OpenLibraryPath(path); },
      [this](int row, const std::string& path) {
        songList_->setCurrentRow(row);  // the song under the pointer is the one replaced
        InsertFilePath(path);
      });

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
  for (std::size_t i = 0; i < laidOut_.size(); ++i) {
    const LayoutRect& r = kDesignedControlsTwips[i];
    laidOut_[i]->setGeometry(TwipsRect(scale_, r.left, r.top, r.width, r.height));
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
  playback_->SongsChanged();  // a song that changed plays its content as it now is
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
  const QStatusBar* playBar = findChild<QStatusBar*>("PlayBar");
  const QSize window(client.width(),
                     client.height() + menuBar()->sizeHint().height() + (playBar ? playBar->sizeHint().height() : 0));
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
  // 4. The start values of the options; the menus' check marks show them.
  state_.options = ConversionOptions{};

  // 5. Everything that needs a library waits for one (the menus' rules say so).
  songList_->setEnabled(false);
  for (QPushButton* b : dumpRplButton_) b->setEnabled(false);
  formatLabel_->setEnabled(false);
  for (QRadioButton* o : formatOption_) o->setEnabled(false);

  // 6. MID; 7.-9. the menus from the options.
  formatOption_[1]->setChecked(true);
  UpdateCommands();

  // 10. The 112 names, short titles.
  state_.useLongTitles = false;
  songList_->clear();
  for (int id = 0; id < kSongCount; ++id) songList_->addItem(Text(SongName(id, false)));

  // 11.
  SetStatusText("Ready.");
}

void MainForm::EnableLibraryControls() {
  songList_->setEnabled(true);
  formatLabel_->setEnabled(true);
  for (QRadioButton* o : formatOption_) o->setEnabled(true);
  dumpRplButton_[0]->setEnabled(true);
  dumpRplButton_[1]->setEnabled(true);
  dumpRplButton_[2]->setEnabled(false);
  UpdateCommands();
}

void MainForm::UpdateCommands() {
  if (commands_) commands_->Update();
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

SongFormat MainForm::ChosenFormat() const { return formatOption_[1]->isChecked() ? SongFormat::Midi : SongFormat::Bin; }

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
  LayOut();  // a resize while the command ran may switch the titles now
  UpdateTitle();
  playback_->SongsChanged();  // a song that changed plays its new content
  UpdateCommands();
}

void MainForm::ShowLastImports() {
  detailsLink_->setVisible(!state_.lastImports.empty());
  OfferImport();
}

void MainForm::SelectPointedSong() {
  QListWidgetItem* current = songList_->currentItem();
  if (current && !current->isSelected() && songList_->isEnabled()) current->setSelected(true);
  SyncSelection();
}

void MainForm::ShowHelp() {
  if (!helpForm_) {
    helpForm_ = new HelpForm(HelpPageHtml(*commands_), this);
    helpForm_->setAttribute(Qt::WA_DeleteOnClose);
    helpForm_->move(geometry().topRight() + QPoint(16, 0));
  }
  helpForm_->show();
  helpForm_->raise();
  helpForm_->activateWindow();
}

void MainForm::OnSongListClick() {
  ApplyResetTrackRule();
  playback_->SelectionChanged();  // while playing, the new song takes over
  // The song window follows the selection (a click on the selected song too).
  if (songForm_->isVisible() && state_.selectedSong >= 0) {
    songForm_->ShowSong(state_, state_.selectedSong);
    OfferImport();
    playback_->SongWindowChanged();
  }
}

void MainForm::ShowSongWindow() {
  if (busy_ || !IsLoaded(state_.bank)) return;
  SyncSelection();
  songForm_->ShowSong(state_, state_.selectedSong);
  OfferImport();
  playback_->SongWindowChanged();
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
  const SongFormat format =
      QFileInfo(Text(path)).suffix().compare("mid", Qt::CaseInsensitive) == 0 ? SongFormat::Midi : SongFormat::Bin;
  InsertAndShow([this, &path, format] {
    ui_.AnswerNextOpen(path);
    InsertSong(state_, ui_, format);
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
    playback_->Stop();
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

void MainForm::LayOut() {
  if (!captured_ || isMinimized()) return;
  const LayoutResult result =
      ApplyLayout(layout_, PixelsToTwips(width(), LogicalDpiX(this)), PixelsToTwips(height(), LogicalDpiY(this)),
                  client_->width(), client_->height());
  if (result.resizeWindow) {
    // The new size lays the controls out again.
    resize(std::max(width(), TwipsToPixels(result.outerWidthTwips, LogicalDpiX(this))),
           std::max(height(), TwipsToPixels(result.outerHeightTwips, LogicalDpiY(this))));
    return;
  }
  // A running batch names its files from the title choice: it changes afterwards.
  if (!busy_ && result.longTitles != state_.useLongTitles) {
    state_.useLongTitles = result.longTitles;
    RefreshSongList();
  }
  for (std::size_t i = 0; i < laidOut_.size(); ++i) laidOut_[i]->setGeometry(ToQRect(result.controls[i]));
  // The progress bar sits at the right end of the status line.
  const QRect status = statusLabel_->geometry();
  const int barWidth = std::min(status.width() / 3, TwipsToPixels(1800, scale_.dpiX));
  progressBar_->setGeometry(status.right() - barWidth + 1, status.top(), barWidth, status.height());
  const int linkWidth = detailsLink_->sizeHint().width();
  detailsLink_->setGeometry(status.right() - linkWidth + 1, status.top(), linkWidth, status.height());
}

void MainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Restored from a minimised state: lay the controls out again.
  if (event->type() == QEvent::WindowStateChange && !isMinimized()) LayOut();
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  if (busy_ && IsUserInput(event->type())) {
    // Input meant for this window (its widgets, its native window, its commands'
    // shortcuts); the boxes a command shows take theirs as usual.
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* action = qobject_cast<QAction*>(watched);
    const auto& actions = commands_->Actions();
    if ((widget && widget->window() == this) || watched == windowHandle() ||
        (action && std::find(actions.begin(), actions.end(), action) != actions.end()))
      return true;
  }
  if (watched == windowHandle() && event->type() == QEvent::Expose && !startPath_.empty() &&
      windowHandle()->isExposed()) {
    windowHandle()->removeEventFilter(this);
    const std::string path = std::exchange(startPath_, std::string());
    QTimer::singleShot(0, this, [this, path] { OpenLibraryPath(path); });
  }
  // The client area follows every new size of the window: one layout pass.
  if (watched == client_ && event->type() == QEvent::Resize) LayOut();
  return QMainWindow::eventFilter(watched, event);
}

int MainForm::DropRow() const { return dropTarget_->DropRow(); }
