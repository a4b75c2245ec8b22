// The loop a user chooses: its text, where it lies in a song's bars, the loop
// markers put into a sequence, and imports with each choice on small files.
#include "import/loop_choice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "import/import_report.h"
#include "import/mid_to_bin.h"
#include "sequence/bar_map.h"
#include "sequence/bin_sequence.h"
#include "sequence/bin_to_mid.h"
#include "support/records.h"
#include "support/smf_builder.h"
#include "support/test_support.h"

namespace {

using Kind = LoopChoice::Kind;
using Unit = LoopPosition::Unit;
using rec::Mark;
using rec::On;
using rec::Record;
using rec::Records;
using rec::Tmp;
using smf::Track;

// The note-offs of the files below carry release velocity 0.
Record Off(std::int32_t delta, int note) { return rec::Off(delta, note, 0, 0); }

LoopPosition Bar(std::int64_t bar, std::int32_t beat = 1) { return LoopPosition{Unit::Bar, bar, beat, 0}; }
LoopPosition Tick(std::int64_t tick) { return LoopPosition{Unit::Tick, 1, 1, tick}; }
LoopChoice Range(LoopPosition from, LoopPosition to) { return LoopChoice{Kind::Range, from, to}; }
LoopChoice OfKind(Kind kind) { return LoopChoice{kind, {}, {}}; }

// ------------------------------------------------------------------ the text

TEST(LoopChoiceText, ReadsEveryFormAndWritesItBack) {
  struct Case {
    const char* text;
    LoopChoice choice;
    const char* written;
  };
  const Case cases[] = {
      {"auto", OfKind(Kind::Auto), "auto"},
      {" None ", OfKind(Kind::None), "none"},
      {"WHOLE", OfKind(Kind::Whole), "whole"},
      {"3-5", Range(Bar(3), Bar(5)), "3-5"},
      {"3.3-5", Range(Bar(3, 3), Bar(5)), "3.3-5"},
      {"3:3-5.1", Range(Bar(3, 3), Bar(5)), "3.3-5"},  // as the song views write positions
      {"t960-t3840", Range(Tick(960), Tick(3840)), "t960-t3840"},
      {"T0 - 2", Range(Tick(0), Bar(2)), "t0-2"},
  };
  for (const Case& c : cases) {
    const LoopChoiceText read = ParseLoopChoice(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error;
    EXPECT_EQ(read.choice, c.choice) << c.text;
    EXPECT_EQ(FormatLoopChoice(read.choice), c.written) << c.text;
    EXPECT_EQ(ParseLoopChoice(c.written).choice, c.choice) << c.written;
  }
}

TEST(LoopChoiceText, RefusesWhatIsNoLoopAndSaysWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Unknown loop \"\": give auto, none, whole, or FROM-TO"},
      {"sometimes", "Unknown loop \"sometimes\""},
      {"3", "Unknown loop \"3\""},
      {"3-5-7", "Unknown loop \"3-5-7\""},
      {"-5", "Unknown loop \"-5\""},
      {"3.x-5", "Unknown loop \"3.x-5\""},
      {"0-4", "bars and beats count from 1"},
      {"2.0-4", "bars and beats count from 1"},
      {"t-t5", "a tick is \"t\" and a number up to 2147483647"},
      {"t1-t99999999999", "a tick is \"t\""},
      {"3.256-5", "Unknown loop"},  // no signature has 256 beats
  };
  for (const auto& [text, error] : cases) {
    const LoopChoiceText read = ParseLoopChoice(text);
    EXPECT_FALSE(read.ok()) << text;
    EXPECT_NE(read.error.find(error), std::string::npos) << text << ": " << read.error;
  }
}

// ------------------------------------------------------------- resolving

// Division 96, 4/4 for two bars, then 3/4 from tick 768 (bar 3): bars start at
// 0, 384, 768, 1056, 1344, ...
bin::BarMap ChangingBars() {
  const std::vector<bin::TimeSignature> signatures = {{768, 3, 4}};
  return bin::MakeBarMap(96, signatures);
}

