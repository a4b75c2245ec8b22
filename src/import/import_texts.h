#pragma once
// The messages of the MIDI import, each defined here once.
#include <cstdint>
#include <string>

#include "common/messages.h"

inline constexpr const char* kNoMidiFileText = "This is no MIDI-File!";
inline constexpr const char* kMidiFileErrorText = "Error in MIDI-File!";
// A file, chunk or event that ends before its own lengths say it does, or a
// variable-length quantity longer than 5 bytes or above 2^31 - 1.
inline constexpr const char* kMidiTruncatedText = "The MIDI-File is truncated or damaged!";
// The header claims more track chunks than the file holds.
inline constexpr const char* kMissingTracksText = "The MIDI-File has fewer tracks than its header says!";
// An absolute tick, or a time carried to the next record, beyond 2^31 - 1.
inline constexpr const char* kTicksTooLargeText = "The MIDI-File's times are too large!";
// The input, or what the import builds from it, would pass the 32-bit lengths.
inline constexpr const char* kMidiTooLargeText = "The MIDI-File is too large!";

// The warning for a format-0 header that claims several tracks (shown with the
// question icon; the file is then merged like a format-1 file).
inline std::string BadHeaderWarningText() {
  return std::string("I don't know which crappy MIDI program you use,") + kCrLf + "but it generates bad MIDI Headers!";
}

// A track chunk without its "MTrk" tag; `track` counts from 0.
inline std::string InvalidTrackText(std::int64_t track) { return "Track " + std::to_string(track) + " is invalid!"; }

// An event the merge cannot copy, at the input offset where a status byte was
// expected: upper-case hexadecimal without leading zeros or prefix.
inline std::string InvalidEventText(std::uint32_t position) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  do {
    hex.insert(hex.begin(), digits[position & 0xF]);
    position >>= 4;
  } while (position != 0);
  return "Invalid Event at Pos " + hex;
}
