#pragma once
// The song model: a BIN sequence read once into the form that playback, the song
// window, the song facts, the event list and the loop tools all share.
//
// BuildSong reads the sequence in one pass and returns a plain value that is never
// changed afterwards; after an edit of the sequence, build a new one (it costs one
// pass over the records). Nothing here parses BIN bytes but BuildSong, and it reads
// them only through src/sequence.
//
// Time. A tick is 1/division of a quarter note. A quarter lasts 500,000 µs until
// the first Tempo record; each Tempo record sets the length of a quarter from its
// own tick on. The song's timeline is the records played once from first to last,
// without any jump: every tick and every record has one time in seconds on it.
//
// The loop. The first LoopMarker record is the loop start, the second the loop end
// (the header's loopFlag and loopStart are kept as stored but do not decide it, so
// a song loops exactly as its export writes it out). The game plays the intro
// (record 0 up to the loop start), then the records after the loop-start record up
// to the loop-end record, and jumps back to just after the loop-start record again
// and again. The first pass through the loop runs at the tempo the intro leaves; a
// later pass starts at the tempo in force at the loop end, so a tempo change inside
// the loop that is not undone by a Tempo record right after the loop-start marker
// makes the later passes last longer or shorter than the first. `Loop` gives both
// lengths and the tempo map of a later pass.
//
// Notes. A note-on (status 0x9n, velocity above 0) starts a note; a note-off
// (status 0x8n with any velocity, or 0x9n with velocity 0) ends the oldest sounding
// note of the same channel and key, as the loop-point fixing pairs them. A note-off
// with no such note sounding ends nothing (counted as stray). A note still sounding
// after the last record is ended at the song's end tick and flagged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "sequence/bin_sequence.h"
#include "sequence/tempo_map.h"

