/*
 * Looks up display names for MIDI numbers in constant tables. Programs, drum keys and pitch
 * classes run without gaps and are arrays indexed by number, while kits and controllers have gaps
 * and are pairs of number and name searched by Find. ProgramName and KeyName choose a table by
 * channel and return strings of their own, since some of their results are put together on the
 * spot. The functions that return a view point into string literals, which last as long as the
 * program, so a caller may keep the view.
 */
#include "song/gm_names.h"

#include <array>

namespace song {
namespace {

// The position is the program number, counted from 0, so an entry must never be moved, added or
// dropped on its own. Each group holds eight: the guitars start at 3 * 8 = 24. A missing entry
// would still compile, shifting the names after it and leaving the last one empty.
constexpr std::array<std::string_view, 128> kPrograms = {
    // Piano
    "Acoustic Grand Piano",
    "Bright Acoustic Piano",
    "Electric Grand Piano",
    "Honky-tonk Piano",
    "Electric Piano 1",
    "Electric Piano 2",
    "Harpsichord",
    "Clavi",
    // Chromatic percussion
    "Celesta",
    "Glockenspiel",
    "Music Box",
    "Vibraphone",
    "Marimba",
    "Xylophone",
    "Tubular Bells",
    "Dulcimer",
    // Organ
    "Drawbar Organ",
    "Percussive Organ",
    "Rock Organ",
    "Church Organ",
    "Reed Organ",
    "Accordion",
    "Harmonica",
    "Tango Accordion",
    // Guitar
    "Acoustic Guitar (nylon)",
    "Acoustic Guitar (steel)",
    "Electric Guitar (jazz)",
    "Electric Guitar (clean)",
    "Electric Guitar (muted)",
    "Overdriven Guitar",
    "Distortion Guitar",
    "Guitar Harmonics",
    // Bass
    "Acoustic Bass",
    "Electric Bass (finger)",
    "Electric Bass (pick)",
    "Fretless Bass",
    "Slap Bass 1",
    "Slap Bass 2",
    "Synth Bass 1",
    "Synth Bass 2",
    // Strings
    "Violin",
    "Viola",
    "Cello",
    "Contrabass",
    "Tremolo Strings",
    "Pizzicato Strings",
    "Orchestral Harp",
    "Timpani",
    // Ensemble
    "String Ensemble 1",
    "String Ensemble 2",
    "Synth Strings 1",
    "Synth Strings 2",
    "Choir Aahs",
    "Voice Oohs",
    "Synth Voice",
    "Orchestra Hit",
    // Brass
    "Trumpet",
    "Trombone",
    "Tuba",
    "Muted Trumpet",
    "French Horn",
    "Brass Section",
    "Synth Brass 1",
    "Synth Brass 2",
    // Reed
    "Soprano Sax",
    "Alto Sax",
    "Tenor Sax",
    "Baritone Sax",
    "Oboe",
    "English Horn",
    "Bassoon",
    "Clarinet",
    // Pipe
    "Piccolo",
    "Flute",
    "Recorder",
    "Pan Flute",
    "Blown Bottle",
    "Shakuhachi",
    "Whistle",
    "Ocarina",
    // Synth lead
    "Lead 1 (square)",
    "Lead 2 (sawtooth)",
    "Lead 3 (calliope)",
    "Lead 4 (chiff)",
    "Lead 5 (charang)",
    "Lead 6 (voice)",
    "Lead 7 (fifths)",
    "Lead 8 (bass + lead)",
    // Synth pad
    "Pad 1 (new age)",
    "Pad 2 (warm)",
    "Pad 3 (polysynth)",
    "Pad 4 (choir)",
    "Pad 5 (bowed)",
    "Pad 6 (metallic)",
    "Pad 7 (halo)",
    "Pad 8 (sweep)",
    // Synth effects
    "FX 1 (rain)",
    "FX 2 (soundtrack)",
    "FX 3 (crystal)",
    "FX 4 (atmosphere)",
    "FX 5 (brightness)",
    "FX 6 (goblins)",
    "FX 7 (echoes)",
    "FX 8 (sci-fi)",
    // Ethnic
    "Sitar",
    "Banjo",
    "Shamisen",
    "Koto",
    "Kalimba",
    "Bag Pipe",
    "Fiddle",
    "Shanai",
    // Percussive
    "Tinkle Bell",
    "Agogo",
    "Steel Drums",
    "Woodblock",
    "Taiko Drum",
    "Melodic Tom",
    "Synth Drum",
    "Reverse Cymbal",
    // Sound effects
    "Guitar Fret Noise",
    "Breath Noise",
    "Seashore",
    "Bird Tweet",
    "Telephone Ring",
    "Helicopter",
    "Applause",
    "Gunshot",
};

// Key number of the first entry of kDrums; the lookup subtracts it to get the index.
constexpr int kFirstDrum = 35;
// Read row by row, one entry per key with no gaps: 47 names from key 35 reach 35 + 47 - 1 = 81.
// Key 38 is entry 3, "Acoustic Snare".
constexpr std::array<std::string_view, 47> kDrums = {
    "Acoustic Bass Drum", "Bass Drum 1",   "Side Stick",     "Acoustic Snare", "Hand Clap",      "Electric Snare",
    "Low Floor Tom",      "Closed Hi-Hat", "High Floor Tom", "Pedal Hi-Hat",   "Low Tom",        "Open Hi-Hat",
    "Low-Mid Tom",        "Hi-Mid Tom",    "Crash Cymbal 1", "High Tom",       "Ride Cymbal 1",  "Chinese Cymbal",
    "Ride Bell",          "Tambourine",    "Splash Cymbal",  "Cowbell",        "Crash Cymbal 2", "Vibraslap",
    "Ride Cymbal 2",      "Hi Bongo",      "Low Bongo",      "Mute Hi Conga",  "Open Hi Conga",  "Low Conga",
    "High Timbale",       "Low Timbale",   "High Agogo",     "Low Agogo",      "Cabasa",         "Maracas",
    "Short Whistle",      "Long Whistle",  "Short Guiro",    "Long Guiro",     "Claves",         "Hi Wood Block",
    "Low Wood Block",     "Mute Cuica",    "Open Cuica",     "Mute Triangle",  "Open Triangle",
};

// An entry of a table whose numbers have gaps, so the number is stored beside the name.
struct Named {
  int number;
  std::string_view name;
};

// Numbers are program numbers counted from 0, as they stand in the message. The ones between, such
// as 1 to 7, have no entry, and ProgramName makes up a "Kit N" for them.
constexpr Named kKits[] = {
    {0, "Standard Kit"}, {8, "Room Kit"},   {16, "Power Kit"},     {24, "Electronic Kit"}, {25, "Analog Kit"},
    {32, "Jazz Kit"},    {40, "Brush Kit"}, {48, "Orchestra Kit"}, {56, "SFX Kit"},
};

// Numbers left out, such as 3 and 9, have no name here and give an empty view. The LSB entries
// from 32 to 43 belong to the controller 32 below: 39 is the fine part of 7, "Volume".
constexpr Named kControllers[] = {
    {0, "Bank Select"},
    {1, "Modulation"},
    {2, "Breath Controller"},
    {4, "Foot Controller"},
    {5, "Portamento Time"},
    {6, "Data Entry"},
    {7, "Volume"},
    {8, "Balance"},
    {10, "Pan"},
    {11, "Expression"},
    {12, "Effect Control 1"},
    {13, "Effect Control 2"},
    {16, "General Purpose 1"},
    {17, "General Purpose 2"},
    {18, "General Purpose 3"},
    {19, "General Purpose 4"},
    {32, "Bank Select LSB"},
    {33, "Modulation LSB"},
    {38, "Data Entry LSB"},
    {39, "Volume LSB"},
    {42, "Pan LSB"},
    {43, "Expression LSB"},
    {64, "Sustain Pedal"},
    {65, "Portamento"},
    {66, "Sostenuto"},
    {67, "Soft Pedal"},
    {68, "Legato Footswitch"},
    {69, "Hold 2"},
    {70, "Sound Variation"},
    {71, "Harmonic Content"},
    {72, "Release Time"},
    {73, "Attack Time"},
    {74, "Brightness"},
    {75, "Decay Time"},
    {76, "Vibrato Rate"},
    {77, "Vibrato Depth"},
    {78, "Vibrato Delay"},
    {79, "Sound Controller 10"},
    {80, "General Purpose 5"},
    {81, "General Purpose 6"},
    {82, "General Purpose 7"},
    {83, "General Purpose 8"},
    {84, "Portamento Control"},
    {91, "Reverb"},
    {92, "Tremolo"},
    {93, "Chorus"},
    {94, "Detune"},
    {95, "Phaser"},
    {96, "Data Increment"},
    {97, "Data Decrement"},
    {98, "NRPN LSB"},
    {99, "NRPN MSB"},
    {100, "RPN LSB"},
    {101, "RPN MSB"},
    {120, "All Sound Off"},
    {121, "Reset All Controllers"},
    {122, "Local Control"},
    {123, "All Notes Off"},
    {124, "Omni Off"},
    {125, "Omni On"},
    {126, "Mono On"},
    {127, "Poly On"},
};

// Taking the array by reference lets N be deduced, so one function serves both tables whatever
// their length. The scan is linear, so the entries need no order, but if a number stood twice the
// first entry would win.
template <std::size_t N>
std::string_view Find(const Named (&table)[N], int number) {
  for (const Named& n : table)
    if (n.number == number) return n.name;
  // An empty view means that the number has no name; ProgramName and ChannelSection test for it.
  return {};
}

// Starts at C because MIDI key 0 is a C, so key % 12 is the index.
constexpr std::array<std::string_view, 12> kPitchClasses = {"C",  "C#", "D",  "D#", "E",  "F",
                                                            "F#", "G",  "G#", "A",  "A#", "B"};

}  // namespace

std::string_view GmProgramName(int program) {
  // The test for negative numbers must come before the cast, which would turn -1 into a huge
  // index.
  if (program < 0 || program >= static_cast<int>(kPrograms.size())) return {};
  return kPrograms[static_cast<std::size_t>(program)];
}

std::string_view GmDrumName(int key) {
  // The upper bound is the first key past the table, 35 + 47 = 82, so 81 still has a name and 82
  // gives an empty view.
  if (key < kFirstDrum || key >= kFirstDrum + static_cast<int>(kDrums.size())) return {};
  return kDrums[static_cast<std::size_t>(key - kFirstDrum)];
}

std::string_view DrumKitName(int program) { return Find(kKits, program); }

std::string ProgramName(int channel, int program) {
  // Checked ahead of the channel, so both branches see a valid program. Without it, the drum
  // channel would answer -1 with "Kit 0".
  if (program < 0 || program > 127) return {};
  if (channel != kDrumChannel) return std::string(GmProgramName(program));
  const std::string_view kit = DrumKitName(program);
  // The made-up name counts from 1: program 1 becomes "Kit 2", while program 8 has an entry and
  // gives "Room Kit".
  return kit.empty() ? "Kit " + std::to_string(program + 1) : std::string(kit);
}

std::string NoteName(int key) {
  // A negative key has a negative remainder, which would index outside the pitch classes.
  if (key < 0 || key > 127) return {};
  // The -1 puts middle C in octave 4: key 60 gives 60 % 12 = 0 and 60 / 12 - 1 = 4, so "C4". Key
  // 127 gives 7 and 9, so "G9".
  return std::string(kPitchClasses[static_cast<std::size_t>(key % 12)]) + std::to_string(key / 12 - 1);
}

std::string KeyName(int channel, int key) {
  if (channel == kDrumChannel) {
    const std::string_view drum = GmDrumName(key);
    // A drum-channel key without a percussion name falls through to the note name: 38 gives
    // "Acoustic Snare", but 34 gives "A#1".
    if (!drum.empty()) return std::string(drum);
  }
  return NoteName(key);
}

std::string_view ControllerName(int controller) { return Find(kControllers, controller); }

}  // namespace song
