#include "gui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSessionManager>
#include <QTimer>
#include <QUrl>

#include "app/loop_set_model.h"
#include "gui/loop_set_form.h"
#include "gui/stdz_ctrl_form.h"
#include "gui/twips.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

QRect ToQRect(const LayoutRect& r) { return {r.left, r.top, r.width, r.height}; }

}  // namespace

MainForm::MainForm(QWidget* parent) : MainForm(std::make_unique<QtUi>(), parent) {}

MainForm::MainForm(std::unique_ptr<QtUi> ui, QWidget* parent)
    : QMainWindow(parent), ownedUi_(std::move(ui)), ui_(*ownedUi_) {
  ui_.SetOwner(this);
  setObjectName("MainForm");
  setWindowTitle(kProgramTitle);
  setAcceptDrops(true);

  ui_.onStatus = [this](const std::string& text) { SetStatusText(text); };
  ui_.onSongListChanged = [this] {
    RefreshSongList();
    ApplyResetTrackRule();
  };
  ui_.onLibraryLoaded = [this] { EnableLibraryControls(); };
  ui_.onProgress = [this](int done, int total) { ShowProgress(done, total); };

  BuildControls();
  BuildMenus();
  StartUp();

  connect(qApp, &QGuiApplication::commitDataRequest, this, &MainForm::CommitData, Qt::DirectConnection);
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
  connect(songList_, &QListWidget::itemSelectionChanged, this, &MainForm::OnSongListClick);
  connect(songList_, &QListWidget::itemClicked, this, &MainForm::OnSongListClick);

  formatLabel_ = new QLabel("File Format:", client_);
  formatLabel_->setObjectName("FormatLabel");
  const std::array<const char*, 2> formats{"&BIN", "&MID"};
  for (std::size_t i = 0; i < formatOption_.size(); ++i) {
    formatOption_[i] = new QRadioButton(formats[i], client_);
    formatOption_[i]->setObjectName(QString("FormatOption%1").arg(i));
  }

  const std::array<const char*, 3> buttons{"&Dump File", "&Insert File", "&Reset Track"};
  for (std::size_t i = 0; i < dumpRplButton_.size(); ++i) {
    dumpRplButton_[i] = new QPushButton(buttons[i], client_);
    dumpRplButton_[i]->setObjectName(QString("DumpRplButton%1").arg(i));
    const int index = static_cast<int>(i);
    connect(dumpRplButton_[i], &QPushButton::clicked, this, [this, index] { OnDumpRplButton(index); });
  }

  statusLabel_ = new QLabel(client_);
  statusLabel_->setObjectName("StatusLabel");

  progressBar_ = new QProgressBar(client_);
  progressBar_->setObjectName("ProgressBar");
  progressBar_->setTextVisible(false);
  progressBar_->hide();

  scale_ = FitScale(this, {{"File Format:", 975, 2},
                           {"&BIN", 735, 24},
                           {"&MID", 735, 24},
                           {"&Dump File", 1215, 16},
                           {"&Insert File", 1215, 16},
                           {"&Reset Track", 1215, 16}});
  // The designed places; the resize rules take over from here.
  const std::array<QWidget*, kLayoutControlCount> controls{songList_,         statusLabel_,      dumpRplButton_[0],
                                                           dumpRplButton_[1], dumpRplButton_[2], formatLabel_,
                                                           formatOption_[0],  formatOption_[1]};
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const LayoutRect& r = kDesignedControlsTwips[i];
    controls[i]->setGeometry(TwipsRect(scale_, r.left, r.top, r.width, r.height));
  }
}

