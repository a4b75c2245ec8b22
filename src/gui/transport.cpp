#include "gui/transport.h"

#include <QThread>
#include <algorithm>
#include <utility>

#include "app/render_commands.h"
#include "gui/window_settings.h"
#include "play/midi_out.h"

namespace {

// The display follows the play this often.
constexpr int kTickMs = 40;

std::size_t KindIndex(SongKind kind) { return kind == SongKind::FM ? 0 : 1; }
// "FM" or "GM": the settings key of a kind's SoundFont.
QString KindKey(SongKind kind) {
  const std::string_view name = DefaultSoundFont(kind).kindName;
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

Transport::Transport(const AppState& state, Ui& ui, QObject* parent) : QObject(parent), state_(state), ui_(ui) {
  for (SongKind kind : {SongKind::FM, SongKind::GM})
    soundFonts_[KindIndex(kind)] = KeptSoundFont(KindKey(kind)).toStdString();
  output_.midiPort = KeptPlayOutput("midiPort", QString::fromStdString(DefaultMidiPort())).toStdString();
  output_.driver = KeptPlayOutput("audioDriver").toStdString();
  output_.device = KeptPlayOutput("audioDevice").toStdString();
  player_ = MakePlayer(output_);
  control_ = new QThread;
  control_->setObjectName("PlaybackControl");
  controlContext_ = new QObject;
  controlContext_->moveToThread(control_);
  control_->start();
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &Transport::Tick);
}

Transport::~Transport() {
  timer_.stop();
  // The last job stops the player and ends the thread once every earlier job has run.
  Post([player = player_, thread = control_] {
    player->Stop();
    thread->quit();
  });
  // Earlier jobs use `this` to send their answers, so the thread must have ended before the
  // members go. Only then can the context object, which belongs to that thread, be deleted from
  // here.
  control_->wait();
  delete controlContext_;
  delete control_;
}

void Transport::Post(std::function<void()> job) {
  // The queued call runs in the thread of controlContext_, so jobs run one at a time in the order
  // they were posted.
  QMetaObject::invokeMethod(controlContext_, std::move(job), Qt::QueuedConnection);
}

void Transport::UsePlayerSettings(const PlayerSettings& settings) {
  if (playing_) StopNow();
  Post([old = player_] { old->Stop(); });
  player_ = MakePlayer(settings);
  outputWarned_ = false;
  player_->SetAudibleChannels(audible_);
}

void Transport::SetOutput(const std::string& midiPort, const std::string& driver, const std::string& device) {
  output_.midiPort = midiPort;
  output_.driver = driver;
  output_.device = device;
  KeepPlayOutput("midiPort", QString::fromStdString(midiPort));
  KeepPlayOutput("audioDriver", QString::fromStdString(driver));
  KeepPlayOutput("audioDevice", QString::fromStdString(device));
  UsePlayerSettings(output_);
  Q_EMIT StateChanged();
}

// ---- reading songs ----------------------------------------------------------

PlayableSong Transport::Read(int id, SongVersion version) const {
  // The pending loop applies only to its own slot and never to the original, which A/B must play
  // unchanged.
  if (version == SongVersion::Current && pending_ && pending_->id == id) return ReadPendingLoopSong(state_, *pending_);
  return ReadPlayableSong(state_, id, version);
}

SongVersion Transport::VersionFor(int id) const { return id == current_.id ? version_ : SongVersion::Current; }

double Transport::StartOf(const PlayableSong& playable) const {
  // A song without a loop starts at 0 but leaves mode_ at Seam, so the next selected song that has
  // a loop starts at its seam again.
  if (mode_ == StartMode::Seam && playable.song) return SeamStartSeconds(*playable.song).value_or(0);
  return 0;
}

bool Transport::CanCompare() const {
  const int id = current_.id >= 0 ? current_.id : state_.selectedSong;
  return HasOriginal(state_, id);
}

void Transport::ShowSelected() {
  const int id = state_.selectedSong;
  // The A/B choice belongs to one slot: it is dropped when the slot changes and kept when the same
  // slot is shown again.
  if (id != current_.id) version_ = SongVersion::Current;
  current_ = Read(id, version_);
  current_.messages.clear();  // a song that cannot be read says so when it is played
  version_ = current_.version;
  position_ = PlayPosition{};
}

// ---- starting and stopping ----------------------------------------------------

void Transport::Start(PlayableSong playable, double seconds) {
  if (!playable.ok()) {
    Fail(playable.messages);
    return;
  }
  // A MIDI output's synth has sounds of its own: no SoundFont to find.
  SoundFontFound font;
  if (player_->HearsSoundFonts()) {
    font = SoundFontForSong(playable.id, soundFonts_[0], soundFonts_[1]);
    if (!font.ok()) {
      Fail(font.messages);
      return;
    }
  }
  const std::uint64_t generation = ++generation_;
  const SongVersion before = version_;
  current_ = std::move(playable);
  version_ = current_.version;
  playing_ = true;
  playId_ = 0;
  position_ = PlayPosition{};
  position_.seconds = seconds;
  timer_.start();
  Q_EMIT StateChanged();
  Q_EMIT PositionChanged(position_);
  Post([this, player = player_, song = current_.song, path = font.path, seconds, generation, before] {
    const Messages messages = player->Play(*song, path, seconds);
    const std::uint32_t playId = messages.empty() ? player->LastPlay() : 0;
    const bool outputFailed = player->OutputFailed();
    QMetaObject::invokeMethod(
        this, [=, this] { Started(generation, messages, playId, outputFailed, before); }, Qt::QueuedConnection);
  });
}

void Transport::Started(std::uint64_t generation, const Messages& messages, std::uint32_t playId, bool outputFailed,
                        SongVersion before) {
  if (generation != generation_) return;  // a later start or stop is on its way
  if (!messages.empty()) {
    // Nothing played: what was heard (or chosen) before this start holds, the A/B
    // switch included.
    version_ = before;
    if (!outputFailed) {
      Fail(messages);
    } else if (!outputWarned_) {
      // The output says why it will not open once; every later try gets the
      // status line, until another output is chosen.
      outputWarned_ = true;
      Fail(messages);
    } else {
      Fail({});
      ui_.SetStatus(kNoOutputStatus);
      ui_.Beep();
    }
    return;
  }
  playId_ = playId;
}

void Transport::Fail(const Messages& messages) {
  // Nothing plays after a failure, so that browsing the list does not bring the
  // same box up for every song.
  if (playing_) StopNow();
  // Shown after the stop, so the state is already settled while the user reads.
  for (const Message& message : messages) ui_.ShowMessage(message);
}

void Transport::StopNow() {
  // Makes the answer of a start still under way stale, so that it can neither set playId_ nor
  // report a failure after the stop.
  ++generation_;
  const bool was = playing_;
  playing_ = false;
  playId_ = 0;
  mode_ = StartMode::Beginning;
  timer_.stop();
  Post([player = player_] { player->Stop(); });
  // Resets position_ to the start, so the signal below reports that and not the place where the
  // play stopped.
  ShowSelected();
  if (was) Q_EMIT PositionChanged(position_);
  Q_EMIT StateChanged();
}

void Transport::Tick() {
  if (!playing_ || playId_ == 0) return;
  std::uint32_t id = 0;
  const PlayPosition position = player_->Position(&id);
  // A position that belongs to another play is not taken over.
  if (id == playId_) position_ = position;
  if (!player_->Playing()) {
    StopNow();  // a song without a loop has ended
    return;
  }
  Q_EMIT PositionChanged(position_);
}

// ---- the user's requests --------------------------------------------------------

void Transport::PlayStop() {
  if (playing_) {
    StopNow();
    return;
  }
  const int id = state_.selectedSong;
  if (!IsLoaded(state_.bank) || id < 0) return;
  mode_ = StartMode::Beginning;
  Start(Read(id, VersionFor(id)), 0);
}

void Transport::PlaySeam() { PlaySeamOf(state_.selectedSong); }

void Transport::PlaySeamOf(int id) {
  if (!IsLoaded(state_.bank) || id < 0 || id >= state_.bank.songCount) return;
  PlayableSong playable = Read(id, VersionFor(id));
  if (!playable.ok()) {
    Fail(playable.messages);
    return;
  }
  // Without a loop the method returns before mode_ is set or anything is started, so a running
  // play goes on unchanged.
  const std::optional<double> seam = SeamStartSeconds(*playable.song);
  if (!seam) {
    ui_.SetStatus(kNoLoopStatus);
    ui_.Beep();
    return;
  }
  mode_ = StartMode::Seam;
  Start(std::move(playable), *seam);
}

void Transport::PlayFrom(int id, double seconds) {
  if (!IsLoaded(state_.bank) || id < 0 || id >= state_.bank.songCount) return;
  PlayableSong playable = Read(id, VersionFor(id));
  mode_ = StartMode::Beginning;
  // Keeps the place within the song: -2 becomes 0, and 60 in a song of 45 seconds becomes 45. With
  // no song, Start reports the reason.
  const double at = playable.song ? std::clamp(seconds, 0.0, PlayThroughSeconds(*playable.song)) : 0;
  Start(std::move(playable), at);
}

void Transport::Stop() {
  if (playing_) StopNow();
}

void Transport::ToggleOriginal() {
  const int id = current_.id >= 0 ? current_.id : state_.selectedSong;
  if (!HasOriginal(state_, id)) {
    ui_.Beep();
    return;
  }
  const SongVersion other = VersionFor(id) == SongVersion::Original ? SongVersion::Current : SongVersion::Original;
  PlayableSong playable = Read(id, other);
  if (!playing_) mode_ = StartMode::Beginning;
  // While playing, the other version goes on from the matching place. When stopped, mode_ was just
  // set to Beginning, so StartOf gives 0.
  const double at = !playable.song ? 0
                    : playing_     ? SamePlaceSeconds(*playable.song, position_.seconds)
                                   : StartOf(playable);
  Start(std::move(playable), at);
  // Start sets playing_ without waiting for the control thread, so it is false here only when the
  // start was refused.
  if (playing_) ui_.SetStatus(VersionStatus(current_.version));
}

void Transport::SetAudibleChannels(std::uint16_t mask) {
  audible_ = mask;
  player_->SetAudibleChannels(mask);
}

// ---- what the window tells ---------------------------------------------------------

void Transport::SelectionChanged() {
  const int id = state_.selectedSong;
  if (id < 0 || id == current_.id) return;
  if (!playing_) {
    ShowSelected();
    Q_EMIT StateChanged();
    return;
  }
  // A newly selected slot is heard in its current version, even if the previous slot was playing
  // its original.
  PlayableSong playable = Read(id, SongVersion::Current);
  const double at = StartOf(playable);
  Start(std::move(playable), at);
}

void Transport::SongsChanged() {
  if (!playing_) {
    ShowSelected();
    Q_EMIT StateChanged();
    return;
  }
  // Read with the version playing, so that a command which did not change what is heard does not
  // restart it.
  PlayableSong now = Read(current_.id, version_);
  if (now.packed == current_.packed || (now.song && current_.song && *now.song == *current_.song)) {
    // The same bytes (a replaced slot reset while its original plays), or the same
    // song (the loop that was heard before Apply, now applied): nothing to hear
    // anew, but the version may have become the slot's own.
    current_.packed = std::move(now.packed);
    if (now.version != current_.version) {
      current_.version = version_ = now.version;
      Q_EMIT StateChanged();
    }
    return;
  }
  const double at = StartOf(now);
  Start(std::move(now), at);
}

void Transport::SetPendingLoop(const PendingLoop& loop) {
  // Setting the same loop again must not restart the play.
  if (pending_ == loop) return;
  pending_ = loop;
  PendingChanged();
}

void Transport::ClearPendingLoop() {
  if (!pending_) return;
  pending_.reset();
  PendingChanged();
}

void Transport::PendingChanged() {
  if (!playing_) {
    ShowSelected();
    Q_EMIT StateChanged();
    return;
  }
  if (current_.version != SongVersion::Current) return;  // the original plays, which no loop edit touches
  PlayableSong now = Read(current_.id, SongVersion::Current);
  // Other bytes in the slot: SongsChanged, after the command that put them there,
  // hears the new content.
  if (now.packed != current_.packed) return;
  if (now.song && current_.song && *now.song == *current_.song) return;
  // Only a play begun at a seam goes to the new seam. If the edited song has no seam, it goes on
  // from the same place and mode_ falls back to Beginning.
  const std::optional<double> seam = mode_ == StartMode::Seam && now.song ? SeamStartSeconds(*now.song) : std::nullopt;
  const double at = seam ? *seam : now.song ? SamePlaceSeconds(*now.song, position_.seconds) : 0;
  if (!seam) mode_ = StartMode::Beginning;
  Start(std::move(now), at);
}

std::string Transport::SoundFont(SongKind kind) const { return soundFonts_[KindIndex(kind)]; }

void Transport::SetSoundFont(SongKind kind, const std::string& path) {
  soundFonts_[KindIndex(kind)] = path;
  KeepSoundFont(KindKey(kind), QString::fromStdString(path));
  if (playing_ && current_.id >= 0 && KindOfSong(current_.id) == kind) {
    // A copy, as Start takes its song by move and current_ must stay whole if the new SoundFont is
    // refused.
    PlayableSong same = current_;
    Start(std::move(same), position_.seconds);
  } else {
    Q_EMIT StateChanged();
  }
}

// ---- texts ---------------------------------------------------------------------------

QString Transport::PositionText() const {
  if (!current_.song) return {};
  return QString::fromStdString((playing_ ? "\u25B6 " : "\u25A0 ") + PlaceText(*current_.song, position_));
}

QString Transport::LengthsText() const {
  // The leading :: picks the free function; the member of the same name would hide it.
  return current_.song ? QString::fromStdString(::LengthsText(*current_.song)) : QString();
}