TEST(LoopChoiceResolve, PositionsFollowTheBars) {
  // The song's last event lies inside bar 5 (1344..1632): loop points may go up
  // to its end.
  const LoopSpan span{48, 1200, 1400};
  struct Case {
    LoopChoice choice;
    std::int64_t start, end;
  };
  const Case cases[] = {
      {Range(Bar(2), Bar(3)), 384, 768},
      {Range(Bar(1, 3), Bar(4, 2)), 192, 1056 + 96},
      {Range(Bar(4, 3), Bar(6)), 1056 + 192, 1632},  // bar 4 has 3 beats; bar 6 starts where the song ends
      {Range(Tick(10), Tick(1632)), 10, 1632},
      {Range(Tick(0), Bar(2)), 0, 384},
      {OfKind(Kind::Whole), 48, 1344},  // the first note to the bar line after the last note's end
  };
  for (const Case& c : cases) {
    const ResolvedLoop loop = ResolveLoopChoice(c.choice, ChangingBars(), span);
    ASSERT_TRUE(loop.ok()) << FormatLoopChoice(c.choice) << ": " << loop.error;
    EXPECT_TRUE(loop.loops);
    EXPECT_EQ(loop.startTick, c.start) << FormatLoopChoice(c.choice);
    EXPECT_EQ(loop.endTick, c.end) << FormatLoopChoice(c.choice);
  }
  for (const Kind kind : {Kind::Auto, Kind::None}) {
    const ResolvedLoop loop = ResolveLoopChoice(OfKind(kind), ChangingBars(), span);
    EXPECT_TRUE(loop.ok());
    EXPECT_FALSE(loop.loops);
  }
}

TEST(LoopChoiceResolve, RefusesLoopsTheSongDoesNotHave) {
  const LoopSpan span{48, 1200, 1400};
  const std::pair<LoopChoice, const char*> cases[] = {
      {Range(Bar(3, 4), Bar(5)), "The loop start, bar 3 beat 4, does not exist: bar 3 has 3 beats."},
      {Range(Bar(2), Bar(2, 5)), "The loop end, bar 2 beat 5, does not exist: bar 2 has 4 beats."},
      {Range(Bar(2), Bar(7)),
       "The loop end, bar 7 (tick 1920), lies past the song's end at tick 1632, the end of bar 5."},
      {Range(Tick(1633), Tick(1700)), "The loop start, tick 1633, lies past the song's end at tick 1632"},
      {Range(Bar(3), Bar(3)), "The loop 3-3 is empty: it starts and ends on tick 768."},
      {Range(Tick(384), Bar(2)), "The loop t384-2 is empty"},
      {Range(Bar(4), Bar(3, 2)),
       "The loop 4-3.2 runs backwards: its start, bar 4 (tick 1056), lies after its end, bar 3 beat 2 (tick 864)."},
  };
  for (const auto& [choice, error] : cases) {
    const ResolvedLoop loop = ResolveLoopChoice(choice, ChangingBars(), span);
    EXPECT_FALSE(loop.ok()) << FormatLoopChoice(choice);
    EXPECT_EQ(loop.error.substr(0, std::string(error).size()), error) << loop.error;
  }
  const ResolvedLoop silent = ResolveLoopChoice(OfKind(Kind::Whole), ChangingBars(), LoopSpan{-1, 0, 500});
  EXPECT_EQ(silent.error, "The song has no notes, so there is no whole song to loop.");
  const ResolvedLoop empty = ResolveLoopChoice(Range(Tick(0), Tick(1)), ChangingBars(), LoopSpan{});
  EXPECT_EQ(empty.error, "The loop end, tick 1, lies past the song's end at tick 0 (the song has no length).");
}

TEST(LoopChoiceResolve, SpanOfASequence) {
  // Note 60 ends at 200, note 62 at 300; note 64 is never ended: the notes end
  // with the song.
  const ByteBuffer ended = bin::MakeSequence(96, {Tmp(0), On(48, 60), On(52, 62), Off(100, 60), Off(100, 62), Tmp(40)});
  EXPECT_EQ(SpanOfSequence(ended), (LoopSpan{48, 300, 340}));
  const ByteBuffer hanging = bin::MakeSequence(96, {On(10, 64), On(10, 60), Off(10, 60), Tmp(90)});
  EXPECT_EQ(SpanOfSequence(hanging), (LoopSpan{10, 120, 120}));
  // A stray note-off ends nothing; a velocity-0 note-on starts nothing.
  const ByteBuffer silent = bin::MakeSequence(96, {Off(10, 60), rec::OnZero(10, 61)});
  EXPECT_EQ(SpanOfSequence(silent), (LoopSpan{-1, 20, 20}));
}

