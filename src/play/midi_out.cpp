/*
 * Builds the warnings that the MIDI backends share, so each system gives the same advice and
 * differs only in the detail.
 */
#include "play/midi_out.h"

namespace {

std::string WithDetail(std::string text, const std::string& detail) {
  // The detail goes on a line of its own after the advice; an empty one adds no blank line.
  if (!detail.empty()) text += kCrLf + detail;
  return text;
}

}  // namespace

Message NoMidiOutputMessage(const std::string& detail) {
  return Message(
      WithDetail("No MIDI output device was found, so nothing can be played through one." + std::string(kCrLf) +
                     "Choose the built-in synth under Play > MIDI Output, or connect a MIDI device.",
                 detail),
      Icon::Warning);
}

Message MidiPortMessage(const std::string& id, const std::string& detail) {
  return Message(WithDetail("Cannot open the MIDI output " + id + "!" + std::string(kCrLf) +
                                "Choose another one, or the built-in synth, under Play > MIDI Output.",
                            detail),
                 Icon::Warning);
}
