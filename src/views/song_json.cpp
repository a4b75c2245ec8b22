/*
 * Turns the song's facts, its event list and its loop suggestions into ordered JSON values, which
 * other code then prints as text. The small helpers at the top round numbers and name keys, and
 * the public builders assemble their objects from these and from PositionToJson, so a point in
 * time has one shape wherever it appears in full. Keys are kept in the order of assignment, so
 * moving a line here changes the order in the document. Nothing is kept between calls, and the
 * inputs are only read.
 */
#include "views/song_json.h"

#include <cmath>
#include <string>

#include "sequence/midi_form.h"
#include "song/gm_names.h"
#include "views/event_text.h"

namespace song {
namespace {

double Seconds(double seconds) { return JsonSeconds(seconds); }

// Beats per minute to three decimals: 162.9166 becomes 162916.6, rounds to 162917 and is written
// as 162.917. The exact tempo stays available in the microseconds written beside it.
double Bpm(std::uint32_t micros) { return std::round(bin::TempoBpm(micros) * 1000.0) / 1000.0; }

Json KeyToJson(int channel, int key) {
  Json j;
  j["key"] = key;
  j["name"] = KeyName(channel, key);
  return j;
}

// The part of an event that depends on its kind. It starts as an empty object, not as null, so an
// event of kind Other still gives {} and a reader can look up fields in it without a null check.
Json ValuesToJson(const Song& song, const Event& e) {
  Json v = Json::object();
  switch (e.kind) {
    case EventKind::NoteOn:
    case EventKind::NoteOff:
      v["key"] = e.data1;
      v["name"] = KeyName(e.channel, e.data1);
      v["velocity"] = e.data2;
      break;
    case EventKind::KeyPressure:
      v["key"] = e.data1;
      v["name"] = KeyName(e.channel, e.data1);
      v["pressure"] = e.data2;
      break;
    case EventKind::Controller:
      v["controller"] = e.data1;
      v["name"] = std::string(ControllerName(e.data1));
      v["value"] = e.data2;
      break;
    case EventKind::Program:
      v["program"] = e.data1;
      v["name"] = ProgramName(e.channel, e.data1);
      break;
    case EventKind::ChannelPressure: v["pressure"] = e.data1; break;
    case EventKind::PitchBend:
      v["value"] = PitchBendOf(e);
      // The distance from the centre of the 14-bit range: a value of 8192 gives 0, and 0 gives
      // -8192.
      v["bend"] = PitchBendOf(e) - 8192;
      break;
    case EventKind::Tempo:
      v["microsecondsPerQuarter"] = TempoOf(e);
      v["bpm"] = Bpm(TempoOf(e));
      break;
    case EventKind::LoopMarker: {
      const char* role = "loop-start";  // the lone marker of a song without a loop end
      // With a loop, the role comes from comparing the record's index with the two ends of the
      // loop; a marker that is neither is reported as lying after the end. Without one, song.loop
      // must not be read and the default above stands.
      if (song.loop)
        role = IndexOf(song, e) == song.loop->startIndex ? "loop-start"
               : IndexOf(song, e) == song.loop->endIndex ? "loop-end"
                                                         : "after-loop-end";
      v["role"] = role;
      break;
    }
    case EventKind::Other: break;
  }
  return v;
}

}  // namespace

// To the microsecond: the tempo map's own resolution, and numbers that read well.
double JsonSeconds(double seconds) {
  // Rounding would leave NaN or infinity as it is, and JSON has no number for either, so such a
  // time becomes 0. A finite 1.23456789 becomes 1.234568.
  if (!std::isfinite(seconds)) return 0.0;
  return std::round(seconds * 1e6) / 1e6;
}

Json PositionToJson(std::int64_t tick, double seconds, std::int32_t division, std::int32_t beatsPerBar) {
  return PositionToJson(tick, seconds, bin::FixedBarMap(division, beatsPerBar));
}

// Bar, beat and the tick within the beat are worked out from the bar map, while the seconds are
// the caller's and are only rounded. The caller must therefore pass a tick and a time that belong
// together.
Json PositionToJson(std::int64_t tick, double seconds, const bin::BarMap& bars) {
  const std::int32_t division = bars.division;
  const BarBeat p = bin::PositionOf(bars, tick);
  Json j;
  j["tick"] = tick;
  j["seconds"] = Seconds(seconds);
  j["bar"] = p.bar;
  j["beat"] = p.beat;
  j["beatTick"] = p.tick;
  j["position"] = FormatBarBeatTick(p, division);
  return j;
}

Json FactsToJson(const SongFacts& f) {
  // Positions in the facts are counted in bars of one fixed length, taken from the facts
  // themselves.
  const auto position = [&](std::int64_t tick, double seconds) {
    return PositionToJson(tick, seconds, f.division, f.beatsPerBar);
  };
  Json j;
  j["division"] = f.division;
  j["beatsPerBar"] = f.beatsPerBar;
  // nlohmann reads a braced list as an object when each element is a pair that starts with a
  // string; otherwise it becomes an array. An element without its key would thus change the shape
  // without a compile error.
  j["duration"] = {{"ticks", f.durationTicks},
                   {"seconds", Seconds(f.durationSeconds)},
                   {"end", position(f.durationTicks, f.durationSeconds)}};
  if (f.loop) {
    const LoopFacts& l = *f.loop;
    j["loop"] = {{"start", position(l.startTick, l.startSeconds)},
                 {"end", position(l.endTick, l.endSeconds)},
                 {"lengthTicks", l.lengthTicks},
                 {"lengthBars", l.lengthBars},
                 {"introSeconds", Seconds(l.introSeconds)},
                 {"firstPassSeconds", Seconds(l.firstPassSeconds)},
                 {"passSeconds", Seconds(l.passSeconds)}};
  } else {
    // The key is written even without a loop, so readers test for null and not for a missing
    // field.
    j["loop"] = nullptr;
  }
  j["header"] = {{"loopFlag", f.loopFlag}, {"loopStart", f.loopStart}};
  j["loopMarkers"] = f.loopMarkers;

  // Created as an array so that a song without tempo changes gives [] and not null. The channel,
  // program and controller lists do the same.
  Json tempo = Json::array();
  for (const TempoFact& t : f.tempoChanges)
    tempo.push_back({{"index", t.recordIndex},
                     {"tick", t.tick},
                     {"seconds", Seconds(t.seconds)},
                     {"microsecondsPerQuarter", t.microsPerQuarter},
                     {"bpm", Bpm(t.microsPerQuarter)}});
  j["tempoChanges"] = std::move(tempo);

  Json channels = Json::array();
  for (const ChannelFacts& c : f.channels) {
    Json ch;
    ch["channel"] = c.channel;
    ch["label"] = ChannelLabel(c.channel);
    ch["drums"] = c.channel == kDrumChannel;
    ch["messages"] = c.messages;
    ch["notes"] = c.notes;
    // A channel without notes has no lowest or highest key, so both are null; a number here would
    // look like a note that was played.
    ch["lowest"] = c.notes > 0 ? KeyToJson(c.channel, c.lowestKey) : Json(nullptr);
    ch["highest"] = c.notes > 0 ? KeyToJson(c.channel, c.highestKey) : Json(nullptr);
    ch["maxPolyphony"] = c.maxPolyphony;
    Json programs = Json::array();
    for (std::uint8_t p : c.programs) programs.push_back({{"program", p}, {"name", ProgramName(c.channel, p)}});
    ch["programs"] = std::move(programs);
    Json controllers = Json::array();
    for (const ControllerUse& u : c.controllers)
      controllers.push_back(
          {{"controller", u.controller}, {"name", std::string(ControllerName(u.controller))}, {"count", u.count}});
    ch["controllers"] = std::move(controllers);
    ch["pitchBends"] = c.pitchBends;
    ch["keyPressures"] = c.keyPressures;
    ch["channelPressures"] = c.channelPressures;
    channels.push_back(std::move(ch));
  }
  j["channels"] = std::move(channels);

  j["notes"] = {{"count", f.notes}, {"closedAtEnd", f.notesClosedAtEnd}, {"strayNoteOffs", f.strayNoteOffs}};
  j["maxPolyphony"] = {{"notes", f.maxPolyphony}, {"at", position(f.maxPolyphonyTick, f.maxPolyphonySeconds)}};
  Json byKind;
  // Goes through the kinds by number, so a kind that never occurs is still listed, with 0. The
  // names serve as keys and must differ, or a later count would replace an earlier one.
  for (std::size_t k = 0; k < kEventKindCount; ++k)
    byKind[std::string(EventKindName(static_cast<EventKind>(k)))] = f.records.byKind[k];
  j["records"] = {{"total", f.records.total},
                  {"byType",
                   {{"channel", f.records.channel},
                    {"tempo", f.records.tempo},
                    {"loopMarker", f.records.loopMarker},
                    {"other", f.records.otherType}}},
                  {"byKind", std::move(byKind)}};
  return j;
}

Json EventsToJson(const Song& song, std::int32_t beatsPerBar) {
  Json events = Json::array();
  // Bound by reference, so IndexOf and SecondsOf receive the record inside song.events and not a
  // copy.
  for (const Event& e : song.events) {
    const BarBeat p = ToBarBeat(e.tick, song.division, beatsPerBar);
    Json j;
    j["index"] = IndexOf(song, e);
    j["tick"] = e.tick;
    j["seconds"] = Seconds(SecondsOf(song, e));
    j["position"] = FormatBarBeatTick(p, song.division);
    j["kind"] = std::string(EventKindName(e.kind));
    // Null for tempo changes, loop markers and other records that are no channel message, so that
    // they are not counted towards a channel.
    j["channel"] = IsChannelMessage(e.kind) ? Json(e.channel) : Json(nullptr);
    j["values"] = ValuesToJson(song, e);
    // The elements are plain numbers, so this braced list becomes an array of four, in this order.
    j["bytes"] = {e.status, e.data1, e.data2, e.recordType};
    events.push_back(std::move(j));
  }
  Json j;
  j["division"] = song.division;
  // A count below 1 is written as 1.
  j["beatsPerBar"] = std::max(beatsPerBar, 1);
  j["events"] = std::move(events);
  return j;
}

Json MetersToJson(const bin::BarMap& bars) {
  Json meters = Json::array();
  for (const bin::Meter& m : bars.meters)
    meters.push_back(
        {{"tick", m.tick}, {"bar", m.firstBar}, {"numerator", m.numerator}, {"denominator", m.denominator}});
  return meters;
}

Json SuggestionsToJson(const std::vector<LoopSuggestion>& suggestions, const bin::BarMap& bars) {
  Json list = Json::array();
  for (const LoopSuggestion& s : suggestions) {
    Json j;
    j["start"] = PositionToJson(s.startTick, s.startSeconds, bars);
    j["end"] = PositionToJson(s.endTick, s.endSeconds, bars);
    j["lengthBars"] = s.lengthBars;
    // Derived here from the two ends: a loop from tick 1920 to 9600 gives 7680.
    j["lengthTicks"] = s.endTick - s.startTick;
    j["lengthSeconds"] = Seconds(s.lengthSeconds);
    j["repeatedBars"] = s.repeatedBars;
    j["wholeLoopRepeats"] = s.wholeLoopRepeats;
    list.push_back(std::move(j));
  }
  Json j;
  // The bar map must hold at least one meter, since front() on an empty vector is undefined. Where
  // the meter changes later, this number covers only the first one, and "meters" below gives them
  // all.
  j["beatsPerBar"] = bars.meters.front().beats;
  j["suggestions"] = std::move(list);
  j["meters"] = MetersToJson(bars);
  return j;
}

// Only the division of the song is used, to build a map with one fixed bar length.
Json SuggestionsToJson(const Song& song, const std::vector<LoopSuggestion>& suggestions, std::int32_t beatsPerBar) {
  return SuggestionsToJson(suggestions, bin::FixedBarMap(song.division, beatsPerBar));
}

}  // namespace song
