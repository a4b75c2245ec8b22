// The text and JSON forms of the facts, the event list and the loop suggestions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequence/bin_sequence.h"
#include "support/records.h"
#include "views/event_text.h"
#include "views/song_json.h"

namespace {

using bin::Record;

// Division 96 at 400,000 µs: a quarter lasts 0.4 s, a 4/4 bar 1.6 s.
song::Song SmallSong() {
  // The first argument of each record is the wait in ticks since the record before it, so 48 + 48
  // + 288 puts the last marker on tick 384, exactly one 4/4 bar of 4 x 96 ticks. Status 0x99 and
  // 0x89 carry channel 9 in the low four bits, which gives the song a drum note beside the melodic
  // one. Several tests spell out ticks, indexes and counts from this list, so a changed or moved
  // record changes their expected output too.
  const std::vector<Record> records = {
      rec::Tmp(0, 400'000),      rec::Ch(0, 0xC0, 48, 0),
      rec::Ch(0, 0xB0, 7, 100),  rec::Mark(0),
      rec::Ch(0, 0x90, 60, 100), rec::Ch(0, 0x99, 36, 110),
      rec::Ch(48, 0x89, 36, 0),  rec::Ch(48, 0x80, 60, 0),
      rec::Ch(0, 0xE0, 0, 0x40), rec::Mark(288),
  };
  // The trailing 1 and 3 come back in the facts as loopFlag and loopStart under "header"; 3 is
  // also the index of the first marker in the list above.
  song::SongResult r = song::BuildSong(bin::MakeSequence(96, records, 1, 3));
  // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function that
  // returns void. On failure the error text is printed and the caller still gets a song.
  EXPECT_TRUE(r.ok()) << r.error;
  return r.song;
}

TEST(EventTextTest, OneLinePerEventInColumns) {
  const song::Song s = SmallSong();
  // The columns are index, bar:beat:tick, time, absolute tick, channel, kind and values. Tempo and
  // marker rows leave the channel column blank but keep its width, so later columns stay aligned.
  // The whole text is compared, so padding and the final newline count. For a time, take the drum
  // note-off: 48 of 96 ticks at 0.4 s a quarter is 0.200 s.
  const std::string expected =
      "     0  1:1:00        0:00.000         0         Tempo             400000 us/quarter (150.000 bpm)\n"
      "     1  1:1:00        0:00.000         0  Ch 1   Program           48 String Ensemble 1\n"
      "     2  1:1:00        0:00.000         0  Ch 1   Controller        7 Volume = 100\n"
      "     3  1:1:00        0:00.000         0         Loop marker       loop start\n"
      "     4  1:1:00        0:00.000         0  Ch 1   Note on           C4 (60) velocity 100\n"
      "     5  1:1:00        0:00.000         0  Ch 10  Note on           Bass Drum 1 (36) velocity 110\n"
      "     6  1:1:48        0:00.200        48  Ch 10  Note off          Bass Drum 1 (36) velocity 0\n"
      "     7  1:2:00        0:00.400        96  Ch 1   Note off          C4 (60) velocity 0\n"
      "     8  1:2:00        0:00.400        96  Ch 1   Pitch bend        8192 (+0)\n"
      "     9  2:1:00        0:01.600       384         Loop marker       loop end\n";
  EXPECT_EQ(song::EventsToText(s), expected);
}

TEST(EventTextTest, ValuesOfEveryKind) {
  // Each record has a wait of 0, so just the value texts matter here. The records pair by position
  // with the strings below; add or move them together.
  const song::Song s = song::BuildSong(bin::MakeSequence(96,
                                                         {
                                                             rec::Ch(0, 0xA2, 61, 20),
                                                             rec::Ch(0, 0xB3, 3, 9),
                                                             rec::Ch(0, 0xC9, 25, 0),
                                                             rec::Ch(0, 0xC9, 3, 0),
                                                             rec::Ch(0, 0xD4, 30, 0),
                                                             rec::Ch(0, 0xE5, 0x7F, 0x7F),
                                                             rec::Ch(0, 0xE5, 0, 0),
                                                             rec::Tmp(0, 0),
                                                             rec::Ch(0, 0x3C, 0x3C, 0x64),
                                                             Record{0, 1, 2, 3, static_cast<bin::RecordType>(9)},
                                                             rec::Mark(0),
                                                             rec::Ch(0, 0x99, 20, 1),
                                                         }))
                           .song;
  // The fallbacks are the delicate part. Controller 3 shows no name, drum program 3 becomes "Kit
  // 4" (program plus one), and drum key 20 takes its note name G#0. A bend is low byte + 128 x
  // high byte, less 8192 for the signed form: 127 + 127 x 128 = 16383, or +8191. Tempo 0 gives
  // 0.000 bpm instead of a division by zero. A first byte of 0x3C, below 0x80, is no status byte,
  // so the record is shown as raw bytes, as is the one of type 9.
  const char* const expected[] = {
      "C#4 (61) pressure 20",
      "3 = 9",
      "25 Analog Kit",
      "3 Kit 4",
      "pressure 30",
      "16383 (+8191)",
      "0 (-8192)",
      "0 us/quarter (0.000 bpm)",
      "bytes 3C 3C 64, type 0",
      "bytes 01 02 03, type 9",
      "loop start without a loop end",
      "G#0 (20) velocity 1",
  };
  // Fatal on purpose: the loop indexes expected by event number and would run past its end if
  // there were more events than strings.
  ASSERT_EQ(s.events.size(), std::size(expected));
  for (std::size_t k = 0; k < s.events.size(); ++k) EXPECT_EQ(song::EventValuesText(s, s.events[k]), expected[k]) << k;
  // Channels are counted from 0 inside and from 1 in labels.
  EXPECT_EQ(song::ChannelLabel(9), "Ch 10");
  EXPECT_EQ(song::EventKindText(song::EventKind::ChannelPressure), "Channel pressure");
}

// The documented shape, key order included: a change here is a change for every
// script that reads the output.
TEST(SongJsonTest, FactsKeepTheirShape) {
  // The counts can be checked against SmallSong: channel 0 has a program, a controller, a note-on,
  // a note-off and a bend, hence 5 messages, and with channel 9's two that makes 7 channel records
  // of 10. Overall polyphony is 2 at tick 0 because the drum note counts along with the melodic
  // one, though each channel alone reaches 1. The loop runs from tick 0 to 384, so there is no
  // intro and the first pass lasts as long as any later one.
  const song::Json expected = song::Json::parse(R"({
    "division": 96, "beatsPerBar": 4,
    "duration": {"ticks": 384, "seconds": 1.6,
                 "end": {"tick": 384, "seconds": 1.6, "bar": 2, "beat": 1, "beatTick": 0, "position": "2:1:00"}},
    "loop": {"start": {"tick": 0, "seconds": 0.0, "bar": 1, "beat": 1, "beatTick": 0, "position": "1:1:00"},
             "end": {"tick": 384, "seconds": 1.6, "bar": 2, "beat": 1, "beatTick": 0, "position": "2:1:00"},
             "lengthTicks": 384, "lengthBars": 1.0,
             "introSeconds": 0.0, "firstPassSeconds": 1.6, "passSeconds": 1.6},
    "header": {"loopFlag": 1, "loopStart": 3},
    "loopMarkers": 2,
    "tempoChanges": [{"index": 0, "tick": 0, "seconds": 0.0, "microsecondsPerQuarter": 400000, "bpm": 150.0}],
    "channels": [
      {"channel": 0, "label": "Ch 1", "drums": false, "messages": 5, "notes": 1,
       "lowest": {"key": 60, "name": "C4"}, "highest": {"key": 60, "name": "C4"}, "maxPolyphony": 1,
       "programs": [{"program": 48, "name": "String Ensemble 1"}],
       "controllers": [{"controller": 7, "name": "Volume", "count": 1}],
       "pitchBends": 1, "keyPressures": 0, "channelPressures": 0},
      {"channel": 9, "label": "Ch 10", "drums": true, "messages": 2, "notes": 1,
       "lowest": {"key": 36, "name": "Bass Drum 1"}, "highest": {"key": 36, "name": "Bass Drum 1"},
       "maxPolyphony": 1, "programs": [], "controllers": [],
       "pitchBends": 0, "keyPressures": 0, "channelPressures": 0}],
    "notes": {"count": 2, "closedAtEnd": 0, "strayNoteOffs": 0},
    "maxPolyphony": {"notes": 2,
                     "at": {"tick": 0, "seconds": 0.0, "bar": 1, "beat": 1, "beatTick": 0, "position": "1:1:00"}},
    "records": {"total": 10,
                "byType": {"channel": 7, "tempo": 1, "loopMarker": 2, "other": 0},
                "byKind": {"note-off": 2, "note-on": 2, "key-pressure": 0, "controller": 1, "program": 1,
                           "channel-pressure": 0, "pitch-bend": 1, "tempo": 1, "loop-marker": 2, "other": 0}}
  })");
  const song::Json got = song::FactsToJson(song::ComputeFacts(SmallSong()));
  EXPECT_EQ(got, expected) << got.dump(1);
  // What is written reads back as the same document.
  EXPECT_EQ(song::Json::parse(got.dump()), got);
}

// A single controller message is enough for channel 5 to be listed, while everything that needs
// notes, markers or tempo records has nothing to report. Absent single values become null and
// absent lists become empty arrays, so a reader can loop over a list without testing for null.
TEST(SongJsonTest, FactsOfASongWithoutLoopOrNotes) {
  const song::Json j =
      song::FactsToJson(song::ComputeFacts(song::BuildSong(bin::MakeSequence(96, {rec::Ch(5, 0xB0, 7, 1)})).song));
  EXPECT_TRUE(j["loop"].is_null());
  // Fatal, since the checks below index element 0.
  ASSERT_EQ(j["channels"].size(), 1u);
  EXPECT_TRUE(j["channels"][0]["lowest"].is_null());
  EXPECT_TRUE(j["channels"][0]["highest"].is_null());
  EXPECT_TRUE(j["tempoChanges"].is_array());
  EXPECT_TRUE(j["tempoChanges"].empty());
}

TEST(SongJsonTest, EventsKeepTheirShape) {
  const song::Json got = song::EventsToJson(SmallSong());
  EXPECT_EQ(got["division"], 96);
  EXPECT_EQ(got["beatsPerBar"], 4);
  ASSERT_EQ(got["events"].size(), 10u);
  // The fourth of the "bytes" is the record type: 0 for channel messages, 1 for tempo, 2 for
  // markers. A tempo is stored low byte first: 128 + 26 x 256 + 6 x 65536 = 400000. Both markers
  // have identical bytes, so their roles cannot be read from the record itself. "channel" is
  // counted from 0 here, unlike in the text labels, and is null for tempo and markers.
  const song::Json expected = song::Json::parse(R"([
    {"index": 0, "tick": 0, "seconds": 0.0, "position": "1:1:00", "kind": "tempo", "channel": null,
     "values": {"microsecondsPerQuarter": 400000, "bpm": 150.0}, "bytes": [128, 26, 6, 1]},
    {"index": 1, "tick": 0, "seconds": 0.0, "position": "1:1:00", "kind": "program", "channel": 0,
     "values": {"program": 48, "name": "String Ensemble 1"}, "bytes": [192, 48, 0, 0]},
    {"index": 2, "tick": 0, "seconds": 0.0, "position": "1:1:00", "kind": "controller", "channel": 0,
     "values": {"controller": 7, "name": "Volume", "value": 100}, "bytes": [176, 7, 100, 0]},
    {"index": 3, "tick": 0, "seconds": 0.0, "position": "1:1:00", "kind": "loop-marker", "channel": null,
     "values": {"role": "loop-start"}, "bytes": [0, 0, 0, 2]},
    {"index": 4, "tick": 0, "seconds": 0.0, "position": "1:1:00", "kind": "note-on", "channel": 0,
     "values": {"key": 60, "name": "C4", "velocity": 100}, "bytes": [144, 60, 100, 0]},
    {"index": 5, "tick": 0, "seconds": 0.0, "position": "1:1:00", "kind": "note-on", "channel": 9,
     "values": {"key": 36, "name": "Bass Drum 1", "velocity": 110}, "bytes": [153, 36, 110, 0]},
    {"index": 6, "tick": 48, "seconds": 0.2, "position": "1:1:48", "kind": "note-off", "channel": 9,
     "values": {"key": 36, "name": "Bass Drum 1", "velocity": 0}, "bytes": [137, 36, 0, 0]},
    {"index": 7, "tick": 96, "seconds": 0.4, "position": "1:2:00", "kind": "note-off", "channel": 0,
     "values": {"key": 60, "name": "C4", "velocity": 0}, "bytes": [128, 60, 0, 0]},
    {"index": 8, "tick": 96, "seconds": 0.4, "position": "1:2:00", "kind": "pitch-bend", "channel": 0,
     "values": {"value": 8192, "bend": 0}, "bytes": [224, 0, 64, 0]},
    {"index": 9, "tick": 384, "seconds": 1.6, "position": "2:1:00", "kind": "loop-marker", "channel": null,
     "values": {"role": "loop-end"}, "bytes": [0, 0, 0, 2]}
  ])");
  EXPECT_EQ(got["events"], expected) << got["events"].dump(1);
}