// ------------------------------------------------------- the loop markers

ResolvedLoop Loop(std::int64_t start, std::int64_t end) { return ResolvedLoop{true, start, end, ""}; }

TEST(SetLoopMarkers, PutsEachFirstOnItsTickAndReplacesTheOldOnes) {
  struct Case {
    const char* name;
    Records records;
    ResolvedLoop loop;
    Records expected;
    std::int32_t loopStart;
  };
  const Case cases[] = {
      {"between records, and the loop end after the note-offs that lead its tick",
       {On(0, 60), Off(96, 60), On(0, 62), Off(0, 64), Off(96, 62)},
       Loop(48, 96),
       {On(0, 60), Mark(48), Off(48, 60), Mark(0), On(0, 62), Off(0, 64), Off(96, 62)},
       1},
      {"the loop start before everything of its tick",
       {On(0, 60), Off(96, 60), On(0, 62), Off(96, 62)},
       Loop(96, 192),
       {On(0, 60), Mark(96), Off(0, 60), On(0, 62), Off(96, 62), Mark(0)},
       1},
      {"the old markers go, their time carried on",
       {On(0, 60), Mark(10), Off(86, 60), Mark(96), On(10, 62)},
       Loop(0, 300),
       {Mark(0), On(0, 60), Off(96, 60), On(106, 62), Mark(98)},
       0},
      {"a loop end past the last record comes after it with the time to reach it",
       {On(0, 60), Off(100, 60)},
       Loop(100, 384),
       {On(0, 60), Mark(100), Off(0, 60), Mark(284)},
       1},
      {"no loop: only the old markers go",
       {Mark(0), On(0, 60), Mark(50), Off(50, 60)},
       ResolvedLoop{},
       {On(0, 60), Off(100, 60)},
       0},
  };
  for (const Case& c : cases) {
    ByteBuffer seq = bin::MakeSequence(96, c.records, 1, 3);
    auto length = static_cast<std::int32_t>(seq.size());
    ASSERT_TRUE(SetLoopMarkers(seq, length, c.loop)) << c.name;
    EXPECT_EQ(length, static_cast<std::int32_t>(seq.size())) << c.name;
    EXPECT_EQ(bin::ReadRecords(seq), c.expected) << c.name;
    EXPECT_EQ(bin::LoopFlag(seq), c.loop.loops ? 1 : 0) << c.name;
    EXPECT_EQ(bin::LoopStart(seq), c.loopStart) << c.name;
    EXPECT_EQ(bin::Division(seq), 96) << c.name;
  }
}

TEST(SetLoopMarkers, RefusesADeltaTimeBeyond32BitsAndLeavesTheSequence) {
  ByteBuffer seq = bin::MakeSequence(96, {On(0, 60), Off(10, 60)});
  const ByteBuffer before = seq;
  auto length = static_cast<std::int32_t>(seq.size());
  EXPECT_FALSE(SetLoopMarkers(seq, length, Loop(0, 10 + std::int64_t{1} + 0x7FFFFFFF)));
  EXPECT_EQ(seq, before);
  EXPECT_EQ(length, static_cast<std::int32_t>(before.size()));
}

// ------------------------------------------------------------- the import

struct Imported {
  std::int32_t result = 0;
  ByteBuffer bin;
  Messages messages;
  ImportReport report;
};

Imported Import(const ByteBuffer& mid, const LoopChoice& choice, bool fix = true) {
  ImportOptions options;
  options.loop = choice;
  options.fixLoopPoints = fix;
  Imported i;
  i.result = ConvertMidToBin(static_cast<std::int32_t>(mid.size()), mid, i.bin, options, i.messages, i.report);
  return i;
}

// The records, and every count of the report adds up to them.
Records RecordsOf(const Imported& i) {
  const ImportReport& r = i.report;
  EXPECT_EQ(r.kept.channel + r.kept.tempo + r.kept.loopMarkers + r.DroppedOnRead(), r.events);
  EXPECT_EQ(r.records, bin::RecordCount(i.bin));
  EXPECT_EQ(r.events - r.records, r.DroppedOnRead() - r.AddedAfterReading() + r.RemovedAfterReading());
  return bin::ReadRecords(i.bin);
}

