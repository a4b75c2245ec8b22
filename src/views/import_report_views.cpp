/*
 * Words an import report in three forms: a full list of lines, a one-line summary and JSON.
 * ImportReportLines runs its helpers in a fixed order, and they add their lines to one shared
 * vector, with details indented by two spaces. The summary and the JSON are built straight from
 * the report and not from those lines, so a new field of the report has to be added to each form
 * that should show it. Imports of several songs reuse the text and the JSON of a single report.
 */
#include "views/import_report_views.h"

#include <array>
#include <cstdio>
#include <utility>

#include "bank/song_bank.h"
#include "common/file_io.h"
#include "import/loop_choice.h"
#include "sequence/midi_form.h"
#include "song/facts.h"
#include "song/gm_names.h"
#include "views/event_text.h"

namespace {

using song::Json;
using Source = ImportReport::LoopPoint::Source;

struct MetaName {
  int type;
  const char* name;
};
// MetaTypeName takes the first entry whose type matches, so a type belongs here once and the order
// does not matter. The size is written out and has to grow with the list.
constexpr std::array<MetaName, 18> kMetaNames = {{
    {kMetaSequenceNumber, "sequence number"},
    {0x01, "text"},
    {0x02, "copyright"},
    {0x03, "track name"},
    {0x04, "instrument name"},
    {0x05, "lyric"},
    {kMetaMarker, "marker"},
    {0x07, "cue point"},
    {0x08, "program name"},
    {0x09, "device name"},
    {kMetaChannelPrefix, "channel prefix"},
    {kMetaPort, "port"},
    {kMetaEndOfTrack, "end of track"},
    {kMetaTempo, "tempo"},
    {0x54, "SMPTE offset"},
    {kMetaTimeSignature, "time signature"},
    {0x59, "key signature"},
    {0x7F, "sequencer-specific"},
}};

std::string Hex(unsigned value) {
  // The mask keeps the low byte, so the result is four characters long: 10 gives "0x0A".
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

// "3 notes", "1 note".
std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A separator goes in only once there is text before it, so an empty list gives an empty string
// and a list of one has no separator.
std::string Join(const std::vector<std::string>& parts, const char* separator = ", ") {
  std::string text;
  for (const std::string& p : parts) {
    if (!text.empty()) text += separator;
    text += p;
  }
  return text;
}

// "0:02.000 (tick 384)".
std::string Time(double seconds, std::int64_t ticks) {
  // This is a length of time and not a position, so the ticks are a count: "0:02.000 (384 ticks)".
  return song::FormatSeconds(seconds) + " (" + Count(ticks, "tick", "ticks") + ")";
}

std::int64_t TicksPerQuarter(const ImportReport& r) {
  // Under SMPTE time the header's division holds a frame rate and ticks per frame, not ticks per
  // quarter note, so the converted number is used instead.
  return r.smpte.converted ? r.smpte.ticksPerQuarter : static_cast<std::int64_t>(r.division);
}

// The dropped events by kind: "1 SysEx, 2 text, 1 end of track".
std::vector<std::string> DroppedParts(const ImportReport& r) {
  // Kinds with a count of zero are left out. An empty list makes EventLines skip its "Dropped"
  // line.
  std::vector<std::string> parts;
  if (r.dropped.sysEx > 0) parts.push_back(std::to_string(r.dropped.sysEx) + " SysEx");
  // The index in the array is the meta type itself, so the meta events come out in ascending order
  // of type.
  for (std::size_t type = 0; type < r.dropped.meta.size(); ++type) {
    const std::int64_t n = r.dropped.meta[type];
    if (n == 0) continue;
    std::string name = MetaTypeName(static_cast<int>(type));
    // A chosen loop drops the loop keyword markers too.
    if (type == kMetaMarker && r.loop.choice.kind == LoopChoice::Kind::Auto) name += " without a loop keyword";
    parts.push_back(std::to_string(n) + " " + name);
  }
  if (r.dropped.shortTempo > 0) parts.push_back(std::to_string(r.dropped.shortTempo) + " tempo too short to read");
  if (r.dropped.controller111 > 0)
    parts.push_back(std::to_string(r.dropped.controller111) + " controller 111 (the loop was chosen)");
  if (r.smpte.tempoEventsLeftOut > 0)
    parts.push_back(std::to_string(r.smpte.tempoEventsLeftOut) + " tempo under SMPTE time");
  return parts;
}

// The sources that have a position break out of the switch to the common ending with time and
// tick; None returns at once, as it has no position to give.
std::string PointText(const ImportReport::LoopPoint& p) {
  std::string where;
  switch (p.source) {
    case Source::MarkerText: where = "marker \"" + p.text + "\""; break;
    case Source::Controller111: where = "controller 111 on " + song::ChannelLabel(p.channel); break;
    case Source::Appended: where = "the last event (the file never ends the loop)"; break;
    case Source::Chosen: where = p.text.empty() ? std::string("the chosen point") : "position " + p.text; break;
    case Source::None: return "nothing";
  }
  return where + " at " + song::FormatSeconds(p.seconds) + " (tick " + std::to_string(p.tick) + ")";
}

// These names go into the JSON and are separate from the wording in PointText: an appended end is
// "end-of-file" here. Changing one changes what scripts read. None leaves the switch and shares
// the final return with a value outside the enum.
const char* SourceName(Source source) {
  switch (source) {
    case Source::MarkerText: return "marker";
    case Source::Controller111: return "controller-111";
    case Source::Appended: return "end-of-file";
    case Source::Chosen: return "chosen";
    case Source::None: break;
  }
  return "none";
}

std::string NoteText(const ImportReport::LoopFix::Note& n) {
  return song::ChannelLabel(n.channel) + " " + song::KeyName(n.channel, n.key) + " (" + std::to_string(n.key) + ")";
}

// "7 Volume x3, 10 Pan x1" from counts by controller number.
std::string ControllerCounts(const std::array<std::int64_t, 128>& counts) {
  // The array index is the controller number, so the parts run upwards by number. A controller
  // without a name shows its number and count alone.
  std::vector<std::string> parts;
  for (std::size_t c = 0; c < counts.size(); ++c) {
    if (counts[c] == 0) continue;
    std::string part = std::to_string(c);
    const std::string_view name = song::ControllerName(static_cast<int>(c));
    if (!name.empty()) part += " " + std::string(name);
    parts.push_back(part + " x" + std::to_string(counts[c]));
  }
  return Join(parts);
}

void FileLines(const ImportReport& r, std::vector<std::string>& lines) {
  // The remarks on merging and on reading in turn need more than one track; with a single track
  // both would come to the same.
  std::string file = "File: format " + std::to_string(r.format) + ", " + Count(r.tracksRead, "track", "tracks");
  if (r.merged && r.tracksRead > 1) file += " merged into one";
  if (!r.merged && r.tracksRead > 1) file += " read one after another";
  // tracksRead is what was read and headerTracks what the file claims. The claim is shown only
  // when the two differ, for example 2 tracks read where the header says 3.
  if (r.headerTracks != r.tracksRead) file += " (the header says " + std::to_string(r.headerTracks) + ")";
  file += "; " + std::to_string(TicksPerQuarter(r)) + " ticks per quarter note";
  lines.push_back(file);
  if (r.badHeaderWarning)
    lines.push_back("  The header says format 0 with " + std::to_string(r.headerTracks) +
                    " tracks: the tracks were merged as in format 1");
  if (r.smpte.converted) {
    // At 60 bpm a quarter note lasts one second, so ticks per quarter note equal ticks per second:
    // 25 frames of 40 ticks make 1000.
    std::string smpte = "  SMPTE time: " + std::to_string(r.smpte.framesPerSecond) + " frames per second x " +
                        std::to_string(r.smpte.ticksPerFrame) + " ticks, written as " +
                        std::to_string(r.smpte.ticksPerQuarter) + " ticks per quarter note at 60 bpm";
    if (r.smpte.tempoEventsLeftOut > 0)
      smpte += "; " + Count(r.smpte.tempoEventsLeftOut, "tempo event", "tempo events") + " left out";
    lines.push_back(smpte);
  }
  if (r.bytesAfterEndOfTrack > 0)
    lines.push_back("  " + Count(r.bytesAfterEndOfTrack, "byte", "bytes") + " after end-of-track events not read");
}

void EventLines(const ImportReport& r, std::vector<std::string>& lines) {
  const ImportReport::Kept& k = r.kept;
  // The kept total is the sum of the three counts in the brackets: 200 channel messages, 2 tempo
  // changes and 2 loop markers read as 204 kept.
  lines.push_back(
      "Events: " + std::to_string(r.events) + " read, " + std::to_string(k.channel + k.tempo + k.loopMarkers) +
      " kept (" + Count(k.channel, "channel message", "channel messages") + ", " +
      Count(k.tempo, "tempo change", "tempo changes") + ", " + Count(k.loopMarkers, "loop marker", "loop markers") +
      "), " + std::to_string(r.DroppedOnRead()) + " dropped");
  const std::vector<std::string> dropped = DroppedParts(r);
  if (!dropped.empty()) lines.push_back("  Dropped: " + Join(dropped));
  // This stands apart from the dropped kinds because reading stopped here; the offset and the
  // status byte tell where and on what.
  if (r.dropped.unsupported > 0)
    lines.push_back("  Stopped at byte " + std::to_string(r.dropped.unsupportedOffset) + ": status " +
                    Hex(r.dropped.unsupportedStatus) + " cannot be read");
}

void LoopLines(const ImportReport& r, std::vector<std::string>& lines) {
  // A choice other than Auto is told before the result, so it still appears when the outcome is no
  // loop.
  if (r.loop.choice.kind != LoopChoice::Kind::Auto) {
    std::string chosen = "Loop chosen: " + FormatLoopChoice(r.loop.choice);
    if (r.loop.ignoredMarkers > 0)
      chosen += "; the file's " + Count(r.loop.ignoredMarkers, "loop mark", "loop marks") + " ignored";
    lines.push_back(chosen);
  }
  // Everything further down concerns the loop's points and what lay after its end, so a song
  // without a loop returns here and gets no fix or cut lines.
  if (!r.loop.looped) {
    std::string none = "Loop: none";
    if (r.loop.markersWithoutLoop > 0)
      none += "; " + Count(r.loop.markersWithoutLoop, "loop-end marker", "loop-end markers") +
              " kept without a loop start, nothing cut";
    lines.push_back(none);
    return;
  }
  lines.push_back("Loop: from " + PointText(r.loop.start) + " to " + PointText(r.loop.end));
  // When the reported end was itself appended, PointText has already said so. This line is for an
  // end that came from elsewhere while a later loop was the one left open.
  if (r.loop.endAppended && r.loop.end.source != Source::Appended)
    lines.push_back("  A later loop is never ended in the file: it was cut with everything after the loop end");

  const ImportReport::LoopFix& f = r.loopFix;
  // There are three outcomes: fixing was off, fixing was on but all four counts are zero and no
  // note was closed, or something was changed.
  if (!f.applied) {
    lines.push_back("Loop points: left as the file has them (fixing is off)");
  } else if (f.startNoteOffsMovedAhead + f.startEventsMovedAfter + f.endNoteOffsMovedAhead + f.endNoteOnsDropped == 0 &&
             f.closedNotes.empty()) {
    lines.push_back("Loop points fixed: nothing needed it");
  } else {
    // What moved on each marker tick, the counts that are not 0.
    const auto tick = [](const char* where, std::vector<std::string> moves) {
      // `moves` is a copy, so its strings can be moved out. Empty strings stand for zero counts
      // and are dropped; when none is left the place goes too, which avoids a bare "at the loop
      // end".
      std::vector<std::string> done;
      for (std::string& m : moves)
        if (!m.empty()) done.push_back(std::move(m));
      return done.empty() ? std::string() : std::string(where) + " " + Join(done, ", ");
    };
    const auto counted = [](std::int64_t n, const char* one, const char* many, const char* what) {
      // Zero gives an empty string, the sign for `tick` to skip it; 2 note-offs give "2 note-offs
      // put before the marker".
      return n == 0 ? std::string() : Count(n, one, many) + what;
    };
    std::vector<std::string> parts;
    for (std::string part :
         {tick("at the loop start",
               {counted(f.startNoteOffsMovedAhead, "note-off", "note-offs", " put before the marker"),
                counted(f.startEventsMovedAfter, "event", "events", " put after it")}),
          tick("at the loop end", {counted(f.endNoteOffsMovedAhead, "note-off", "note-offs", " put before the marker"),
                                   counted(f.endNoteOnsDropped, "note-on", "note-ons", " put after it (cut)")})})
      if (!part.empty()) parts.push_back(std::move(part));
    lines.push_back("Loop points fixed: " + Join(parts, "; "));
    // The closed notes are counted and then named one by one with channel and key, such as "Ch 1
    // C4 (60)".
    if (!f.closedNotes.empty()) {
      std::vector<std::string> notes;
      for (const ImportReport::LoopFix::Note& n : f.closedNotes) notes.push_back(NoteText(n));
      lines.push_back("  " + Count(static_cast<std::int64_t>(f.closedNotes.size()), "note", "notes") +
                      " still sounding at the loop end ended there: " + Join(notes));
    }
  }
  // The test is on records and not on notes, so a cut of controllers alone still counts as a cut
  // and reads "with 0 notes".
  if (r.cut.records == 0) {
    lines.push_back("Cut after the loop end: nothing");
  } else {
    lines.push_back("Cut after the loop end: " + Count(r.cut.records, "record", "records") + " with " +
                    Count(r.cut.notes, "note", "notes") + ", " + Time(r.cut.seconds, r.cut.ticks));
  }
}

void StandardizeLines(const StandardizeReport& s, std::vector<std::string>& lines) {
  // With `applied` false the rest of the struct is not read: there is one line and no lead-in.
  if (!s.applied) {
    lines.push_back("Standardize: off");
    return;
  }
  std::vector<std::string> parts;
  if (s.RemovedRecords() > 0)
    parts.push_back("removed " + Count(s.RemovedRecords(), "controller", "controllers") + " (" +
                    ControllerCounts(s.removed) + ")");
  // The sum covers controllers only; program changes have their own count below. A channel given a
  // bend range adds three here (101, 100 and 6) and one to insertedBendRanges, so these two parts
  // of the line overlap and must not be added up.
  std::int64_t startValues = 0;
  for (const std::int64_t n : s.inserted) startValues += n;
  if (startValues > 0)
    parts.push_back("inserted " + Count(startValues, "start value", "start values") + " (" +
                    ControllerCounts(s.inserted) + ")");
  if (s.insertedPrograms > 0)
    parts.push_back("inserted " + Count(s.insertedPrograms, "program change", "program changes"));
  if (s.insertedBendRanges > 0)
    parts.push_back("gave " + Count(s.insertedBendRanges, "channel", "channels") + " a bend range of 2 semitones");
  if (s.drumBankSelectsRewritten > 0)
    parts.push_back("rewrote " + Count(s.drumBankSelectsRewritten, "drum bank select", "drum bank selects"));
  lines.push_back("Standardized: " + (parts.empty() ? std::string("nothing changed") : Join(parts, "; ")));
  // The lead-in is given even when nothing else changed, so before and after can be equal.
  lines.push_back("  Lead-in: " + Time(s.leadInSecondsBefore, s.leadInTicksBefore) + " before, " +
                  Time(s.leadInSecondsAfter, s.leadInTicksAfter) + " after");
}

Json PointToJson(const ImportReport::LoopPoint& p) {
  // null marks a point that does not exist. Otherwise all six keys are present, with null for the
  // text or the channel where the source has none.
  if (p.source == Source::None) return nullptr;
  Json j;
  j["source"] = SourceName(p.source);
  // A marker's text is kept even when it is empty, while a chosen point with an empty text gives
  // null, as do the remaining sources.
  j["text"] =
      p.source == Source::MarkerText || (p.source == Source::Chosen && !p.text.empty()) ? Json(p.text) : Json(nullptr);
  // The channel is the index from 0 here, whereas PointText prints it counted from 1.
  j["channel"] = p.source == Source::Controller111 ? Json(p.channel) : Json(nullptr);
  j["tick"] = p.tick;
  j["seconds"] = song::JsonSeconds(p.seconds);
  j["microsecondsPerQuarter"] = p.microsPerQuarter;
  return j;
}

Json ControllersToJson(const std::array<std::int64_t, 128>& counts) {
  // Only controllers with a count are listed, so a place in the list is not a controller number;
  // "controller" holds that. The name is an empty string where there is none.
  Json list = Json::array();
  for (std::size_t c = 0; c < counts.size(); ++c)
    if (counts[c] != 0)
      list.push_back(
          {{"controller", c}, {"name", std::string(song::ControllerName(static_cast<int>(c)))}, {"count", counts[c]}});
  return list;
}

Json SpanToJson(std::int64_t ticks, double seconds) {
  return {{"ticks", ticks}, {"seconds", song::JsonSeconds(seconds)}};
}

}  // namespace

std::string MetaTypeName(int type) {
  // A type that is not in the table is shown by its number: 0x60 gives "type 0x60".
  for (const MetaName& m : kMetaNames)
    if (m.type == type) return m.name;
  return "type " + Hex(static_cast<unsigned>(type));
}

std::vector<std::string> ImportReportLines(const ImportReport& r, bool finished) {
  std::vector<std::string> lines;
  FileLines(r, lines);
  EventLines(r, lines);
  LoopLines(r, lines);
  StandardizeLines(r.standardize, lines);
  lines.push_back("Trailing silence dropped: " +
                  (r.trailingTicks > 0 ? Time(r.trailingSeconds, r.trailingTicks) : std::string("none")));
  // The record count is given only for a finished import. After a stop the lines above are still
  // written, from what the report holds by then.
  lines.push_back(finished ? "Result: " + Count(r.records, "record", "records")
                           : std::string("Result: none, the import stopped (its messages say why)"));
  return lines;
}

std::string ImportReportText(const ImportReport& r, bool finished) {
  std::string text;
  for (const std::string& line : ImportReportLines(r, finished)) text += line + "\n";
  return text;
}

std::string ImportReportSummary(const ImportReport& r) {
  // The loop adds a part in both branches below, so the summary is never empty; the other parts
  // appear only when they have something to tell.
  std::vector<std::string> parts;
  const std::int64_t dropped = r.DroppedOnRead();
  if (dropped > 0)
    parts.push_back(Count(dropped, "event", "events") + " dropped" +
                    (r.dropped.sysEx > 0 ? " (" + std::to_string(r.dropped.sysEx) + " SysEx)" : std::string()));
  if (r.loop.looped) {
    // A shorter form of PointText: the source alone, without time or tick, and a controller
    // without its channel.
    const auto source = [](const ImportReport::LoopPoint& p) -> std::string {
      switch (p.source) {
        case Source::MarkerText: return "marker \"" + p.text + "\"";
        case Source::Controller111: return "controller 111";
        case Source::Appended: return "the end";
        case Source::Chosen: return p.text.empty() ? std::string("the chosen point") : p.text;
        case Source::None: break;
      }
      return "nothing";
    };
    // A chosen loop is worded from the choice. Otherwise the sources of both points are named, and
    // an appended end reads "to the end".
    parts.push_back(r.loop.chosen ? "chosen loop " + FormatLoopChoice(r.loop.choice)
                                  : "loop from " + source(r.loop.start) + " to " + source(r.loop.end));
  } else {
    // This tells a loop turned off by choice from an import that simply ended up without one.
    parts.push_back(r.loop.choice.kind == LoopChoice::Kind::None ? "no loop (chosen)" : "no loop");
  }
  if (r.cut.records > 0)
    parts.push_back(Count(r.cut.notes, "note", "notes") + " cut after the loop end (" +
                    song::FormatSeconds(r.cut.seconds) + ")");
  // Ticks decide whether the lead-in changed, which avoids comparing floating-point seconds. A
  // change of ticks is shown even if both times print alike.
  if (r.standardize.applied && r.standardize.leadInTicksBefore != r.standardize.leadInTicksAfter)
    parts.push_back("lead-in " + song::FormatSeconds(r.standardize.leadInSecondsBefore) + " -> " +
                    song::FormatSeconds(r.standardize.leadInSecondsAfter));
  if (r.trailingTicks > 0) parts.push_back(song::FormatSeconds(r.trailingSeconds) + " of trailing silence dropped");
  return Join(parts, "; ");
}

Json ImportReportToJson(const ImportReport& r) {
  Json file;
  file["format"] = r.format;
  file["headerTracks"] = r.headerTracks;
  file["tracksRead"] = r.tracksRead;
  file["merged"] = r.merged;
  file["badHeaderWarning"] = r.badHeaderWarning;
  file["division"] = r.division;
  // "division" above is the number as the report holds it; this one counts ticks per quarter note
  // for SMPTE files too, so it is the one for tick arithmetic.
  file["ticksPerQuarter"] = TicksPerQuarter(r);
  file["smpte"] = r.smpte.converted ? Json{{"framesPerSecond", r.smpte.framesPerSecond},
                                           {"ticksPerFrame", r.smpte.ticksPerFrame},
                                           {"ticksPerQuarter", r.smpte.ticksPerQuarter},
                                           {"tempoEventsLeftOut", r.smpte.tempoEventsLeftOut}}
                                    : Json(nullptr);
  file["bytesAfterEndOfTrack"] = r.bytesAfterEndOfTrack;

  Json meta = Json::array();
  // Types without dropped events are left out, and a type missing from the name table still gets a
  // name such as "type 0x60".
  for (std::size_t type = 0; type < r.dropped.meta.size(); ++type)
    if (r.dropped.meta[type] != 0)
      meta.push_back({{"type", type}, {"name", MetaTypeName(static_cast<int>(type))}, {"count", r.dropped.meta[type]}});
  Json dropped;
  dropped["total"] = r.DroppedOnRead();
  dropped["sysEx"] = r.dropped.sysEx;
  dropped["meta"] = std::move(meta);
  dropped["shortTempo"] = r.dropped.shortTempo;
  dropped["controller111"] = r.dropped.controller111;
  // This is the count that "smpte" holds as tempoEventsLeftOut, but it is a number here even when
  // that object is null.
  dropped["smpteTempo"] = r.smpte.tempoEventsLeftOut;
  // The status is a plain number here, 245 where the text would show 0xF5. null means that reading
  // did not stop on such a byte.
  dropped["unsupported"] = r.dropped.unsupported > 0
                               ? Json{{"status", r.dropped.unsupportedStatus}, {"offset", r.dropped.unsupportedOffset}}
                               : Json(nullptr);
  Json events;
  events["read"] = r.events;
  events["kept"] = {{"channel", r.kept.channel}, {"tempo", r.kept.tempo}, {"loopMarkers", r.kept.loopMarkers}};
  events["dropped"] = std::move(dropped);

  Json loop;
  loop["looped"] = r.loop.looped;
  loop["start"] = PointToJson(r.loop.start);
  loop["end"] = PointToJson(r.loop.end);
  loop["endAppended"] = r.loop.endAppended;
  loop["markersWithoutLoop"] = r.loop.markersWithoutLoop;
  loop["choice"] = FormatLoopChoice(r.loop.choice);
  loop["ignoredMarkers"] = r.loop.ignoredMarkers;

  const ImportReport::LoopFix& f = r.loopFix;
  Json closed = Json::array();
  for (const ImportReport::LoopFix::Note& n : f.closedNotes)
    closed.push_back({{"channel", n.channel}, {"key", n.key}, {"name", song::KeyName(n.channel, n.key)}});
  Json loopFix;
  loopFix["applied"] = f.applied;
  loopFix["loopStart"] = {{"noteOffsMovedAhead", f.startNoteOffsMovedAhead},
                          {"eventsMovedAfter", f.startEventsMovedAfter}};
  loopFix["loopEnd"] = {{"noteOffsMovedAhead", f.endNoteOffsMovedAhead}, {"noteOnsDropped", f.endNoteOnsDropped}};
  loopFix["closedNotes"] = std::move(closed);

  const StandardizeReport& s = r.standardize;
  // null means that standardizing was off; an object with empty lists and zero counts means that
  // it ran and changed none of these.
  Json standardize = nullptr;
  if (s.applied) {
    standardize = Json::object();
    standardize["removed"] = ControllersToJson(s.removed);
    standardize["inserted"] = ControllersToJson(s.inserted);
    standardize["insertedPrograms"] = s.insertedPrograms;
    standardize["insertedBendRanges"] = s.insertedBendRanges;
    standardize["drumBankSelectsRewritten"] = s.drumBankSelectsRewritten;
    standardize["leadIn"] = {{"before", SpanToJson(s.leadInTicksBefore, s.leadInSecondsBefore)},
                             {"after", SpanToJson(s.leadInTicksAfter, s.leadInSecondsAfter)}};
  }

  // The parts built above are moved in, so they must not be read or extended after this; a new key
  // for one of them belongs further up.
  Json j;
  j["file"] = std::move(file);
  j["events"] = std::move(events);
  j["loop"] = std::move(loop);
  j["loopFix"] = std::move(loopFix);
  j["cut"] = {{"records", r.cut.records},
              {"notes", r.cut.notes},
              {"ticks", r.cut.ticks},
              {"seconds", song::JsonSeconds(r.cut.seconds)}};
  j["standardize"] = std::move(standardize);
  j["trailingSilence"] = SpanToJson(r.trailingTicks, r.trailingSeconds);
  j["addedAfterReading"] = r.AddedAfterReading();
  j["removedAfterReading"] = r.RemovedAfterReading();
  j["records"] = r.records;
  return j;
}

std::string ImportsText(const std::vector<SongImport>& imports, bool longTitles) {
  std::string text;
  for (const SongImport& import : imports) {
    if (!text.empty()) text += "\n";
    // The file name is shown alone by skipping as many characters as FolderPart returns, which
    // therefore has to be the start of the path: "in/" is 3 long, so "in/song.mid" leaves
    // "song.mid".
    text += SongName(import.id, longTitles) + " from " + import.path.substr(FolderPart(import.path).size()) + "\n";
    text += ImportReportText(import.report);
  }
  return text;
}

Json ImportsToJson(const std::vector<SongImport>& imports, bool longTitles) {
  // "input" carries the path whole, where ImportsText shows the file name only.
  Json list = Json::array();
  for (const SongImport& import : imports)
    list.push_back({{"song", import.id},
                    {"name", SongName(import.id, longTitles)},
                    {"input", import.path},
                    {"report", ImportReportToJson(import.report)}});
  return {{"imports", std::move(list)}};
}
