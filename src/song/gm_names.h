#pragma once
// Names for the views: General MIDI programs and percussion keys, note names and
// controller names. Every lookup takes any int and gives "" outside its table.
#include <cstdint>
#include <string>
#include <string_view>

namespace song {

// Channel index 9 ("Ch 10") plays the percussion kit.
inline constexpr std::uint8_t kDrumChannel = 9;

// The 128 General MIDI programs, 0 to 127: 0 is "Acoustic Grand Piano".
std::string_view GmProgramName(int program);
// The General MIDI percussion keys, 35 ("Acoustic Bass Drum") to 81 ("Open Triangle").
std::string_view GmDrumName(int key);
// The drum kits that program changes on the drum channel select: "Standard Kit"
// for 0, and the kits at 8, 16, 24, 25, 32, 40, 48 and 56.
std::string_view DrumKitName(int program);
// What a program change means on `channel`: a kit name on the drum channel (or
// "Kit N", N = program + 1, for a number without a name), a General MIDI program
// on the others.
std::string ProgramName(int channel, int program);

// Note names with middle C (key 60) as "C4": "C-1" for 0 up to "G9" for 127, sharps
// as "C#"; "" outside 0 to 127.
std::string NoteName(int key);
// A key as the views show it: the percussion name on the drum channel where the
// key has one, else the note name.
std::string KeyName(int channel, int key);

// The usual names of controller numbers ("Volume" for 7, "Pan" for 10); "" for a
// number without one.
std::string_view ControllerName(int controller);

}  // namespace song