// Two bars of 4/4 at division 96: note 60 through bar 1, note 62 from beat 3 of
// bar 1 held into bar 2, note 64 in bar 2, note 65 in bar 3, the end in bar 3.
Track PlainSong() {
  Track t;
  t.Ev(0, {0x90, 60, 100})
      .Ev(192, {0x90, 62, 100})
      .Ev(192, {0x80, 60, 0})
      .Ev(96, {0x80, 62, 0})
      .Ev(0, {0x90, 64, 100})
      .Ev(288, {0x80, 64, 0})
      .Ev(0, {0x90, 65, 100})
      .Ev(96, {0x80, 65, 0})
      .End(96);
  return t;
}

TEST(ImportWithChosenLoop, BarsOfAFileWithoutMarkers) {
  // 1.3-2: from beat 3 of bar 1 (tick 192) to bar 2 (tick 384). Note 62 starts
  // inside the loop and still sounds at its end: closed there before the loop end.
  const Imported i = Import(smf::OneTrack(PlainSong()), Range(Bar(1, 3), Bar(2)));
  ASSERT_GT(i.result, 0) << (i.messages.empty() ? "" : i.messages[0].text);
  EXPECT_TRUE(i.messages.empty());
  EXPECT_EQ(RecordsOf(i), (Records{On(0, 60), Mark(192), On(0, 62), Off(192, 60), rec::OnZero(0, 62), Mark(0)}));
  EXPECT_EQ(bin::LoopFlag(i.bin), 1);
  EXPECT_EQ(bin::LoopStart(i.bin), 1);
  const ImportReport& r = i.report;
  EXPECT_EQ(r.loop.choice, Range(Bar(1, 3), Bar(2)));
  EXPECT_TRUE(r.loop.chosen);
  EXPECT_TRUE(r.loop.looped);
  EXPECT_EQ(r.loop.start.source, ImportReport::LoopPoint::Source::Chosen);
  EXPECT_EQ(r.loop.start.text, "1.3");
  EXPECT_EQ(r.loop.start.tick, 192);
  EXPECT_DOUBLE_EQ(r.loop.start.seconds, 1.0);
  EXPECT_EQ(r.loop.end.text, "2");
  EXPECT_EQ(r.loop.end.tick, 384);
  EXPECT_EQ(r.loopFix.closedNotes, (std::vector<ImportReport::LoopFix::Note>{{0, 62}}));
  EXPECT_EQ(r.endTick, 960);

  // Without fixing nothing closes note 62, but note 60, which ends on the loop
  // end's tick, still ends before it.
  const Imported plain = Import(smf::OneTrack(PlainSong()), Range(Bar(1, 3), Bar(2)), false);
  EXPECT_EQ(RecordsOf(plain), (Records{On(0, 60), Mark(192), On(0, 62), Off(192, 60), Mark(0)}));
  EXPECT_FALSE(plain.report.loopFix.applied);
}

// A file whose section markers the import mistakes for a loop: "Start of verse"
// begins with START, "Ending" with END, and controller 111 on channel 2.
ByteBuffer MisleadingFile() {
  Track t;
  t.Marker(0, "Start of verse")
      .Ev(0, {0x90, 60, 100})
      .Ev(96, {0xB1, 111, 0})
      .Ev(0, {0x80, 60, 0})
      .Marker(96, "Ending")
      .Ev(0, {0x90, 62, 100})
      .Ev(96, {0x80, 62, 0})
      .Ev(0, {0x90, 64, 100})
      .Ev(288, {0x80, 64, 0})
      .End(0);
  return smf::OneTrack(t);
}

