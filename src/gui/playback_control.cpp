#include "gui/playback_control.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <array>

#include "app/loop_commands.h"
#include "app/window/playback.h"
#include "gui/piano_roll.h"
#include "gui/song_form.h"
#include "gui/transport.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

SongKind KindOf(PlaybackControl::Kind kind) { return kind == PlaybackControl::Kind::FM ? SongKind::FM : SongKind::GM; }

QString FileNameOf(const std::string& path) { return QFileInfo(Text(path)).fileName(); }

}  // namespace

PlaybackControl::PlaybackControl(const AppState& state, Ui& ui, QObject* parent)
    : QObject(parent), state_(state), ui_(ui), transport_(new Transport(state, ui, this)) {
  connect(transport_, &Transport::StateChanged, this, [this] {
    UpdatePlayBar();
    SyncSongWindowPlay();
    Q_EMIT Changed();
  });
  connect(transport_, &Transport::PositionChanged, this, [this] {
    UpdatePlayBar();
    SyncSongWindowPlay();
  });
}

PlaybackControl::~PlaybackControl() = default;

bool PlaybackControl::Available() { return true; }

Transport& PlaybackControl::PlayTransport() { return *transport_; }

// ---- commands -------------------------------------------------------------------

void PlaybackControl::PlayStop() { transport_->PlayStop(); }

void PlaybackControl::PlaySeam() { transport_->PlaySeam(); }

void PlaybackControl::ToggleOriginal() { transport_->ToggleOriginal(); }

void PlaybackControl::ChooseSoundFont(Kind kind) {
  const std::string path = ui_.ChooseOpenPath(kFilterSoundFont);
  if (path.empty()) return;
  if (!IsSoundFontFile(path)) {
    ui_.ShowMessage(NotASoundFontMessage(path));
    return;
  }
  transport_->SetSoundFont(KindOf(kind), path);
}

void PlaybackControl::UseDefaultSoundFonts() {
  for (Kind kind : {Kind::FM, Kind::GM}) transport_->SetSoundFont(KindOf(kind), "");
}

bool PlaybackControl::Playing() const { return transport_->Playing(); }

bool PlaybackControl::CanCompare() const { return transport_->CanCompare(); }

bool PlaybackControl::HearsOriginal() const { return transport_->Version() == SongVersion::Original; }

// "&FM SoundFont: OPL-3_FM_128M.sf2 ...": the file chosen, or the default the
// system has ("default: ..."), or that it has none.
QString PlaybackControl::SoundFontCaption(Kind kind) const {
  const SongKind songKind = KindOf(kind);
  const std::string chosen = transport_->SoundFont(songKind);
  const QString name = Text(std::string(DefaultSoundFont(songKind).kindName));
  QString file;
  if (!chosen.empty()) {
    file = FileNameOf(chosen);
  } else {
    const SoundFontFound found = SoundFontFor(songKind, "");
    file = found.ok() ? "default, " + FileNameOf(found.path) : QString("none installed");
  }
  file.replace("&", "&&");  // a file name's "&" is no mnemonic
  return QString("&%1 SoundFont: %2 ...").arg(name, file);
}

QString PlaybackControl::SoundFontPath(Kind kind) const { return Text(transport_->SoundFont(KindOf(kind))); }

QString PlaybackControl::DefaultSoundFontsTip() const {
  const std::string fm(DefaultSoundFont(SongKind::FM).package);
  const std::string gm(DefaultSoundFont(SongKind::GM).package);
  return Text("Hear the FM songs through " + fm + " and the GM songs through " + gm +
              " again (or the SoundFont that TARROW_SOUNDFONT names)");
}

// ---- the window's parts -----------------------------------------------------------

void PlaybackControl::AddPlayBar(QStatusBar* bar) {
  playPlace_ = new QLabel(bar);
  playPlace_->setObjectName("PlayPlace");
  playPlace_->setToolTip("Where the play stands and how long one play through the song lasts");
  playLengths_ = new QLabel(bar);
  playLengths_->setObjectName("PlayLengths");
  playLengths_->setToolTip("The song's intro and loop");
  bar->setObjectName("PlayBar");
  bar->setSizeGripEnabled(false);
  bar->addWidget(playPlace_, 1);
  bar->addPermanentWidget(playLengths_);
  // One line high whether it shows a song or none, so that the client area keeps its size.
  for (QLabel* label : {playPlace_, playLengths_}) label->setMinimumHeight(label->fontMetrics().height());
  playLengths_->setContentsMargins(0, 0, 4, 0);
  bar->setFixedHeight(bar->sizeHint().height());
  UpdatePlayBar();
}

