/*
 * Arranges a song's facts as titled sections of label and value lines, then lays them out as text.
 * FactsSections decides which sections exist and in what order, and the section builders word each
 * fact. FactsToText calls it and adds only the layout, so a view that shows the sections itself
 * gets the same words. The builders read the facts and keep no state.
 */
#include "views/facts_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sequence/midi_form.h"
#include "song/gm_names.h"
#include "views/event_text.h"

namespace song {
namespace {

std::string Bpm(std::uint32_t micros) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f bpm", bin::TempoBpm(micros));
  return text;
}

// The format is handed to snprintf with one double, so it must hold exactly one floating-point
// conversion; text beyond 47 characters is cut off.
std::string Number(double value, const char* format) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "5 notes", "1 note".
std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string KeyText(int channel, int key) { return KeyName(channel, key) + " (" + std::to_string(key) + ")"; }

void LoopLines(const SongFacts& f, std::vector<FactLine>& lines) {
  // Without a loop there is one line and an early return, since everything below reads f.loop. One
  // marker alone is told apart from no marker.
  if (!f.loop) {
    lines.push_back({"Loop", f.loopMarkers == 1 ? "none (one loop marker, no loop end)" : "none"});
    return;
  }
  const LoopFacts& l = *f.loop;
  lines.push_back({"Loop", FormatBarBeat(l.start) + " to " + FormatBarBeat(l.end) + " (" +
                               Number(l.lengthBars, "%.2f") + " bars, " + std::to_string(l.lengthTicks) + " ticks)"});
  lines.push_back({"Loop start", PositionText(l.startTick, l.startSeconds, f.division, f.beatsPerBar)});
  lines.push_back({"Loop end", PositionText(l.endTick, l.endSeconds, f.division, f.beatsPerBar)});
  lines.push_back({"Intro", FormatSeconds(l.introSeconds)});
  std::string pass = FormatSeconds(l.firstPassSeconds);
  // Times print to the millisecond, so passes less than half a millisecond apart count as equal: a
  // first pass of 16.000 s and later ones of 16.0004 s give a single time.
  if (std::abs(l.passSeconds - l.firstPassSeconds) >= 0.0005)
    pass += ", later passes " + FormatSeconds(l.passSeconds) + " (a tempo change carries over the jump)";
  lines.push_back({"Loop pass", pass});
  if (f.loopMarkers > 2) lines.push_back({"Loop markers", std::to_string(f.loopMarkers) + " (the first two count)"});
}

FactSection SongSection(const SongFacts& f) {
  FactSection s{"Song", {}};
  s.lines.push_back({"Length", FormatSeconds(f.durationSeconds) + " (" + std::to_string(f.durationTicks) +
                                   " ticks, ends at " + FormatBarBeat(f.end) + ")"});
  s.lines.push_back({"Timing", std::to_string(f.division) + " ticks per quarter note, bars of " +
                                   std::to_string(f.beatsPerBar) + " quarters"});
  LoopLines(f, s.lines);
  s.lines.push_back(
      {"Header", "loop flag " + std::to_string(f.loopFlag) + ", loop start record " + std::to_string(f.loopStart)});
  // Without a tempo record the MIDI default holds, 500000 microseconds per quarter note or 120
  // bpm.
  if (f.tempoChanges.empty()) {
    s.lines.push_back({"Tempo", "120.000 bpm throughout (no tempo record)"});
  } else {
    // More microseconds per quarter mean a slower tempo, so the comparison is turned round to make
    // `low` the slowest: 600000 and 500000 give "100.000 bpm to 120.000 bpm". The list must not be
    // empty here, as both iterators are dereferenced.
    const auto [low, high] = std::minmax_element(
        f.tempoChanges.begin(), f.tempoChanges.end(),
        [](const TempoFact& a, const TempoFact& b) { return a.microsPerQuarter > b.microsPerQuarter; });
    std::string tempo = Count(static_cast<std::int64_t>(f.tempoChanges.size()), "tempo record", "tempo records");
    tempo += low->microsPerQuarter == high->microsPerQuarter
                 ? ", " + Bpm(low->microsPerQuarter)
                 : ", " + Bpm(low->microsPerQuarter) + " to " + Bpm(high->microsPerQuarter);
    s.lines.push_back({"Tempo", tempo});
  }
  std::string notes = std::to_string(f.notes);
  // The extra counts appear only above zero: 12 notes with one left open read "12, 1 still
  // sounding at the end".
  if (f.notesClosedAtEnd > 0) notes += ", " + std::to_string(f.notesClosedAtEnd) + " still sounding at the end";
  if (f.strayNoteOffs > 0) notes += ", " + Count(f.strayNoteOffs, "note-off", "note-offs") + " ending no note";
  s.lines.push_back({"Notes", notes});
  // With a polyphony of 0 there is no peak to place, so the position is left out.
  s.lines.push_back({"Polyphony", f.maxPolyphony == 0 ? "0"
                                                      : Count(f.maxPolyphony, "note", "notes") + " at " +
                                                            PositionText(f.maxPolyphonyTick, f.maxPolyphonySeconds,
                                                                         f.division, f.beatsPerBar)});
  const RecordCounts& r = f.records;
  // The bracket opened here stays open until the line is stored, so that records of an unknown
  // type can still join the list.
  std::string records = std::to_string(r.total) + " (" + std::to_string(r.channel) + " channel, " +
                        std::to_string(r.tempo) + " tempo, " + Count(r.loopMarker, "loop marker", "loop markers");
  if (r.otherType > 0) records += ", " + std::to_string(r.otherType) + " of an unknown type";
  s.lines.push_back({"Records", records + ")"});
  std::string kinds;
  // k is both the index into byKind and the value of the kind, so the list runs in the enum's
  // order; kinds with no records are skipped.
  for (std::size_t k = 0; k < kEventKindCount; ++k) {
    if (r.byKind[k] == 0) continue;
    if (!kinds.empty()) kinds += ", ";
    kinds += std::string(EventKindText(static_cast<EventKind>(k))) + " " + std::to_string(r.byKind[k]);
  }
  s.lines.push_back({"By kind", kinds.empty() ? "-" : kinds});
  return s;
}

// Each line is labelled with the record's position instead of a name. FactsSections leaves the
// section out when there are no tempo records.
FactSection TempoSection(const SongFacts& f) {
  FactSection s{"Tempo", {}};
  for (const TempoFact& t : f.tempoChanges)
    s.lines.push_back(
        {FormatBarBeatTick(ToBarBeat(t.tick, f.division, f.beatsPerBar), f.division) + ", " + FormatSeconds(t.seconds),
         Bpm(t.microsPerQuarter) + " (" + std::to_string(t.microsPerQuarter) + " us/quarter)"});
  return s;
}

FactSection ChannelSection(const ChannelFacts& c) {
  FactSection s{ChannelLabel(c.channel) + (c.channel == kDrumChannel ? " (drums)" : ""), {}};
  std::string programs;
  for (std::uint8_t p : c.programs) {
    if (!programs.empty()) programs += ", ";
    // The channel goes along because the same number names a kit on the drum channel, where 0 is
    // "Standard Kit".
    programs += std::to_string(p) + " " + ProgramName(c.channel, p);
  }
  s.lines.push_back({"Program", programs.empty() ? "none set" : programs});
  std::string notes = std::to_string(c.notes);
  // The key range is read only when the channel has notes; without them there is no lowest or
  // highest key to name.
  if (c.notes > 0) notes += ", " + KeyText(c.channel, c.lowestKey) + " to " + KeyText(c.channel, c.highestKey);
  s.lines.push_back({"Notes", notes});
  s.lines.push_back({"Polyphony", std::to_string(c.maxPolyphony)});
  std::string controllers;
  for (const ControllerUse& u : c.controllers) {
    if (!controllers.empty()) controllers += ", ";
    controllers += std::to_string(u.controller);
    const std::string_view name = ControllerName(u.controller);
    if (!name.empty()) controllers += " " + std::string(name);
    controllers += " x" + std::to_string(u.count);
  }
  s.lines.push_back({"Controllers", controllers.empty() ? "none" : controllers});
  if (c.pitchBends > 0) s.lines.push_back({"Pitch bends", std::to_string(c.pitchBends)});
  // Either kind of pressure brings the line, which then gives both counts, so one of them may read
  // 0.
  if (c.keyPressures > 0 || c.channelPressures > 0)
    s.lines.push_back(
        {"Pressure", std::to_string(c.keyPressures) + " key, " + std::to_string(c.channelPressures) + " channel"});
  s.lines.push_back({"Messages", std::to_string(c.messages)});
  return s;
}

}  // namespace