TEST(ImportWithChosenLoop, MisleadingMarkersAreIgnoredWhenTheLoopIsChosen) {
  const Imported automatic = Import(MisleadingFile(), OfKind(Kind::Auto));
  ASSERT_GT(automatic.result, 0);
  EXPECT_EQ(bin::LoopFlag(automatic.bin), 1);  // the verse and the controller make the loop: ticks 0 to 96
  EXPECT_EQ(RecordsOf(automatic), (Records{Mark(0), On(0, 60), Off(96, 60), Mark(0)}));

  // none: no loop at all, and every marker ignored, none of them a record.
  const Imported none = Import(MisleadingFile(), OfKind(Kind::None));
  ASSERT_GT(none.result, 0);
  EXPECT_EQ(RecordsOf(none), (Records{On(0, 60), Off(96, 60), On(96, 62), Off(96, 62), On(0, 64), Off(288, 64)}));
  EXPECT_EQ(bin::LoopFlag(none.bin), 0);
  EXPECT_EQ(bin::LoopStart(none.bin), 0);
  EXPECT_EQ(none.report.loop.ignoredMarkers, 3);
  EXPECT_EQ(none.report.dropped.controller111, 1);
  EXPECT_EQ(none.report.dropped.meta[0x06], 2);
  EXPECT_FALSE(none.report.loop.looped);
  EXPECT_EQ(none.report.loop.markersWithoutLoop, 0);

  // A range: the markers ignored, the loop where it is asked for (bar 1 beat 3 to bar 2).
  const Imported range = Import(MisleadingFile(), Range(Bar(1, 3), Bar(2)));
  ASSERT_GT(range.result, 0);
  // Note 64 starts inside it and sounds on: closed at the loop end.
  EXPECT_EQ(RecordsOf(range), (Records{On(0, 60), Off(96, 60), Mark(96), On(0, 62), Off(96, 62), On(0, 64),
                                       rec::OnZero(96, 64), Mark(0)}));
  EXPECT_EQ(range.report.loop.ignoredMarkers, 3);
}

TEST(ImportWithChosenLoop, WholeSongFromTheFirstNoteToTheEndOfTheLastBar) {
  Track t;
  t.Ev(0, {0xC0, 5})
      .Ev(48, {0x90, 60, 100})  // the first note, at tick 48
      .Ev(300, {0x80, 60, 0})
      .Ev(0, {0x90, 62, 100})
      .Ev(100, {0x80, 62, 0})  // the last note ends at tick 448, inside bar 2
      .End(10);
  const Imported whole = Import(smf::OneTrack(t), OfKind(Kind::Whole));
  ASSERT_GT(whole.result, 0);
  EXPECT_EQ(RecordsOf(whole),
            (Records{rec::Ch(0, 0xC0, 5, 0), Mark(48), On(0, 60), Off(300, 60), On(0, 62), Off(100, 62), Mark(320)}));
  EXPECT_EQ(whole.report.loop.start.tick, 48);
  EXPECT_EQ(whole.report.loop.end.tick, 768);
  EXPECT_EQ(whole.report.loop.start.text, "");

  Track silent;
  silent.Ev(0, {0xC0, 5}).End(96);
  const Imported refused = Import(smf::OneTrack(silent), OfKind(Kind::Whole));
  EXPECT_EQ(refused.result, 0);
  ASSERT_EQ(refused.messages.size(), 1u);
  EXPECT_EQ(refused.messages[0].text, "The song has no notes, so there is no whole song to loop.");
  EXPECT_EQ(refused.messages[0].icon, Icon::Error);
}

// Format 1: a conductor track with 4/4, a tempo change at bar 2 and 3/4 from
// bar 3; the notes in a track of their own. Bars start at 0, 384, 768, 1056.
ByteBuffer ChangingFile() {
  Track conductor;
  conductor.Meta(0, 0x58, std::string("\x04\x02\x18\x08", 4))
      .Ev(384, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40})  // 1,000,000 us from bar 2
      .Meta(384, 0x58, std::string("\x03\x02\x18\x08", 4))
      .End(0);
  Track notes;
  for (int k = 0; k < 6; ++k) notes.Ev(k == 0 ? 0 : 96, {0x90, 60 + k, 100}).Ev(192, {0x80, 60 + k, 0});
  notes.End(0);
  return smf::File(1, 96, {conductor.Chunk(), notes.Chunk()});
}

