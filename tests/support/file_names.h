#pragma once
// Folders whose names trip up a program that handles names as plain bytes or in the
// system's narrow code page, or in buffers of a fixed size: where the end-to-end
// tests of both programs write and read their files.
#include <string>

enum class Awkward { NonAscii, PastMaxPath, Unc };
inline constexpr Awkward kAwkwardPlaces[] = {Awkward::NonAscii, Awkward::PastMaxPath, Awkward::Unc};

// For the test's name and its messages: "non-ASCII", "past 260 characters", "UNC".
const char* AwkwardName(Awkward place);

// Under `base` (a TempDir), made and ending in a separator: a folder named with
// letters beyond ASCII, one whose files' full names pass 300 characters, or on
// Windows a UNC path (\\server\share\...; under Wine a share of the prefix's own,
// which Wine finds in dosdevices\unc). "" where the system has no such place.
std::string AwkwardFolder(Awkward place, const std::string& base);

// The names of a library and a MIDI file in such a place, as a German user might
// name them: "Spiele – Überfall\MIDIOUT.DLL" and "Musik\Überfall – Thema.mid", with
// the system's separator.
std::string AwkwardLibrary(const std::string& folder);
std::string AwkwardMidi(const std::string& folder);
