// MIDI output on a system this build has no MIDI library for: no ports.
#include "play/midi_out.h"

std::vector<MidiPort> MidiOutputPorts(Messages& messages) {
  messages.push_back(NoMidiOutputMessage());
  return {};
}

std::unique_ptr<MidiOut> OpenMidiOut(const std::string& id, Messages& messages) {
  (void)id;
  messages.push_back(NoMidiOutputMessage());
  return nullptr;
}

std::string DefaultMidiPort() { return ""; }  // the built-in synth
