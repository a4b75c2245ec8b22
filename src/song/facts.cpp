#include "song/facts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sequence/bin_sequence.h"
#include "sequence/midi_form.h"

namespace song {
namespace {

struct ChannelTally {
  ChannelFacts facts;
  std::array<std::int32_t, 128> controllerCounts{};
  std::array<bool, 128> programSet{};
  std::int32_t sounding = 0;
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
  const std::size_t width = std::to_string(std::max(division - 1, 0)).size();
  std::string tick = std::to_string(p.tick);
  if (tick.size() < width) tick.insert(0, width - tick.size(), '0');
  return std::to_string(p.bar) + ":" + std::to_string(p.beat) + ":" + tick;
}

std::string FormatSeconds(double seconds) {
  if (!std::isfinite(seconds)) return "?";
  const bool negative = seconds < 0;
  // Whole milliseconds first, so 59.9996 s becomes 1:00.000 and not 0:60.000.
  const auto millis = static_cast<long long>(std::llround(std::fabs(seconds) * 1000.0));
  char text[48];
  std::snprintf(text, sizeof text, "%s%lld:%02lld.%03lld", negative ? "-" : "", millis / 60000, millis / 1000 % 60,
                millis % 1000);
  return text;
}

std::string ClockText(double seconds) {
  // The small allowance keeps a time such as 12.3 (held as 12.2999...) at its tenth.
  const long long tenths = seconds > 0 ? static_cast<long long>(std::floor(seconds * 10 + 1e-6)) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

SongFacts ComputeFacts(const Song& song, std::int32_t beatsPerBar) {
  SongFacts f;
  f.division = song.division;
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
  for (const Note& n : song.notes) {
    if (n.closedAtEnd) ++f.notesClosedAtEnd;
    if (n.offIndex >= 0 && static_cast<std::size_t>(n.offIndex) < endsNote.size())
      endsNote[static_cast<std::size_t>(n.offIndex)] = 1;
  }

  std::array<ChannelTally, 16> tally;
  std::int32_t sounding = 0;
  for (const Event& e : song.events) {
    ++f.records.total;
    switch (static_cast<bin::RecordType>(e.recordType)) {
      case bin::RecordType::Channel: ++f.records.channel; break;
      case bin::RecordType::Tempo: ++f.records.tempo; break;
      case bin::RecordType::LoopMarker: ++f.records.loopMarker; break;
      default: ++f.records.otherType; break;
    }
    const auto kind = static_cast<std::size_t>(e.kind);
    if (kind < f.records.byKind.size()) ++f.records.byKind[kind];
    if (e.kind == EventKind::Tempo) {
      const std::uint32_t micros = TempoOf(e);
      f.tempoChanges.push_back(TempoFact{e.tick, e.seconds, micros, bin::TempoBpm(micros), e.recordIndex});
      continue;
    }
    if (!IsChannelMessage(e.kind)) continue;

    ChannelTally& t = tally[e.channel & 0x0Fu];
    ChannelFacts& c = t.facts;
    ++c.messages;
    switch (e.kind) {
      case EventKind::NoteOn:
        if (c.notes == 0 || e.data1 < c.lowestKey) c.lowestKey = e.data1;
        if (c.notes == 0 || e.data1 > c.highestKey) c.highestKey = e.data1;
        ++c.notes;
        c.maxPolyphony = std::max(c.maxPolyphony, ++t.sounding);
        if (++sounding > f.maxPolyphony) {
          f.maxPolyphony = sounding;
          f.maxPolyphonyTick = e.tick;
          f.maxPolyphonySeconds = e.seconds;
        }
        break;
      case EventKind::NoteOff:
        if (static_cast<std::size_t>(e.recordIndex) < endsNote.size() &&
            endsNote[static_cast<std::size_t>(e.recordIndex)] != 0) {
          --t.sounding;
          --sounding;
        }
        break;
      case EventKind::Controller: ++t.controllerCounts[e.data1 & 0x7Fu]; break;
      case EventKind::Program:
        if (!t.programSet[e.data1 & 0x7Fu]) {
          t.programSet[e.data1 & 0x7Fu] = true;
          c.programs.push_back(e.data1);
        }
        break;
      case EventKind::PitchBend: ++c.pitchBends; break;
      case EventKind::KeyPressure: ++c.keyPressures; break;
      case EventKind::ChannelPressure: ++c.channelPressures; break;
      default: break;
    }
  }

  for (std::size_t ch = 0; ch < tally.size(); ++ch) {
    ChannelTally& t = tally[ch];
    if (t.facts.messages == 0) continue;
    t.facts.channel = static_cast<std::uint8_t>(ch);
    for (std::size_t cc = 0; cc < t.controllerCounts.size(); ++cc)
      if (t.controllerCounts[cc] > 0)
        t.facts.controllers.push_back(ControllerUse{static_cast<std::uint8_t>(cc), t.controllerCounts[cc]});
    f.channels.push_back(std::move(t.facts));
  }
  return f;
}

}  // namespace song