void PlaybackControl::UpdatePlayBar() {
  if (!playPlace_) return;
  playPlace_->setText(transport_->PositionText());
  playLengths_->setText(transport_->LengthsText());
}

void PlaybackControl::ShareSpace(QWidget* window, QAbstractItemView* typeAhead) {
  window->installEventFilter(this);
  if (typeAhead) {
    typeAhead_ = typeAhead;
    typeAhead->installEventFilter(this);
  }
}

bool PlaybackControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == typeAhead_ && event->type() == QEvent::KeyPress) {
    // A character typed into the list starts or goes on with its type-ahead search.
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (!text.isEmpty() && text.at(0).isPrint() && (text != " " || typed_.isValid())) typed_.start();
    return false;
  }
  if (event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Space || (key->modifiers() & ~Qt::ShiftModifier) != Qt::NoModifier) return false;
  bool keep = false;
  if (watched == typeAhead_) {
    keep = typed_.isValid() && typed_.elapsed() < QApplication::keyboardInputInterval();
    if (!keep) typed_.invalidate();
  } else {
    // The key has come up from the focus widget to its window: a button clicks,
    // an option checks.
    keep = qobject_cast<QAbstractButton*>(QApplication::focusWidget()) != nullptr;
  }
  if (keep) event->accept();
  return keep;
}

void PlaybackControl::Attach(SongForm* songWindow) {
  songWindow_ = songWindow;
  // The song window drives the one transport: Play from its picked position,
  // Stop, and the channels its mute and solo leave audible.
  songWindow->SetTransportAvailable(true);
  connect(songWindow, &SongForm::playRequested, this, [this](int id, double seconds) {
    transport_->PlayFrom(id, seconds);
    Q_EMIT Changed();
  });
  connect(songWindow, &SongForm::stopRequested, this, [this] {
    transport_->Stop();
    Q_EMIT Changed();
  });
  connect(songWindow, &SongForm::seamRequested, this, [this](int id) {
    transport_->PlaySeamOf(id);
    Q_EMIT Changed();
  });
  connect(songWindow, &SongForm::pendingLoopChanged, this, &PlaybackControl::SyncPendingLoop);
  connect(songWindow, &SongForm::audibleChannelsChanged, this,
          [this](std::uint16_t mask) { transport_->SetAudibleChannels(mask); });
}

void PlaybackControl::SyncPendingLoop() {
  SongForm* song = songWindow_;
  if (song && song->isVisible() && song->LoopEdited() && song->SongId() >= 0)
    transport_->SetPendingLoop(PendingLoop{
        song->SongId(), TickLoopChoice(song->EditedLoopStart(), song->EditedLoopEnd()), song->Roll()->BeatsPerBar()});
  else
    transport_->ClearPendingLoop();
  Q_EMIT Changed();
}

void PlaybackControl::SyncSongWindowPlay() {
  if (!songWindow_) return;
  // Its playhead follows the play while the transport plays what the window
  // shows: the same slot in the version the slot now holds (not its original).
  const bool shows = transport_->Playing() && transport_->SongId() == songWindow_->SongId() &&
                     transport_->Version() == SongVersion::Current;
  songWindow_->SetPlaying(shows);
  songWindow_->ShowPlayPosition(shows ? transport_->Position().seconds : -1);
}

// ---- what the window tells ------------------------------------------------------------

void PlaybackControl::SelectionChanged() {
  transport_->SelectionChanged();  // while playing, the new song takes over
  UpdatePlayBar();
  SyncSongWindowPlay();
  Q_EMIT Changed();
}

void PlaybackControl::SongsChanged() {
  transport_->SongsChanged();  // a song that changed plays its content as it now is
  UpdatePlayBar();
  SyncSongWindowPlay();
  Q_EMIT Changed();
}

void PlaybackControl::SongWindowChanged() { SyncSongWindowPlay(); }

void PlaybackControl::Stop() { transport_->Stop(); }
