#pragma once
// A MIDI output port that records what it is sent and when, on a driven clock.
#include <cstdint>
#include <memory>
#include <vector>

#include "play/midi_out.h"
#include "play/play_clock.h"

namespace playtest {

struct Sent {
  std::int64_t micros = 0;
  std::uint8_t status = 0, data1 = 0, data2 = 0;
};

class RecordingMidiOut final : public MidiOut {
 public:
  RecordingMidiOut(std::shared_ptr<std::vector<Sent>> log, std::shared_ptr<const DrivenClock> clock)
      : log_(std::move(log)), clock_(std::move(clock)) {}
  void Send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
    log_->push_back(Sent{clock_->Now(), status, data1, data2});
  }

 private:
  std::shared_ptr<std::vector<Sent>> log_;
  std::shared_ptr<const DrivenClock> clock_;
};

}  // namespace playtest
