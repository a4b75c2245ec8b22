#pragma once
// The window's playback: what the Play menu's commands do and show, the play bar
// below the main window, the song window's transport, and the rule for Space
// (the Play key, but a button's own while it has the focus and the song list's
// while a song's name is typed into it).
//
// It knows the player (through the transport, which owns it) and answers the
// command table; what changed it tells by signals, so it knows no form but the
// song window it drives. A build without playback has an empty one
// (playback_control_none.cpp): nothing available, no Play menu, no play bar,
// every request does nothing.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/commands.h"

class QAbstractItemView;
class QLabel;
class QMenu;
class QStatusBar;
class QWidget;
class SongForm;
class Transport;

class PlaybackControl : public QObject {
  Q_OBJECT
 public:
  // `state` is the window's (its bank and selected song); messages go to `ui`.
  PlaybackControl(const AppState& state, Ui& ui, QObject* parent = nullptr);
  ~PlaybackControl() override;

  // False in a build without playback.
  static bool Available();
  // The transport the windows share (only in a build with playback).
  Transport& PlayTransport();

  // ---- the Play menu's commands
  void PlayStop();
  void PlaySeam();
  // A/B: the library's original of a replaced song, or the replacement again.
  void ToggleOriginal();
  // The two SoundFonts: the FM songs' and the GM songs'.
  enum class Kind { FM, GM };
  // Asks for a SoundFont file (run it as one command of the window).
  void ChooseSoundFont(Kind kind);
  void UseDefaultSoundFonts();

  // ---- what the Play menu shows
  bool Playing() const;
  bool CanCompare() const;
  bool HearsOriginal() const;
  // "&FM SoundFont: OPL-3_FM_128M.sf2 ...", and the file chosen ("" for the default).
  QString SoundFontCaption(Kind kind) const;
  QString SoundFontPath(Kind kind) const;
  // What Default SoundFonts brings back: the default packages' names.
  QString DefaultSoundFontsTip() const;

  // ---- the window's parts
  // The MIDI Output and Audio Output submenus: the system's outputs, listed afresh
  // each time a submenu opens, the one chosen checked (playback_outputs.cpp).
  void ListOutputs(QMenu* midiOutput, QMenu* audioOutput);
  // The play bar in `bar`: where the play stands, and the song's intro and loop.
  void AddPlayBar(QStatusBar* bar);
  // Space is the Play key in `window`, except while a button there has the focus,
  // and in `typeAhead` while a song's name is typed into it.
  void ShareSpace(QWidget* window, QAbstractItemView* typeAhead = nullptr);
  // The song window drives the same transport (its Play, Stop, Hear seam, mute and
  // solo, the loop being set) and its playhead follows it.
  void Attach(SongForm* songWindow);

  // ---- what the window tells it
  // The selection changed (the state's selected song is up to date).
  void SelectionChanged();
  // A command has run or a step was undone: the songs may have changed.
  void SongsChanged();
  // The song window shows another song, or was shown.
  void SongWindowChanged();
  void Stop();

 Q_SIGNALS:
  // Playing or stopped, another song or version, another SoundFont: the Play
  // menu follows.
  void Changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdatePlayBar();
  // The song window's Stop and playhead from what the transport plays.
  void SyncSongWindowPlay();
  // The transport hears the loop the song window sets while that window is open.
  void SyncPendingLoop();

  const AppState& state_;
  Ui& ui_;
  Transport* transport_ = nullptr;  // a child; none without playback
  QPointer<SongForm> songWindow_;
  QAbstractItemView* typeAhead_ = nullptr;
  QElapsedTimer typed_;            // since the last character typed into the list
  QLabel* playPlace_ = nullptr;    // the play bar: where the play stands
  QLabel* playLengths_ = nullptr;  // and the song's intro and loop
};
