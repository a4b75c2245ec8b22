#include "song/song.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/large_pages.h"
#include "sequence/bin_sequence.h"
#include "sequence/midi_form.h"

namespace song {
namespace {

// The kind of a channel message by the high nibble of its status (0x8 to 0xE).
constexpr EventKind kChannelKinds[8] = {EventKind::NoteOff,    EventKind::NoteOn,  EventKind::KeyPressure,
                                        EventKind::Controller, EventKind::Program, EventKind::ChannelPressure,
                                        EventKind::PitchBend,  EventKind::Other};

EventKind KindOf(bin::RecordView r) {
  switch (r.Type()) {
    case bin::RecordType::Channel: {
      if (bin::ChannelMessageLength(r) == 0) return EventKind::Other;
      // A note-on of velocity 0 ends a note.
      const EventKind kind = kChannelKinds[(r.Status() >> 4) & 7];
      return kind == EventKind::NoteOn && r.Data2() == 0 ? EventKind::NoteOff : kind;
    }
    case bin::RecordType::Tempo: return EventKind::Tempo;
    case bin::RecordType::LoopMarker: return EventKind::LoopMarker;
  }
  return EventKind::Other;  // a record type without a MIDI form
}

// 1 for what KindOf makes a NoteOn, else 0, without a branch (a quick count of
// them is a loop of loads and adds).
unsigned StartsNote(bin::RecordView r) {
  return static_cast<unsigned>(bin::ChannelMessageLength(r) != 0) & static_cast<unsigned>((r.Status() & 0xF0) == 0x90) &
         static_cast<unsigned>(r.Data2() != 0);
}

// The notes sounding now, per (channel, key), oldest first: a queue threaded
// through the notes themselves, so pairing costs O(1) per record.
class SoundingNotes {
 public:
  void Start(std::int32_t note, std::size_t slot, std::vector<std::int32_t>& next) {
    next[static_cast<std::size_t>(note)] = -1;
    if (tail_[slot] < 0)
      head_[slot] = note;
    else
      next[static_cast<std::size_t>(tail_[slot])] = note;
    tail_[slot] = note;
  }
  // The oldest sounding note of the slot, taken off its queue; -1 when none sounds.
  std::int32_t End(std::size_t slot, const std::vector<std::int32_t>& next) {
    const std::int32_t note = head_[slot];
    if (note < 0) return -1;
    head_[slot] = next[static_cast<std::size_t>(note)];
    if (head_[slot] < 0) tail_[slot] = -1;
    return note;
  }