std::string PositionText(std::int64_t tick, double seconds, std::int32_t division, std::int32_t beatsPerBar) {
  return FormatSeconds(seconds) + " (" + FormatBarBeatTick(ToBarBeat(tick, division, beatsPerBar), division) +
         ", tick " + std::to_string(tick) + ")";
}

std::vector<FactSection> FactsSections(const SongFacts& f) {
  std::vector<FactSection> sections;
  sections.push_back(SongSection(f));
  if (!f.tempoChanges.empty()) sections.push_back(TempoSection(f));
  for (const ChannelFacts& c : f.channels) sections.push_back(ChannelSection(c));
  return sections;
}

std::string FactsToText(const SongFacts& f) {
  std::string text;
  for (const FactSection& s : FactsSections(f)) {
    if (!text.empty()) text += '\n';
    text += s.title + '\n';
    // The width is found afresh for each section. With "Loop markers" (12) as the longest label,
    // "Loop" (4) is followed by 12 - 4 + 1 = 9 spaces and the longest label by 1, so the values
    // line up.
    std::size_t width = 0;
    for (const FactLine& l : s.lines) width = std::max(width, l.label.size());
    for (const FactLine& l : s.lines) {
      text += "  " + l.label + ":";
      text.append(width - l.label.size() + 1, ' ');
      text += l.value + '\n';
    }
  }
  return text;
}

}  // namespace song