void MainForm::BuildMenus() {
  // One handler per menu, told the entry's index; "-" entries are separators.
  auto addEntries = [this](QMenu* menu, const char* prefix, std::initializer_list<const char*> captions, auto* entries,
                           auto handler) {
    int index = 0;
    for (const char* caption : captions) {
      QAction* action = nullptr;
      if (std::string(caption) == "-") {
        action = menu->addSeparator();
      } else {
        action = menu->addAction(caption);
        connect(action, &QAction::triggered, this, [this, handler, index] { (this->*handler)(index); });
      }
      action->setObjectName(QString("%1%2").arg(prefix).arg(index));
      (*entries)[static_cast<std::size_t>(index)] = action;
      ++index;
    }
  };

  menuFile_ = menuBar()->addMenu("&File");
  menuFile_->setObjectName("MenuFile");
  addEntries(menuFile_, "MenuFileEntry", {"&Open DLL", "&Save DLL", "-", "&Quit"}, &menuFileEntry_,
             &MainForm::OnMenuFileEntry);
  menuFileEntry_[0]->setShortcut(QKeySequence("Ctrl+O"));
  menuFileEntry_[1]->setShortcut(QKeySequence("Ctrl+S"));
  menuFileEntry_[3]->setShortcut(QKeySequence("F4"));

  menuDmpRpl_ = menuBar()->addMenu("Dump/Replace &all");
  menuDmpRpl_->setObjectName("MenuDmpRpl");
  addEntries(menuDmpRpl_, "MenuDmpRplEntry",
             {"Dump all to &BIN", "Dump all to &MID", "&Replace all with BIN", "R&eplace all with MID", "-",
              "Dump &Sys-Ex Init-Data", "Insert Sys-E&x Init-Data"},
             &menuDmpRplEntry_, &MainForm::OnMenuDmpRplEntry);

  menuExtras_ = menuBar()->addMenu("E&xtras");
  menuExtras_->setObjectName("MenuExtras");
  addEntries(menuExtras_, "MenuExtrasEntry",
             {"Convert &BIN -> MID", "Convert &MID -> BIN", "&Decompress BIN", "&Compress BIN"}, &menuExtrasEntry_,
             &MainForm::OnMenuExtrasEntry);

  menuOption_ = menuBar()->addMenu("&Options");
  menuOption_->setObjectName("MenuOption");
  menuOptEx_ = menuOption_->addMenu("&Export -> MID");
  menuOptEx_->setObjectName("MenuOptEx");
  menuOptionEntry_[0] = menuOptEx_->menuAction();
  menuOptionEntry_[0]->setObjectName("MenuOptionEntry0");
  addEntries(menuOptEx_, "MenuOptExEntry", {"Loop &Ctrl 111", "&Loops: 0 ..."}, &menuOptExEntry_,
             &MainForm::OnMenuOptExEntry);
  menuOptExEntry_[0]->setCheckable(true);

  menuOptIm_ = menuOption_->addMenu("&Import -> BIN");
  menuOptIm_->setObjectName("MenuOptIm");
  menuOptionEntry_[1] = menuOptIm_->menuAction();
  menuOptionEntry_[1]->setObjectName("MenuOptionEntry1");
  addEntries(menuOptIm_, "MenuOptImEntry", {"Fix &Loop Points", "&Standardize MIDIs"}, &menuOptImEntry_,
             &MainForm::OnMenuOptImEntry);
  menuOptImEntry_[0]->setCheckable(true);
  menuOptImEntry_[0]->setChecked(true);
  menuOptImEntry_[1]->setCheckable(true);
  menuStdOpt_ = menuOptIm_->addMenu("Standardize &Options");
  menuStdOpt_->setObjectName("MenuStdOpt");
  menuOptImEntry_[2] = menuStdOpt_->menuAction();
  menuOptImEntry_[2]->setObjectName("MenuOptImEntry2");
  addEntries(menuStdOpt_, "MenuStdOptEntry",
             {"XG &Drums", "&No Uncommon Ctrls", "&Controller Options ...", "No &Bank Select on Ch 10"},
             &menuStdOptEntry_, &MainForm::OnMenuStdOptEntry);
  for (std::size_t i : {0u, 1u, 3u}) menuStdOptEntry_[i]->setCheckable(true);
}