namespace song {

inline constexpr std::uint32_t kDefaultMicrosPerQuarter = bin::kDefaultMicrosPerQuarter;  // the format's

// Ticks to seconds: the program's one tempo map (sequence/tempo_map.h). In a
// built song, changes[0] of a map is its origin (tick and seconds where it starts,
// and its starting tempo) and every other change is a Tempo record.
using bin::SecondsToTicks;
using bin::TempoChange;
using bin::TempoMap;
using bin::TicksToSeconds;

// What a record is, for the views. NoteOff covers both note-off forms (0x8n, and
// 0x9n with velocity 0). Other is a record with no MIDI form: a Channel record
// whose status byte is not a channel message or whose data bytes (e1, and e2 but
// for 0xCn and 0xDn) are not below 0x80, or a record of an unknown type. It only
// carries time. So every channel message's data bytes, keys and velocities are
// 0 to 127.
enum class EventKind : std::uint8_t {
  NoteOff,
  NoteOn,
  KeyPressure,      // 0xAn: polyphonic aftertouch
  Controller,       // 0xBn
  Program,          // 0xCn
  ChannelPressure,  // 0xDn
  PitchBend,        // 0xEn
  Tempo,
  LoopMarker,
  Other,
};
inline constexpr std::size_t kEventKindCount = 10;

// A kind's stable name, as the event list and the JSON give it: "note-off",
// "note-on", "key-pressure", "controller", "program", "channel-pressure",
// "pitch-bend", "tempo", "loop-marker", "other".
std::string_view EventKindName(EventKind kind);

// One record of the sequence on the timeline. The bytes are kept as stored. The
// event of record k is events[k] (IndexOf), and its time in seconds follows from
// its tick (SecondsOf): neither is stored, so that a song of a million records
// costs 16 bytes for each.
struct Event {
  std::int64_t tick = 0;
  EventKind kind = EventKind::Other;
  std::uint8_t channel = 0;     // 0 to 15 for channel messages (status & 0x0F), else 0
  std::uint8_t status = 0;      // e0: the status byte of a channel message; tempo low byte
  std::uint8_t data1 = 0;       // e1: key, controller, program ...; tempo middle byte
  std::uint8_t data2 = 0;       // e2: velocity, value ...; tempo high byte
  std::uint8_t recordType = 0;  // as stored
  bool operator==(const Event&) const = default;
};

// µs per quarter of a Tempo event (0 for other kinds).
std::uint32_t TempoOf(const Event& event);
// The 14-bit value of a PitchBend event, 0 to 16383 (8192 is the centre; 0 for other kinds).
std::int32_t PitchBendOf(const Event& event);
// True for the kinds that are MIDI channel messages (NoteOff to PitchBend).
bool IsChannelMessage(EventKind kind);

// A note: its note-on record and, mostly, the note-off that ends it. Its times in
// seconds follow from its ticks (SecondsOf).
struct Note {
  std::int64_t startTick = 0;
  std::int64_t endTick = 0;
  std::int32_t onIndex = 0;    // the note-on record
  std::int32_t offIndex = -1;  // the note-off record; -1 when closed at the end
  std::uint8_t channel = 0;
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;
  bool closedAtEnd = false;  // still sounding after the last record, ended at the song's end
  bool operator==(const Note&) const = default;
};

struct Loop {
  std::int32_t startIndex = 0;  // the loop-start LoopMarker record
  std::int32_t endIndex = 0;    // the loop-end LoopMarker record
  std::int64_t startTick = 0;
  std::int64_t endTick = 0;
  double startSeconds = 0;      // on the timeline; also the intro's length
  double endSeconds = 0;        // on the timeline: the end of the first pass
  double introSeconds = 0;      // = startSeconds
  double firstPassSeconds = 0;  // endSeconds - startSeconds
  // One later pass (the second and every one after it). Equal to firstPassSeconds
  // unless a tempo change inside the loop carries over the jump. Can be 0 (both
  // markers on one tick, or a stopped clock): a player must not repeat such a loop.
  double passSeconds = 0;
  // The tempo of a later pass: its origin is startTick at 0 s with the tempo in
  // force at the loop-end record; its changes are the Tempo records after the
  // loop-start record and before the loop-end record. TicksToSeconds on it gives an
  // event's time from the start of a later pass.
  TempoMap passTempo;
  bool operator==(const Loop&) const = default;
};

struct Song {
  std::int32_t division = 1;  // ticks per quarter: the low 16 bits of the header's field
  std::int32_t loopFlag = 0;  // the header as stored (the game's player reads these two)
  std::int32_t loopStart = 0;
  TempoMap tempo;                  // the timeline: origin tick 0 at 0 s, 500,000 µs
  std::vector<Event> events;       // one per record, in record order; ticks never decrease
  std::vector<Note> notes;         // in the order of their note-on records
  std::optional<Loop> loop;        // none unless the sequence holds two LoopMarker records
  std::int32_t loopMarkers = 0;    // LoopMarker records in the sequence (surplus ones included)
  std::int32_t strayNoteOffs = 0;  // note-offs that found no sounding note to end
  std::uint16_t channels = 0;      // bit n: channel n has channel messages
  std::int64_t endTick = 0;        // the tick of the last record (0 for no records)
  double endSeconds = 0;
  bool operator==(const Song&) const = default;
};

// The record of `event`, an event of `song.events`.
inline std::int32_t IndexOf(const Song& song, const Event& event) {
  return static_cast<std::int32_t>(&event - song.events.data());
}
// The time of a tick on the song's timeline: of an event, as of a note's start or end.
inline double SecondsOf(const Song& song, std::int64_t tick) { return TicksToSeconds(song.tempo, tick); }
inline double SecondsOf(const Song& song, const Event& event) { return SecondsOf(song, event.tick); }

struct SongResult {
  Song song;          // meaningful only when ok()
  std::string error;  // why the sequence was refused; empty when it was read
  bool ok() const { return error.empty(); }
};

// Reads a BIN sequence (the whole buffer counts as its valid bytes). A sequence
// that IsValidBinSequence refuses gives a result with an error text and an empty
// song; everything the check lets through is read in full, whatever its records hold.
SongResult BuildSong(const ByteBuffer& sequence);

}  // namespace song
