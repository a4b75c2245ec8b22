#pragma once
// The system's MIDI output ports, for playing through a synth other than the
// built-in one: on Windows the winmm devices (normally the GS wavetable synth the
// game itself plays through), on Linux the ALSA sequencer's ports that take
// output (hardware synths, software synths, MIDI interfaces). One backend is built
// for each system (src/CMakeLists.txt picks its file); both load their library
// the same way and say the same things.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/messages.h"

struct MidiPort {
  std::string id;    // what OpenMidiOut takes and the settings keep: "128:0", or a winmm device's number
  std::string name;  // what the menu shows: "FLUID Synth (1234): Synth input port", "Microsoft GS Wavetable Synth"
  bool operator==(const MidiPort&) const = default;
};

// An open port: channel messages out, at once.
class MidiOut {
 public:
  virtual ~MidiOut() = default;
  // One channel message: status 0x80 to 0xEF and its data bytes (0 to 127; for
  // program change and channel pressure only data1 counts).
  virtual void Send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;
};

// A port that sends to nowhere.
class SilentMidiOut final : public MidiOut {
 public:
  void Send(std::uint8_t, std::uint8_t, std::uint8_t) override {}
};

// The system's MIDI output ports, in the system's order. None, and a message when
// the system has no MIDI at all (no sequencer, no library).
std::vector<MidiPort> MidiOutputPorts(Messages& messages);
// Where songs are heard until the user chooses: on Windows the first MIDI output
// device (normally the GS wavetable synth the game plays through), elsewhere ""
// (the built-in synth).
std::string DefaultMidiPort();
// Opens port `id`; null and a message when it is not there or cannot be opened.
std::unique_ptr<MidiOut> OpenMidiOut(const std::string& id, Messages& messages);

// The message of a system without MIDI output: what to do instead. `detail` is
// the system's own reason, if any.
Message NoMidiOutputMessage(const std::string& detail = {});
// The message of a chosen port that is gone or will not open.
Message MidiPortMessage(const std::string& id, const std::string& detail = {});