void MainForm::StartUp() {
  // 1. The 112 empty slots, none modified, no library.
  state_ = AppState{};

  // 2. The layout as designed: client area, then the window around it.
  const QSize client = TwipsSize(scale_, kDesignedClientWidthTwips, kDesignedClientHeightTwips);
  const QSize window(client.width(), client.height() + menuBar()->sizeHint().height());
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
  songList_->setEnabled(false);
  for (QPushButton* b : dumpRplButton_) b->setEnabled(false);
  formatLabel_->setEnabled(false);
  for (QRadioButton* o : formatOption_) o->setEnabled(false);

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
  songList_->setEnabled(true);
  formatLabel_->setEnabled(true);
  for (QRadioButton* o : formatOption_) o->setEnabled(true);
  dumpRplButton_[0]->setEnabled(true);
  dumpRplButton_[1]->setEnabled(true);
  dumpRplButton_[2]->setEnabled(false);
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

void MainForm::SyncSelection() {
  const QList<QListWidgetItem*> selected = songList_->selectedItems();
  state_.selectedSong = selected.isEmpty() ? -1 : songList_->row(selected.first());
}

bool MainForm::AsMid() const { return formatOption_[1]->isChecked(); }

void MainForm::SetStatusText(const std::string& text) {
  statusLabel_->setText(Text(text));
  statusLabel_->repaint();
}

void MainForm::ShowProgress(int done, int total) {
  if (total <= 0 || done >= total) {
    progressBar_->hide();
    return;
  }
  progressBar_->setRange(0, total);
  progressBar_->setValue(done);
  progressBar_->show();
  progressBar_->repaint();
}

// ---- commands ---------------------------------------------------------------

void MainForm::OnMenuFileEntry(int index) {
  closeConfirmed_ = false;
  SyncSelection();
  switch (index) {
    case 0: OpenDll(state_, ui_); break;
    case 1: SaveDll(state_, ui_); break;
    case 3: close(); break;
    default: break;
  }
}

void MainForm::OnMenuDmpRplEntry(int index) {
  closeConfirmed_ = false;
  SyncSelection();
  switch (index) {
    case 0: DumpAllSongs(state_, ui_, false); break;
    case 1: DumpAllSongs(state_, ui_, true); break;
    case 2: ReplaceAllSongs(state_, ui_, false); break;
    case 3: ReplaceAllSongs(state_, ui_, true); break;
    case 5: DumpInitData(state_, ui_); break;
    case 6: InsertInitData(state_, ui_); break;
    default: break;
  }
  progressBar_->hide();
}

void MainForm::OnMenuExtrasEntry(int index) {
  closeConfirmed_ = false;
  SyncSelection();
  switch (index) {
    case 0: ConvertFile(state_, ui_, false); break;
    case 1: ConvertFile(state_, ui_, true); break;
    case 2: PackFile(state_, ui_, false); break;
    case 3: PackFile(state_, ui_, true); break;
    default: break;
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

void MainForm::OnDumpRplButton(int index) {
  closeConfirmed_ = false;
  SyncSelection();
  switch (index) {
    case 0: DumpSong(state_, ui_, AsMid()); break;
    case 1: InsertSong(state_, ui_, AsMid()); break;
    case 2: ResetTrack(state_, ui_); break;
    default: break;
  }
}

void MainForm::OnSongListClick() { ApplyResetTrackRule(); }

void MainForm::OpenLibraryPath(const std::string& path) {
  closeConfirmed_ = false;
  SyncSelection();
  ui_.AnswerNextOpen(path);
  OpenDll(state_, ui_);
  ui_.ClearPendingOpen();  // the discard question may have stopped the flow before it
}

void MainForm::InsertFilePath(const std::string& path) {
  closeConfirmed_ = false;
  SyncSelection();
  const bool asMid = QFileInfo(Text(path)).suffix().compare("mid", Qt::CaseInsensitive) == 0;
  ui_.AnswerNextOpen(path);
  InsertSong(state_, ui_, asMid);
  ui_.ClearPendingOpen();
}

// ---- closing ----------------------------------------------------------------

bool MainForm::QueryUnload() { return ConfirmClose(state_, ui_); }

void MainForm::closeEvent(QCloseEvent* event) {
  if (closeConfirmed_ || QueryUnload()) {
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
  if (result.longTitles != state_.useLongTitles) {
    state_.useLongTitles = result.longTitles;
    RefreshSongList();
  }
  LayOutControls();
}

void MainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Restored from a minimised state: lay the controls out again.
  if (event->type() == QEvent::WindowStateChange && !isMinimized()) LayOutControls();
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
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
}

// ---- drops ------------------------------------------------------------------

std::string MainForm::DroppedPath(const QMimeData* mime) const {
  if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return {};
  const QUrl url = mime->urls().first();
  if (!url.isLocalFile()) return {};
  const QFileInfo info(url.toLocalFile());
  if (!info.isFile()) return {};
  return info.absoluteFilePath().toStdString();
}

void MainForm::dragEnterEvent(QDragEnterEvent* event) {
  const std::string path = DroppedPath(event->mimeData());
  if (path.empty()) return;
  const QString suffix = QFileInfo(Text(path)).suffix().toLower();
  SyncSelection();
  const bool canInsert = IsLoaded(state_.bank) && state_.selectedSong >= 0;
  if (suffix == "dll" || ((suffix == "mid" || suffix == "bin") && canInsert)) event->acceptProposedAction();
}

void MainForm::dropEvent(QDropEvent* event) {
  const std::string path = DroppedPath(event->mimeData());
  if (path.empty()) return;
  event->acceptProposedAction();
  const bool library = QFileInfo(Text(path)).suffix().compare("dll", Qt::CaseInsensitive) == 0;
  // Run the command once the drop has finished, so its dialogs do not block the drag.
  QTimer::singleShot(0, this, [this, path, library] {
    if (library) {
      OpenLibraryPath(path);
    } else {
      InsertFilePath(path);
    }
  });
}
