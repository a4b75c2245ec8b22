/*
 * Derives a song's summary figures from the built song model and turns positions and times into
 * text. ComputeFacts copies what the model already knows, marks the records that end notes, then
 * runs once over the events, filling a tally per channel. A last loop turns the tallies into
 * channel facts. Bar positions there go through the same helpers that callers can use, so both
 * count bars alike.
 */
#include "song/facts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sequence/bin_sequence.h"
#include "sequence/midi_form.h"

namespace song {
namespace {

// A channel's facts while the events go by.
constexpr std::size_t kNoController = 128;  // where the messages of other kinds count
// lowestKey starts at 0xFF and highestKey at 0, so the first note-on replaces both through plain
// min and max. These start values must not reach the facts of a channel without notes.
struct ChannelTally {
  ChannelFacts facts;
  std::array<std::int32_t, kEventKindCount> byKind{};
  std::array<std::int32_t, kNoController + 1> controllerCounts{};
  std::array<bool, 128> programSet{};
  std::int32_t sounding = 0;
  std::int32_t maxPolyphony = 0;
  std::uint8_t lowestKey = 0xFF;
  std::uint8_t highestKey = 0;
};

}  // namespace

std::int64_t BarTicks(std::int32_t division, std::int32_t beatsPerBar) {
  return bin::FixedMeter(division, beatsPerBar).BarTicks();
}

BarBeat ToBarBeat(std::int64_t tick, std::int32_t division, std::int32_t beatsPerBar) {
  return bin::PositionInMeter(bin::FixedMeter(division, beatsPerBar), tick);
}

std::string FormatBarBeat(const BarBeat& p) {
  std::string text = std::to_string(p.bar) + ":" + std::to_string(p.beat);
  if (p.tick != 0) text += ":" + std::to_string(p.tick);
  return text;
}

std::string FormatBarBeatTick(const BarBeat& p, std::int32_t division) {
  // Division 96 gives 95, so two digits, and tick 5 prints as 05. A division of 1 or less still
  // gives a width of one digit.
  const std::size_t width = std::to_string(std::max(division - 1, 0)).size();
  std::string tick = std::to_string(p.tick);
  if (tick.size() < width) tick.insert(0, width - tick.size(), '0');
  return std::to_string(p.bar) + ":" + std::to_string(p.beat) + ":" + tick;
}

std::string FormatSeconds(double seconds) {
  // NaN and infinity have no millisecond count to round to, so they are caught before llround.
  if (!std::isfinite(seconds)) return "?";
  const bool negative = seconds < 0;
  // Whole milliseconds first, so 59.9996 s becomes 1:00.000 and not 0:60.000.
  const auto millis = static_cast<long long>(std::llround(std::fabs(seconds) * 1000.0));
  char text[48];
  // The sign is written separately because millis is never negative, which keeps minus signs out
  // of the remainders. 83250 ms gives 1 minute, 83 % 60 = 23 seconds and 250: "1:23.250".
  std::snprintf(text, sizeof text, "%s%lld:%02lld.%03lld", negative ? "-" : "", millis / 60000, millis / 1000 % 60,
                millis % 1000);
  return text;
}

std::string ClockText(double seconds) {
  // The small allowance keeps a time such as 12.3 (held as 12.2999...) at its tenth.
  const long long tenths = seconds > 0 ? static_cast<long long>(std::floor(seconds * 10 + 1e-6)) : 0;
  char text[32];
  // 754 tenths give 754 / 600 = 1 minute, 75 % 60 = 15 seconds and 4 tenths: "01:15.4".
  std::snprintf(text, sizeof text, "%02lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

SongFacts ComputeFacts(const Song& song, std::int32_t beatsPerBar) {
  SongFacts f;
  f.division = song.division;
  // Clamped once here, so the stored value is the one all the bar figures below are counted with.
  f.beatsPerBar = std::max(beatsPerBar, 1);
  f.durationTicks = song.endTick;
  f.durationSeconds = song.endSeconds;
  f.end = ToBarBeat(song.endTick, song.division, f.beatsPerBar);
  f.loopFlag = song.loopFlag;
  f.loopStart = song.loopStart;
  f.loopMarkers = song.loopMarkers;
  f.strayNoteOffs = song.strayNoteOffs;
  f.notes = static_cast<std::int32_t>(song.notes.size());

  if (song.loop) {
    const Loop& l = *song.loop;
    LoopFacts lf;
    lf.startTick = l.startTick;
    lf.endTick = l.endTick;
    lf.lengthTicks = l.endTick - l.startTick;
    lf.start = ToBarBeat(l.startTick, song.division, f.beatsPerBar);
    lf.end = ToBarBeat(l.endTick, song.division, f.beatsPerBar);
    // At division 480 and 4 beats a bar is 1920 ticks, so a loop of 7200 ticks is 3.75 bars long.
    // The bar is at least one tick, which keeps the divisor above 0.
    lf.lengthBars = static_cast<double>(lf.lengthTicks) / static_cast<double>(BarTicks(song.division, f.beatsPerBar));
    lf.startSeconds = l.startSeconds;
    lf.endSeconds = l.endSeconds;
    lf.introSeconds = l.introSeconds;
    lf.firstPassSeconds = l.firstPassSeconds;
    lf.passSeconds = l.passSeconds;
    f.loop = lf;
  }

  // Which records end a note: a note-off that found none sounding ends nothing.
  std::vector<std::uint8_t> endsNote(song.events.size(), 0);
  // A note left open has a negative offIndex and marks no record.
  for (const Note& n : song.notes) {
    if (n.closedAtEnd) ++f.notesClosedAtEnd;
    if (n.offIndex >= 0 && static_cast<std::size_t>(n.offIndex) < endsNote.size())
      endsNote[static_cast<std::size_t>(n.offIndex)] = 1;
  }

  // One pass over the events with few branches that depend on their kinds, which
  // follow each other in no order a processor could foresee: counts by kind, and
  // what only some kinds change written so that the others change nothing.
  std::array<ChannelTally, 16> tally;
  std::array<std::int32_t, 4> byType{};  // Channel, Tempo, LoopMarker, any other type
  std::int32_t sounding = 0;
  for (std::size_t k = 0; k < song.events.size(); ++k) {
    const Event& e = song.events[k];
    // Types 0, 1 and 2 keep their own slot; any larger value falls into slot 3.
    ++byType[std::min<std::uint8_t>(e.recordType, 3)];
    ++f.records.byKind[static_cast<std::size_t>(e.kind)];
    if (e.kind == EventKind::Tempo) {
      const std::uint32_t micros = TempoOf(e);
      f.tempoChanges.push_back(
          TempoFact{e.tick, SecondsOf(song, e), micros, bin::TempoBpm(micros), static_cast<std::int32_t>(k)});
      continue;
    }
    if (!IsChannelMessage(e.kind)) continue;

    ChannelTally& t = tally[e.channel & 0x0Fu];
    ++t.byKind[static_cast<std::size_t>(e.kind)];
    const bool starts = e.kind == EventKind::NoteOn;
    // +1 for a note-on, -1 for a note-off that ended a note, 0 for anything else. Without the
    // endsNote test a stray note-off would pull the counts below the notes really sounding.
    const int change = static_cast<int>(starts) - static_cast<int>(e.kind == EventKind::NoteOff && endsNote[k] != 0);
    t.sounding += change;
    sounding += change;
    // Sounding notes grow at note-ons only, so their most is taken there too.
    t.maxPolyphony = std::max(t.maxPolyphony, t.sounding);
    // Strictly greater, so a later moment with equally many notes does not move the tick from
    // where the maximum was first reached.
    if (sounding > f.maxPolyphony) {
      f.maxPolyphony = sounding;
      f.maxPolyphonyTick = e.tick;
    }
    t.lowestKey = starts ? std::min(t.lowestKey, e.data1) : t.lowestKey;
    t.highestKey = starts ? std::max(t.highestKey, e.data1) : t.highestKey;
    // Messages other than controllers land in the extra slot 128, which the loop that lists
    // controllers stops short of.
    ++t.controllerCounts[e.kind == EventKind::Controller ? (e.data1 & 0x7Fu) : kNoController];
    // Programs set as 5, 0, 5 are listed as 5, 0.
    if (e.kind == EventKind::Program && !t.programSet[e.data1 & 0x7Fu]) {
      t.programSet[e.data1 & 0x7Fu] = true;
      t.facts.programs.push_back(e.data1);
    }
  }
  f.records.total = static_cast<std::int32_t>(song.events.size());
  f.records.channel = byType[0];
  f.records.tempo = byType[1];
  f.records.loopMarker = byType[2];
  f.records.otherType = byType[3];

  for (std::size_t ch = 0; ch < tally.size(); ++ch) {
    ChannelTally& t = tally[ch];
    ChannelFacts& c = t.facts;
    const auto count = [&t](EventKind kind) { return t.byKind[static_cast<std::size_t>(kind)]; };
    for (std::size_t kind = 0; kind < t.byKind.size(); ++kind) c.messages += t.byKind[kind];
    // Skipped channels leave no entry, so an index into f.channels is not a channel number; use
    // the channel field.
    if (c.messages == 0) continue;
    c.channel = static_cast<std::uint8_t>(ch);
    c.notes = count(EventKind::NoteOn);
    c.lowestKey = c.notes > 0 ? t.lowestKey : 0;
    c.highestKey = c.notes > 0 ? t.highestKey : 0;
    c.maxPolyphony = t.maxPolyphony;
    c.pitchBends = count(EventKind::PitchBend);
    c.keyPressures = count(EventKind::KeyPressure);
    c.channelPressures = count(EventKind::ChannelPressure);
    for (std::size_t cc = 0; cc < kNoController; ++cc)
      if (t.controllerCounts[cc] > 0)
        c.controllers.push_back(ControllerUse{static_cast<std::uint8_t>(cc), t.controllerCounts[cc]});
    // Moving empties the tally's facts, which is fine as each tally is visited once. The ascending
    // loop gives the channel order that SameChannels in compare.cpp relies on.
    f.channels.push_back(std::move(c));
  }
  // Looked up once after the pass instead of at each new maximum; without notes it stays 0.
  if (f.maxPolyphony > 0) f.maxPolyphonySeconds = SecondsOf(song, f.maxPolyphonyTick);
  return f;
}

}  // namespace song
