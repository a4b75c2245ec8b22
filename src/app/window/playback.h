#pragma once
// Hearing the library's songs in a window: what a slot plays (the song as the
// library now holds it, the original a replacement took the place of, or the song
// with a loop that is being set and not applied yet), through
// which SoundFont, where a play starts (the beginning, a few seconds before the
// loop end, the same place in the other version), and how a place is written.
// UI-neutral and without a player: the window's transport runs the player and
// shows what these give. Only in builds with playback.
#include <memory>
#include <optional>
#include <string>

#include "app/commands.h"
#include "import/loop_choice.h"
#include "play/schedule.h"
#include "play/soundfont.h"
#include "song/song.h"

// Which of a slot's songs is heard: the one it holds now (a replacement, once one
// was inserted), or the library's original (as last loaded or saved).
enum class SongVersion { Current, Original };
// What the status line says when A/B switches a replaced slot.
inline const char* VersionStatus(SongVersion version) {
  return version == SongVersion::Original ? "A/B: the library's original." : "A/B: the replaced song.";
}

// "Play the loop seam" starts this long before the loop end (at the song's start
// when the loop ends sooner).
inline constexpr double kSeamLeadSeconds = 3.0;

inline const char* const kNoLoopStatus = "The song has no loop.";
// What the status line says when a play cannot open its output again (the message
// that says why was shown at the first try).
inline const char* const kNoOutputStatus = "Nothing can be played: the sound output does not open.";

struct PlayableSong {
  int id = -1;
  SongVersion version = SongVersion::Current;
  ByteBuffer packed;                       // the packed bytes it was read from
  std::shared_ptr<const song::Song> song;  // null when it cannot be played
  Messages messages;                       // why not
  bool ok() const { return song != nullptr; }
};

// Slot `id`'s song as it stands, or its original. A slot that is not replaced is
// its own original. Nothing (and no message) without a library or for an id out
// of range; a song that does not unpack or read gives the message that says so.
PlayableSong ReadPlayableSong(const AppState& state, int id, SongVersion version);

// A loop being set on slot `id` (in the song window) and not applied yet, counted
// in bars of `beatsPerBar` quarter notes, as Apply loop counts it.
struct PendingLoop {
  int id = -1;
  LoopChoice choice;
  std::int32_t beatsPerBar = 4;
  bool operator==(const PendingLoop&) const = default;
};
// Slot `id`'s song as it will play once `loop` is applied: the sequence Apply loop
// would store (SequenceWithLoop), read as a song; the bank is not touched. Its
// `packed` are the slot's bytes it was made from, its version Current. Nothing
// (and no message) without a library or for an id out of range; a song that does
// not unpack or cannot take the loop gives the message that says so.
PlayableSong ReadPendingLoopSong(const AppState& state, const PendingLoop& loop);

// True when slot `id` holds a replacement, so that its original can be heard
// beside it.
bool HasOriginal(const AppState& state, int id);

// The SoundFont slot `id` is heard through: FM renderings through `chosenFm`, GM
// ones through `chosenGm`; an empty choice is the default of the kind.
SoundFontFound SoundFontForSong(int id, const std::string& chosenFm, const std::string& chosenGm);

// Where "Play the loop seam" starts; none for a song without a loop.
std::optional<double> SeamStartSeconds(const song::Song& song);
// The place in `to` that matches `seconds` on another version's timeline: the same
// time while `to`'s first play lasts that long, else its loop start (its start
// without a loop).
double SamePlaceSeconds(const song::Song& to, double seconds);

// One play through the song: the intro and one loop pass, or the whole song.
double PlayThroughSeconds(const song::Song& song);

// Where a play stands and how long one play through lasts, each time on the play
// clock (song::ClockText): "00:12.3 / 00:45.2", and inside the loop which pass it
// is: "00:12.3 / 00:45.2, pass 2".
std::string PlaceText(const song::Song& song, const PlayPosition& position);
// "intro 00:05.0 + loop 00:40.2", or "no loop".
std::string LengthsText(const song::Song& song);
