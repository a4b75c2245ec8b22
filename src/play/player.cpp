#include "play/player.h"

#include "play/midi_player.h"
#include "play/synth_player.h"

bool Player::Playing() const {
  const std::uint32_t posted = posted_.load();
  return open_.load() && posted != 0 && finished_.load() != posted;
}

PlayPosition Player::Position(std::uint32_t* song) const {
  // A reader that sees any field of an update (each stored with release, read
  // with acquire) also sees the odd count stored before it, so the second look at
  // the count tells a torn read, and the reader tries again.
  PlayPosition position;
  for (;;) {
    const std::uint32_t before = sequence_.load(std::memory_order_acquire);
    position.frame = frame_.load(std::memory_order_acquire);
    position.seconds = seconds_.load(std::memory_order_acquire);
    position.pass = pass_.load(std::memory_order_acquire);
    const std::uint32_t id = positionSong_.load(std::memory_order_acquire);
    // A count of 7 means Publish is midway; 6 before and 8 after means an update passed between
    // the reads. Both go round again.
    if ((before & 1) == 0 && sequence_.load(std::memory_order_relaxed) == before) {
      if (song) *song = id;
      return position;
    }
  }
}

void Player::Publish(const PlayPosition& position, std::uint32_t id) {
  const std::uint32_t count = sequence_.load(std::memory_order_relaxed);
  sequence_.store(count + 1, std::memory_order_relaxed);
  frame_.store(position.frame, std::memory_order_release);
  seconds_.store(position.seconds, std::memory_order_release);
  pass_.store(position.pass, std::memory_order_release);
  positionSong_.store(id, std::memory_order_release);
  sequence_.store(count + 2, std::memory_order_release);
}

std::unique_ptr<Player> MakePlayer(const PlayerSettings& settings) {
  if (settings.midiPort.empty()) return std::make_unique<SynthPlayer>(settings);
  const std::string port = settings.midiPort;
  MidiPlayer::Opener open = [port](Messages& messages) -> std::unique_ptr<MidiOut> {
    if (port == kSilentMidiPort) return std::make_unique<SilentMidiOut>();
    return OpenMidiOut(port, messages);
  };
  return std::make_unique<MidiPlayer>(std::move(open), settings.clock);
}
