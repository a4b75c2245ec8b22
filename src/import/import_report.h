#pragma once
// The import report: what one MIDI-to-BIN import did to the file, as plain data.
//
// ConvertMidToBin (import/mid_to_bin.h) fills it beside the sequence and the
// messages when it is given one. It is the one source for everything that tells
// a user what the import changed: the window's report dialog, `tarrow-midi check
// --json` and `insert --report` are built on it. It holds facts, not texts: the
// front ends word them.
//
// Units. Ticks are the MIDI file's own ticks from its start (for an SMPTE-timed
// file, the ticks per quarter note the import converts it to), unless a field
// says it counts BIN ticks after standardizing. Seconds follow the file's tempo
// events (500,000 microseconds per quarter note until the first one; for an
// SMPTE-timed file the one tempo the import writes).
//
// Counting. Every event read from the file is counted once: `events` is their
// number, and each is either kept (it became a record) or dropped (listed by
// kind). A format-1 file's end-of-track, port and channel-prefix events count as
// read and dropped like any other meta event. The records of the finished
// sequence then follow from the counts:
//   records = events - DroppedOnRead() + AddedAfterReading() - RemovedAfterReading()
// where the later steps add (standardizer start values, note-offs that close
// notes at the loop end, an appended loop end) and remove (standardizer removals,
// the cut after the loop end) records.
//
// On failure the report holds what was known when the import stopped (the
// header, and the events counted so far); the messages say why it stopped.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "import/loop_choice.h"
#include "sequence/bar_map.h"
#include "standardize/standardizer.h"

struct ImportReport {
  // ---------------------------------------------------------------- the file
  std::int16_t format = 0;                // as the header says (0, 1, 2 or any other number)
  std::uint16_t headerTracks = 0;         // track count in the header
  bool badHeaderWarning = false;          // format 0 claiming several tracks: merged like format 1
  bool merged = false;                    // the tracks were merged into one time-ordered list
  std::int32_t tracksRead = 0;            // track chunks read (merged, or read one after another)
  std::int16_t division = 0;              // the header's division word, as a signed number
  std::int64_t bytesAfterEndOfTrack = 0;  // bytes left unread after end-of-track events (direct reading)
  // The time signatures that make the file's bars (meta events 0x58 with a
  // numerator and a denominator of 1/64 or coarser), in the order they were read,
  // at their ticks; none for 4/4 throughout.
  std::vector<bin::TimeSignature> timeSignatures;
  std::int64_t endTick = 0;  // the tick of the file's last event read

  // SMPTE timing (the division word's top bit set): converted to ticks per
  // quarter note with one tempo record of 1,000,000 microseconds at tick 0.
  struct Smpte {
    bool converted = false;
    std::int32_t framesPerSecond = 0;  // 24, 25, 30 (29.97 drop-frame counts as 30), or as stored
    std::int32_t ticksPerFrame = 0;
    std::int32_t ticksPerQuarter = 0;     // framesPerSecond * ticksPerFrame: the sequence's division
    std::int64_t tempoEventsLeftOut = 0;  // the file's own tempo events (SMPTE time ignores them)
  } smpte;

  // -------------------------------------------------------------- the events
  std::int64_t events = 0;  // events read

  struct Kept {
    std::int64_t channel = 0;      // channel messages (all but controller 111)
    std::int64_t tempo = 0;        // set-tempo events
    std::int64_t loopMarkers = 0;  // controller-111 events and markers with a loop keyword
  } kept;

  struct Dropped {
    std::int64_t sysEx = 0;                // SysEx events (status 0xF0)
    std::array<std::int64_t, 256> meta{};  // meta events by type: text 0x01 .. cue 0x07, marker 0x06
                                           // without a loop keyword, channel prefix 0x20, port 0x21,
                                           // end of track 0x2F, time and key signatures 0x58, 0x59, ...
    std::int64_t shortTempo = 0;           // tempo events with fewer than three data bytes
    std::int64_t controller111 = 0;        // controller-111 events while the loop was chosen (not auto)
    // Statuses the import cannot read (0xF1..0xFE but 0xFF, or a data byte with no
    // running status) stop it: at most one, with the offset of the byte.
    std::int64_t unsupported = 0;
    std::uint8_t unsupportedStatus = 0;
    std::int64_t unsupportedOffset = -1;
    std::int64_t Meta() const;  // all meta events dropped
  } dropped;
  std::int64_t DroppedOnRead() const;  // sysEx + every meta type + shortTempo + controller111

