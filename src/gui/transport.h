#pragma once
// The transport the windows share: Play/Stop, the loop seam, A/B between a
// replaced song and the library's original, the SoundFonts, mute and solo, and
// where the play stands. The main window owns one; the song window drives the
// same one and follows its signals.
//
// What it is on: the slot playing, else the selected one, in the version chosen
// (the song the slot holds now, or the library's original of a replaced one).
// While it plays, selecting another song switches to it (from its start, or at
// its seam when the play began at a seam); a command that changes the slot's
// bytes (Insert File, Reset Track, Open DLL) makes it play the new content.
// While the song window sets a loop that is not applied yet, the slot's song is
// heard with that loop (as Apply loop will make it), the bank untouched.
//
// Threads. The player renders on its audio thread. Starting and stopping it (a
// SoundFont loaded, the audio device opened or closed) runs on the transport's
// own control thread, so the window never waits for a disk or a sound server.
// The window's thread reads the songs from the bank, hands each start or stop to
// the control thread in order, and reads the player's position (an atomic read)
// from a timer while a song plays; nothing else crosses threads.
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/window/playback.h"
#include "play/player.h"

class QThread;

class Transport : public QObject {
  Q_OBJECT
 public:
  // `state` is the window's (its bank and selected song); messages go to `ui`.
  // The SoundFonts chosen in an earlier run are taken from the window's settings.
  Transport(const AppState& state, Ui& ui, QObject* parent = nullptr);
  ~Transport() override;

  // The output of the plays that follow (in the tests a driven clock's). Stops a play.
  void UsePlayerSettings(const PlayerSettings& settings);

  // ---- what the user does
  // The selected song from its start; while playing: stop.
  void PlayStop();
  // The selected song from a few seconds before its loop end; a song without a
  // loop says so in the status line.
  void PlaySeam();
  // The same for slot `id` (the song window's "Hear seam").
  void PlaySeamOf(int id);
  // Slot `id` from `seconds` on its timeline (the song window's "play from here").
  void PlayFrom(int id, double seconds);
  void Stop();
  // A/B: the other version of a replaced slot, at the same place while playing
  // (from the start when stopped); the status line says which one plays. Beeps
  // for a slot that is not replaced.
  void ToggleOriginal();
  // The channels heard (bit n = channel n), for mute and solo; kept over plays.
  void SetAudibleChannels(std::uint16_t mask);
  std::uint16_t AudibleChannels() const { return audible_; }

  // ---- what the window tells it
  // The selection changed (state.selectedSong is up to date).
  void SelectionChanged();
  // A command has run: the bank's songs may have changed.
  void SongsChanged();
  // A loop being set and not applied yet: slot `loop.id` is heard with it by Play,
  // the seam and PlayFrom (not by A/B's original). While that slot plays, the new
  // loop takes over at once: at its seam when the play began at a seam, else at
  // the same place. The bank is not touched.
  void SetPendingLoop(const PendingLoop& loop);
  // No loop pending (reverted, applied, or its window closed): the slot's own song
  // is heard again, at the same place while it plays.
  void ClearPendingLoop();
  const std::optional<PendingLoop>& Pending() const { return pending_; }

  // Where songs are heard, as chosen in the Play menu and kept in the settings: a
  // MIDI output port's id (midiPort, "" = the built-in synth), and the built-in
  // synth's audio driver ("" = the first that opens) and its device ("" = the
  // driver's default). A new choice stops a play and is heard from the next one.
  const PlayerSettings& Output() const { return output_; }
  void SetOutput(const std::string& midiPort, const std::string& driver, const std::string& device);

  // The SoundFont chosen for a kind of song; "" = the default of the kind. A new
  // choice is kept in the settings and heard at once when a song of its kind plays.
  std::string SoundFont(SongKind kind) const;
  void SetSoundFont(SongKind kind, const std::string& path);

  // ---- what it shows
  // Playing, or starting to (the control thread has not answered yet).
  bool Playing() const { return playing_; }
  // Playing, and the player does not have the song yet.
  bool Starting() const { return playing_ && playId_ == 0; }
  // The slot it is on (-1 for none), the version and the song model heard or shown.
  int SongId() const { return current_.id; }
  SongVersion Version() const { return current_.version; }
  std::shared_ptr<const song::Song> Song() const { return current_.song; }
  // True when the slot it is on (or the selected one) holds a replacement: A/B has
  // something to compare.
  bool CanCompare() const;
  // Where the play stands: on the song's timeline, with the pass; the start while
  // stopped.
  const PlayPosition& Position() const { return position_; }
  // "▶ 00:12.3 / 00:45.2, pass 2" ("■" while stopped); "" for no song.
  QString PositionText() const;
  // "intro 00:05.0 + loop 00:40.2"; "" for no song.
  QString LengthsText() const;

 Q_SIGNALS:
  // Playing or stopped, another slot or version, new content, another SoundFont.
  void StateChanged();
  // About 25 times a second while a song plays, and once when it stops.
  void PositionChanged(const PlayPosition& position);

 private:
  enum class StartMode { Beginning, Seam };

  PlayableSong Read(int id, SongVersion version) const;
  // The version to hear of slot `id`: the one chosen when it is the slot the
  // transport is on, else the slot's current song.
  SongVersion VersionFor(int id) const;
  double StartOf(const PlayableSong& playable) const;
  // Hands `playable` to the player from `seconds`; on failure shows why and stops.
  void Start(PlayableSong playable, double seconds);
  // The player's answer to a start; `before` is the A/B choice the start replaced.
  void Started(std::uint64_t generation, const Messages& messages, std::uint32_t playId, bool outputFailed,
               SongVersion before);
  // Stops at once (the control thread closes the device) and shows the selected song.
  void StopNow();
  // What the transport is on while stopped: the selected song, read quietly.
  void ShowSelected();
  // The pending loop changed: the slot playing hears what it now plays.
  void PendingChanged();
  void Tick();
  void Fail(const Messages& messages);
  void Post(std::function<void()> job);

  const AppState& state_;
  Ui& ui_;
  std::array<std::string, 2> soundFonts_;  // FM, GM
  PlayerSettings output_;                  // its midiPort, driver and device
  std::shared_ptr<Player> player_;
  QThread* control_ = nullptr;
  QObject* controlContext_ = nullptr;  // lives on the control thread
  QTimer timer_;

  PlayableSong current_;
  SongVersion version_ = SongVersion::Current;  // the A/B choice for current_'s slot
  bool outputWarned_ = false;                   // the output's failure was shown once
  StartMode mode_ = StartMode::Beginning;
  bool playing_ = false;
  std::uint64_t generation_ = 0;  // one per start or stop handed over
  std::uint32_t playId_ = 0;      // the player's id of current_ once it plays; 0 while starting
  PlayPosition position_;
  std::uint16_t audible_ = kAllChannels;
  std::optional<PendingLoop> pending_;
};