TEST(SongJsonTest, SuggestionsKeepTheirShape) {
  const song::Song s = SmallSong();
  // Built by hand, so the JSON shape is tested apart from any search for loops. The values are
  // positional and must follow the field order of LoopSuggestion.
  const song::LoopSuggestion suggestion{0, 384, 1, 2, 1, 2, true, 0.0, 1.6, 1.6};
  const song::Json expected = song::Json::parse(R"({
    "beatsPerBar": 4,
    "suggestions": [{
      "start": {"tick": 0, "seconds": 0.0, "bar": 1, "beat": 1, "beatTick": 0, "position": "1:1:00"},
      "end": {"tick": 384, "seconds": 1.6, "bar": 2, "beat": 1, "beatTick": 0, "position": "2:1:00"},
      "lengthBars": 1, "lengthTicks": 384, "lengthSeconds": 1.6, "repeatedBars": 2, "wholeLoopRepeats": true}],
    "meters": [{"tick": 0, "bar": 1, "numerator": 4, "denominator": 4}]
  })");
  EXPECT_EQ(song::SuggestionsToJson(s, {suggestion}), expected);
  // With no suggestions the list is empty but still present, and the beats per bar passed in sets
  // both beatsPerBar and the one meter entry, 3/4 here. The call above leaves it out and gets 4.
  EXPECT_EQ(song::SuggestionsToJson(s, {}, 3), song::Json::parse(R"({"beatsPerBar": 3, "suggestions": [],
                                  "meters": [{"tick": 0, "bar": 1, "numerator": 3, "denominator": 4}]})"));
  // In a file's bars: 6/8 from bar 2 (tick 384), eighth-note beats of 48 ticks: tick 624
  // is beat 6 of bar 2, and bar 3 starts at 672.
  const std::vector<bin::TimeSignature> signatures = {{384, 6, 8}};
  // No signature covers tick 0, so the map begins in 4/4 and the result lists two meters, the
  // first from bar 1.
  const bin::BarMap bars = bin::MakeBarMap(96, signatures);
  // The end, tick 768, is 96 ticks or two eighth-note beats past the start of bar 3, hence 3:3:00.
  // Counted in 4/4 throughout, the same tick would be 3:1:00, so the position shows that the bar
  // map is used. The seconds are not checked in this part.
  const song::LoopSuggestion late{624, 768, 2, 3, 1, 2, true, 0.0, 1.0, 1.0};
  const song::Json got = song::SuggestionsToJson({late}, bars);
  // Stays 4 although both ends of the suggestion lie in 6/8 bars; the change of meter is told by
  // "meters" alone.
  EXPECT_EQ(got["beatsPerBar"], 4);
  EXPECT_EQ(got["suggestions"][0]["start"]["position"], "2:6:00");
  EXPECT_EQ(got["suggestions"][0]["end"]["position"], "3:3:00");
  EXPECT_EQ(got["meters"], song::Json::parse(R"([{"tick": 0, "bar": 1, "numerator": 4, "denominator": 4},
                                                 {"tick": 384, "bar": 2, "numerator": 6, "denominator": 8}])"));
}

TEST(SongJsonTest, SecondsAreRoundedToTheMicrosecond) {
  // 1/3 s per quarter: tick 1 at division 1 is 0.333333 s.
  const song::Song s = song::BuildSong(bin::MakeSequence(1, {rec::Tmp(0, 333'333), rec::Ch(1, 0x90, 60, 1)})).song;
  // An exact comparison of doubles is meant: the rounded value has to be the very double that the
  // literal 0.333333 gives.
  EXPECT_EQ(song::EventsToJson(s)["events"][1]["seconds"].get<double>(), 0.333333);
  // The written form matters as well, because a double that is off by the last bit would print
  // with a long tail of digits.
  EXPECT_EQ(song::EventsToJson(s)["events"][1]["seconds"].dump(), "0.333333");
}

}  // namespace