  // The time after the last event kept until the file's last event (normally an
  // end of track), which no record carries. 0 when an open loop's end took it.
  std::int64_t trailingTicks = 0;
  double trailingSeconds = 0;

  // ----------------------------------------------------------------- the loop
  // Where a loop point came from.
  struct LoopPoint {
    enum class Source { None, MarkerText, Controller111, Appended, Chosen };
    Source source = Source::None;  // Appended: the file opened a loop and never closed it;
                                   // the loop ends on the tick of its last event.
                                   // Chosen: put in where the loop choice says
    std::string text;              // the marker's text as it stands in the file; for a
                                   // chosen point its position as given ("3.3", "t960";
                                   // empty for whole)
    std::uint8_t channel = 0;      // controller 111: its channel (0..15)
    std::int64_t tick = 0;
    double seconds = 0;
    std::uint32_t microsPerQuarter = 0;  // the tempo in effect there (before a tempo change on its tick)
  };
  struct Loop {
    // Where the loop came from: Auto reads the file's markers; any other choice
    // ignores them and, for Whole and Range, puts in the two loop points itself.
    LoopChoice choice;
    bool chosen = false;              // two LoopMarker records put in by the choice
    std::int64_t ignoredMarkers = 0;  // controller-111 events and keyword markers the choice ignored
    bool looped = false;              // the sequence loops (loopFlag 1)
    LoopPoint start;                  // the first LoopMarker record
    LoopPoint end;                    // the second (Source::None when the sequence has only one)
    // The file opened a loop and never closed it: a LoopMarker record was
    // appended on the tick of its last event (it may be the loop end, or a third
    // marker that is cut).
    bool endAppended = false;
    // Without a loop: LoopMarker records kept from loop-end keywords, nothing cut.
    std::int64_t markersWithoutLoop = 0;
  } loop;

  // Loop-point fixing (option "Fix Loop Points"), on the two marker ticks.
  struct LoopFix {
    bool applied = false;
    std::int64_t startNoteOffsMovedAhead = 0;  // note-offs of the loop-start tick put before it
    std::int64_t startEventsMovedAfter = 0;    // other events of that tick put after it (played on each pass)
    std::int64_t endNoteOffsMovedAhead = 0;    // note-offs of the loop-end tick put before it
    std::int64_t endNoteOnsDropped = 0;        // note-ons of the loop-end tick put after it, and so cut
    struct Note {
      std::uint8_t channel = 0;
      std::uint8_t key = 0;
      bool operator==(const Note&) const = default;
    };
    std::vector<Note> closedNotes;  // notes started in the loop and still sounding at its end,
                                    // ended there by an inserted note-off (velocity-0 note-on)
  } loopFix;

  // Everything after the loop-end record, cut from the sequence (after fixing).
  struct Cut {
    std::int64_t records = 0;
    std::int64_t notes = 0;  // note-ons with a velocity among them
    std::int64_t ticks = 0;  // from the loop end to the last record cut (BIN ticks)
    double seconds = 0;
  } cut;

  // -------------------------------------------------------- the standardizer
  StandardizeReport standardize;  // applied is false when the option is off

  // ---------------------------------------------------------------- result
  std::int64_t records = 0;  // records of the finished sequence

  std::int64_t AddedAfterReading() const;    // standardizer insertions, closed notes, appended or chosen loop points
  std::int64_t RemovedAfterReading() const;  // standardizer removals, the cut
};

// One song replaced from a MIDI file, and what its import did.
struct SongImport {
  int id = 0;
  std::string path;
  ImportReport report;
  ByteBuffer stored;  // the packed song it put into the slot: the report holds while the slot does
};