TEST(ImportWithChosenLoop, BarsFollowTimeSignaturesNotTempo) {
  // 3.2-4.3: beat 2 of the first 3/4 bar (768 + 96) to beat 3 of the next (1056 + 192).
  const Imported i = Import(ChangingFile(), Range(Bar(3, 2), Bar(4, 3)));
  ASSERT_GT(i.result, 0) << (i.messages.empty() ? "" : i.messages[0].text);
  RecordsOf(i);
  EXPECT_EQ(i.report.timeSignatures, (std::vector<bin::TimeSignature>{{0, 4, 4}, {768, 3, 4}}));
  EXPECT_EQ(i.report.loop.start.tick, 864);
  EXPECT_EQ(i.report.loop.end.tick, 1248);
  // 384 ticks at 0.5 s a quarter, then 480 at 1 s: 2 + 5 seconds.
  EXPECT_DOUBLE_EQ(i.report.loop.start.seconds, 7.0);
  EXPECT_EQ(i.report.loop.start.microsPerQuarter, 1000000u);
  // The loop markers stand on those ticks in the sequence.
  std::int64_t tick = 0;
  std::vector<std::int64_t> markers;
  for (const Record& r : bin::ReadRecords(i.bin)) {
    tick += r.deltaTime;
    if (r.type == bin::RecordType::LoopMarker) markers.push_back(tick);
  }
  EXPECT_EQ(markers, (std::vector<std::int64_t>{864, 1248}));

  // The last event, on tick 1632, ends bar 5: bar 6 may be a loop end, bar 7 lies
  // past the song.
  const Imported past = Import(ChangingFile(), Range(Bar(2), Bar(7)));
  EXPECT_EQ(past.result, 0);
  ASSERT_FALSE(past.messages.empty());
  EXPECT_EQ(past.messages.back().text,
            "The loop end, bar 7 (tick 1920), lies past the song's end at tick 1632, the end of bar 5.");
}

TEST(ImportWithChosenLoop, Ticks) {
  const Imported i = Import(smf::OneTrack(PlainSong()), Range(Tick(96), Tick(480)));
  ASSERT_GT(i.result, 0);
  // Tick 480 holds note 62's end and note 64's start: the end stays, the start is cut.
  EXPECT_EQ(RecordsOf(i), (Records{On(0, 60), Mark(96), On(96, 62), Off(192, 60), Off(96, 62), Mark(0)}));
  EXPECT_EQ(i.report.loopFix.endNoteOnsDropped, 0);
  EXPECT_EQ(i.report.cut.notes, 2);
  EXPECT_EQ(i.report.loop.start.text, "t96");
  EXPECT_EQ(i.report.loop.end.tick, 480);
  // Reversed ticks fail the import with the message.
  const Imported reversed = Import(smf::OneTrack(PlainSong()), Range(Tick(480), Tick(96)));
  EXPECT_EQ(reversed.result, 0);
  ASSERT_EQ(reversed.messages.size(), 1u);
  EXPECT_EQ(reversed.messages[0].text,
            "The loop t480-t96 runs backwards: its start, tick 480, lies after its end, tick 96.");
}

// Exported with its chosen loop and imported again by its markers: the same song.
TEST(ImportWithChosenLoop, RoundTripThroughTheExport) {
  for (const LoopChoice& choice : {Range(Bar(1, 3), Bar(2)), Range(Tick(96), Tick(480)), OfKind(Kind::Whole)}) {
    for (const bool ctrl111 : {false, true}) {
      const Imported first = Import(ChangingFile(), choice);
      ASSERT_GT(first.result, 0) << FormatLoopChoice(choice);
      ExportOptions exportOptions;
      exportOptions.loopCtrl111 = ctrl111;
      exportOptions.exportLoopCount = 3;
      ByteBuffer mid;
      Messages messages;
      const std::int32_t midLength = ConvertBinToMid(first.result, first.bin, mid, exportOptions, messages);
      ASSERT_GT(midLength, 0);
      const Imported again = Import(mid, OfKind(Kind::Auto));
      ASSERT_GT(again.result, 0);
      EXPECT_EQ(bin::ReadRecords(again.bin), bin::ReadRecords(first.bin)) << FormatLoopChoice(choice);
      EXPECT_EQ(bin::LoopStart(again.bin), bin::LoopStart(first.bin));
      EXPECT_EQ(bin::LoopFlag(again.bin), 1);
    }
  }
}

// --------------------------------------------------- a song of the library

