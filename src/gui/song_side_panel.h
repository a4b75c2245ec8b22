#pragma once
// The song window's side panel: the channels the song uses, each with its colour,
// name and first program and the buttons that mute it (M) or let only the soloed
// channels be heard (S), and below them the song's facts, long values wrapped in
// their column.
#include <QWidget>
#include <array>
#include <cstdint>

#include "song/facts.h"
#include "song/song.h"

class QGridLayout;
class QToolButton;
class QTreeWidget;

class SongSidePanel : public QWidget {
  Q_OBJECT
 public:
  explicit SongSidePanel(QWidget* parent);

  // The channels `song` uses and its facts; nullptr: no song, no rows.
  void ShowSong(const song::Song* song, const song::SongFacts& facts);

  // The channel masks (bit n = channel n) of the mute and solo buttons.
  std::uint16_t Muted() const { return muted_; }
  std::uint16_t Soloed() const { return soloed_; }
  void SetMuted(int channel, bool muted);
  void SetSoloed(int channel, bool soloed);

 Q_SIGNALS:
  // A mute or solo button changed.
  void channelsChanged();

 private:
  void FillChannels(const song::Song* song, const song::SongFacts& facts);
  void FillFacts(const song::Song* song, const song::SongFacts& facts);
  // Sets or clears `channel`'s bit of a channel mask (mute or solo) and its button.
  void SetChannelFlag(std::uint16_t& flags, const std::array<QToolButton*, 16>& buttons, int channel, bool on);

  std::uint16_t muted_ = 0;
  std::uint16_t soloed_ = 0;
  QGridLayout* channelGrid_ = nullptr;
  std::array<QToolButton*, 16> muteButtons_{};
  std::array<QToolButton*, 16> soloButtons_{};
  QTreeWidget* factsTree_ = nullptr;
  bool factsRelayoutPending_ = false;  // the facts rows are measured again soon
};