 private:
  std::array<std::int32_t, 16 * 128> head_ = Empty();
  std::array<std::int32_t, 16 * 128> tail_ = Empty();
  static std::array<std::int32_t, 16 * 128> Empty() {
    std::array<std::int32_t, 16 * 128> a{};
    a.fill(-1);
    return a;
  }
};

// Keys are below 128: KindOf makes no note of a record with a larger data byte.
std::size_t SlotOf(std::uint8_t channel, std::uint8_t key) { return static_cast<std::size_t>(channel) * 128 + key; }

// Why the header half of the validity rule refused the sequence, with the values it read.
std::string HeaderRefusal(const ByteBuffer& sequence) {
  const std::string size = std::to_string(sequence.size()) + " bytes";
  if (sequence.size() < static_cast<std::size_t>(bin::kHeaderSize))
    return "Not a BIN sequence: " + size + ", shorter than its header.";
  return "Not a valid BIN sequence: " + size + ", the header gives " + std::to_string(bin::RecordCount(sequence)) +
         " records and division " + std::to_string(bin::Division16(sequence)) +
         " (the records must fit and the division must be above 0).";
}

// The tempo map of a later loop pass: it starts at the loop start with the tempo in
// force at the loop-end record and takes the tempo records strictly inside the loop.
TempoMap PassTempo(const TempoMap& timeline, const Loop& loop) {
  std::uint32_t atJump = kDefaultMicrosPerQuarter;
  for (const TempoChange& c : timeline.changes)
    if (c.recordIndex < loop.endIndex) atJump = c.microsPerQuarter;
  TempoMap pass = bin::StartTempoMap(timeline.division, loop.startTick, 0.0, atJump);
  for (const TempoChange& c : timeline.changes) {
    if (c.recordIndex <= loop.startIndex || c.recordIndex >= loop.endIndex) continue;
    bin::AddTempoChange(pass, c.tick, c.microsPerQuarter, c.recordIndex);
  }
  return pass;
}

}  // namespace

std::uint32_t TempoOf(const Event& event) {
  if (event.kind != EventKind::Tempo) return 0;
  return bin::TempoValue(bin::Record{0, event.status, event.data1, event.data2, bin::RecordType::Tempo});
}

std::int32_t PitchBendOf(const Event& event) {
  if (event.kind != EventKind::PitchBend) return 0;
  return (event.data1 & 0x7F) | ((event.data2 & 0x7F) << 7);
}

bool IsChannelMessage(EventKind kind) { return kind <= EventKind::PitchBend; }

std::string_view EventKindName(EventKind kind) {
  static constexpr std::array<std::string_view, kEventKindCount> kNames = {
      "note-off",         "note-on",    "key-pressure", "controller",  "program",
      "channel-pressure", "pitch-bend", "tempo",        "loop-marker", "other"};
  const auto index = static_cast<std::size_t>(kind);
  return index < kNames.size() ? kNames[index] : std::string_view{};
}

SongResult BuildSong(const ByteBuffer& sequence) {
  SongResult result;
  // The validity rule in one pass: the header half here, the record half as the
  // records are read.
  const std::int32_t count = bin::ValidRecordCount(sequence, static_cast<std::int64_t>(sequence.size()));
  if (count < 0) {
    result.error = HeaderRefusal(sequence);
    return result;
  }
  Song& song = result.song;
  song.division = bin::Division16(sequence);
  song.loopFlag = bin::LoopFlag(sequence);
  song.loopStart = bin::LoopStart(sequence);
  song.tempo = bin::StartTempoMap(song.division);

  // Room for exactly what the song holds: a quick count of its note-ons first.
  std::size_t noteOns = 0;
  for (std::int32_t k = 0; k < count; ++k) noteOns += StartsNote(bin::RecordAt(sequence, k));
  song.events.reserve(static_cast<std::size_t>(count));
  song.notes.reserve(noteOns);
  PreferLargePages(song.events);
  PreferLargePages(song.notes);
  std::vector<std::int32_t> nextSounding;  // per note: the next newer note of its slot
  nextSounding.reserve(noteOns);
  SoundingNotes sounding;
  std::int32_t markerIndex[2] = {-1, -1};

  std::int64_t tick = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    // Inside the buffer: ValidRecordCount has checked that all `count` records are.
    const bin::RecordView r = bin::RecordAt(sequence, k);
    const std::int32_t delta = r.Delta();
    if (!bin::IsValidDeltaTime(delta)) {
      result = SongResult{};
      result.error = "Not a valid BIN sequence: record " + std::to_string(k) + " has a negative delta time (" +
                     std::to_string(delta) + ").";
      return result;
    }
    tick += delta;
    // Built in place: a copy of a just-written local stalls on its partial stores.
    Event& e = song.events.emplace_back();
    e.tick = tick;
    e.kind = KindOf(r);
    e.status = r.Status();
    e.data1 = r.Data1();
    e.data2 = r.Data2();
    e.recordType = static_cast<std::uint8_t>(r.Type());
    if (IsChannelMessage(e.kind)) {
      e.channel = e.status & 0x0F;
      song.channels = static_cast<std::uint16_t>(song.channels | (1u << e.channel));
    }

    switch (e.kind) {
      case EventKind::NoteOn: {
        const auto index = static_cast<std::int32_t>(song.notes.size());
        Note& n = song.notes.emplace_back();
        n.startTick = tick;
        n.onIndex = k;
        n.channel = e.channel;
        n.key = e.data1;
        n.velocity = e.data2;
        nextSounding.push_back(-1);
        sounding.Start(index, SlotOf(n.channel, n.key), nextSounding);
        break;
      }
      case EventKind::NoteOff: {
        const std::int32_t index = sounding.End(SlotOf(e.channel, e.data1), nextSounding);
        if (index < 0) {
          ++song.strayNoteOffs;
          break;
        }
        Note& n = song.notes[static_cast<std::size_t>(index)];
        n.endTick = tick;
        n.offIndex = k;
        break;
      }
      case EventKind::Tempo: bin::AddTempoChange(song.tempo, tick, TempoOf(e), k); break;
      case EventKind::LoopMarker:
        if (song.loopMarkers < 2) markerIndex[song.loopMarkers] = k;
        ++song.loopMarkers;
        break;
      default: break;
    }
  }

  if (!song.events.empty()) {
    song.endTick = song.events.back().tick;
    song.endSeconds = SecondsOf(song, song.endTick);
  }
  for (Note& n : song.notes) {
    if (n.offIndex >= 0) continue;
    n.closedAtEnd = true;
    n.endTick = song.endTick;
  }

  if (markerIndex[1] >= 0) {
    Loop loop;
    const Event& start = song.events[static_cast<std::size_t>(markerIndex[0])];
    const Event& end = song.events[static_cast<std::size_t>(markerIndex[1])];
    loop.startIndex = markerIndex[0];
    loop.endIndex = markerIndex[1];
    loop.startTick = start.tick;
    loop.endTick = end.tick;
    loop.startSeconds = SecondsOf(song, start);
    loop.endSeconds = SecondsOf(song, end);
    loop.introSeconds = loop.startSeconds;
    loop.firstPassSeconds = loop.endSeconds - loop.startSeconds;
    loop.passTempo = PassTempo(song.tempo, loop);
    loop.passSeconds = TicksToSeconds(loop.passTempo, loop.endTick);
    song.loop = std::move(loop);
  }
  return result;
}

}  // namespace song