// Four bars of 4/4 at division 96, looped as a whole: note 60 in bar 1, note 62
// from bar 2 held into bar 3, note 64 in bar 3, note 65 in bar 4.
ByteBuffer LibrarySong() {
  return bin::MakeSequence(96,
                           {Mark(0), On(0, 60), Off(384, 60), On(0, 62), Off(576, 62), On(0, 64), Off(192, 64),
                            On(0, 65), Off(384, 65), Mark(0)},
                           1, 0);
}

TEST(SetSongLoop, MovesTheMarkersAndFixesTheLoopAgain) {
  struct Case {
    const char* name;
    LoopChoice choice;
    std::int32_t beatsPerBar;
    bool fix;
    Records expected;
    std::int32_t loopFlag, loopStart;
  };
  const Case cases[] = {
      // Bar 2 to bar 3 (ticks 384 to 768): note 62 still sounds at the loop end and
      // is closed there; what follows the loop end goes.
      {"bars",
       Range(Bar(2), Bar(3)),
       4,
       true,
       {On(0, 60), Off(384, 60), Mark(0), On(0, 62), rec::OnZero(384, 62), Mark(0)},
       1,
       2},
      {"bars, not fixed",
       Range(Bar(2), Bar(3)),
       4,
       false,
       {On(0, 60), Mark(384), Off(0, 60), On(0, 62), Mark(384)},
       1,
       1},
      // In bars of three beats, bar 3 starts at tick 576 and bar 4 at 864. Note 62,
      // held from before the loop start, is one the loop-point fixing leaves alone.
      {"bars of three beats",
       Range(Bar(3), Bar(4)),
       3,
       true,
       {On(0, 60), Off(384, 60), On(0, 62), Mark(192), Mark(288)},
       1,
       3},
      {"ticks",
       Range(Tick(960), Tick(1536)),
       4,
       true,
       {On(0, 60), Off(384, 60), On(0, 62), Off(576, 62), Mark(0), On(0, 64), Off(192, 64), On(0, 65), Off(384, 65),
        Mark(0)},
       1,
       4},
      {"whole",
       OfKind(Kind::Whole),
       4,
       true,
       {Mark(0), On(0, 60), Off(384, 60), On(0, 62), Off(576, 62), On(0, 64), Off(192, 64), On(0, 65), Off(384, 65),
        Mark(0)},
       1,
       0},
      {"none: the markers go and nothing is cut",
       OfKind(Kind::None),
       4,
       true,
       {On(0, 60), Off(384, 60), On(0, 62), Off(576, 62), On(0, 64), Off(192, 64), On(0, 65), Off(384, 65)},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer seq = LibrarySong();
    auto length = static_cast<std::int32_t>(seq.size());
    EXPECT_EQ(SetSongLoop(seq, length, c.choice, bin::FixedBarMap(96, c.beatsPerBar), c.fix), "");
    EXPECT_EQ(length, static_cast<std::int32_t>(seq.size()));
    EXPECT_EQ(bin::ReadRecords(seq), c.expected);
    EXPECT_EQ(bin::LoopFlag(seq), c.loopFlag);
    EXPECT_EQ(bin::LoopStart(seq), c.loopStart);
  }
}

TEST(SetSongLoop, RefusesWhatTheSongCannotTakeAndLeavesIt) {
  const struct {
    LoopChoice choice;
    std::string says;
  } cases[] = {
      {OfKind(Kind::Auto), kAutoLoopOfSongText},
      {Range(Bar(2), Bar(6)),
       "The loop end, bar 6 (tick 1920), lies past the song's end at tick 1536, the end of bar 4."},
      {Range(Bar(3), Bar(2)),
       "The loop 3-2 runs backwards: its start, bar 3 (tick 768), lies after its end, bar 2 (tick 384)."},
  };
  for (const auto& c : cases) {
    ByteBuffer seq = LibrarySong();
    const ByteBuffer before = seq;
    auto length = static_cast<std::int32_t>(seq.size());
    EXPECT_EQ(SetSongLoop(seq, length, c.choice, bin::FixedBarMap(96, 4), true), c.says);
    EXPECT_EQ(seq, before);
    EXPECT_EQ(length, static_cast<std::int32_t>(before.size()));
  }
}

}  // namespace
