// The songs the views look at (a slot, a BIN or MIDI file), the dry-run import
// and the report an insert leaves behind, with its text and JSON forms.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#include "app/song_queries.h"
#include "app_fixture.h"
#include "import/loop_choice.h"
#include "sequence/bin_sequence.h"
#include "support/records.h"
#include "support/smf_builder.h"
#include "views/import_report_views.h"

namespace {

using smf::Track;

// A marker-text loop that loop-point fixing reorders and closes, with a SysEx
// event, a track name and notes after the loop end; 500,000 µs per quarter at
// division 96, so 96 ticks last 0.5 s.
ByteBuffer LoopFile() {
  // The delta times add up to these ticks: loop start 96, note 64 at 192, loop end 384, last
  // note-off 480, end of track 576. Note 64 has no note-off, so it still sounds at the loop end.
  // The 16 events and these ticks are what the report tests count on.
  Track t;
  t.Ev(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})
      .Ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})
      .Meta(0, 0x03, "Song")
      .Ev(0, {0x90, 60, 100})
      .Ev(96, {0xB0, 7, 100})
      .Marker(0, "Loop Start")
      .Ev(0, {0x80, 60, 0})
      .Ev(0, {0x90, 62, 100})
      .Ev(96, {0x90, 64, 100})
      .Ev(96, {0x80, 62, 0})
      .Ev(96, {0x90, 67, 100})
      .Marker(0, "loopEnd")
      .Ev(0, {0x80, 48, 0})
      .Ev(48, {0x90, 69, 100})
      .Ev(48, {0x80, 69, 0})
      .End(96);
  return smf::OneTrack(t);
}

// Counts what a command asks the disk to prepare for writing or to write.
class RecordingDisk : public Disk {
 public:
  // Goes up before the call is passed on to Disk, so a refused or failed attempt counts too.
  int writes = 0;
  // Checking an output path counts like a write, because a command that gets this far is already
  // preparing an output.
  bool CheckOutputFile(const std::string& path, bool inBatch, FileError* error) override {
    ++writes;
    return Disk::CheckOutputFile(path, inBatch, error);
  }
  bool WriteFileAtomic(const std::string& path, const std::uint8_t* data, std::size_t size, FileError* error,
                       WriteReport* report) override {
    ++writes;
    return Disk::WriteFileAtomic(path, data, size, error, report);
  }
  bool WriteBatchFile(OutputBatch& batch, const std::string& path, const std::uint8_t* data, std::size_t size,
                      FileError* error, WriteReport* report) override {
    ++writes;
    return Disk::WriteBatchFile(batch, path, data, size, error, report);
  }
};

// Counts the direct entries of the folder, subfolders included, without going into them.
std::size_t FilesIn(const std::string& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

using SongViews = AppTest;

// Checks a MIDI file with no library open and compares the report in its three forms: text,
// summary and JSON.
TEST_F(SongViews, CheckReportsTheImportAndWritesNothing) {
  const std::string mid = dir + "loop.mid";
  WriteBytes(mid, LoopFile());
  RecordingDisk disk;
  // The commands reach the disk through this pointer, so from here on each of their writes is
  // counted. The input file was written earlier by the test itself.
  state.disk = &disk;
  const std::size_t files = FilesIn(dir);

  ImportReport report;
  ASSERT_TRUE(CheckMidiFile(state, ui, mid, report));
  EXPECT_TRUE(ui.log.empty()) << ::testing::PrintToString(ui.log);
  // Two separate proofs that nothing is written: no call reached the disk object, and the folder
  // has as many entries as before.
  EXPECT_EQ(disk.writes, 0);
  EXPECT_EQ(FilesIn(dir), files);
  EXPECT_FALSE(IsLoaded(state.bank));

  // The numbers follow from the ticks of LoopFile. Of 16 events 3 are dropped, which leaves 13;
  // the records of note 67 and of note 69 on and off are cut, and a note-off for note 64 is added:
  // 13 - 3 + 1 = 11. The cut part runs from tick 384 to 480, the silence from 480 to 576, and 96
  // ticks last half a second.
  EXPECT_EQ(ImportReportText(report),
            "File: format 0, 1 track; 96 ticks per quarter note\n"
            "Events: 16 read, 13 kept (10 channel messages, 1 tempo change, 2 loop markers), 3 dropped\n"
            "  Dropped: 1 SysEx, 1 track name, 1 end of track\n"
            "Loop: from marker \"Loop Start\" at 0:00.500 (tick 96) to marker \"loopEnd\" at 0:02.000 (tick 384)\n"
            "Loop points fixed: at the loop start 1 note-off put before the marker, 1 event put after it; at the "
            "loop end 1 note-off put before the marker, 1 note-on put after it (cut)\n"
            "  1 note still sounding at the loop end ended there: Ch 1 E4 (64)\n"
            "Cut after the loop end: 3 records with 2 notes, 0:00.500 (96 ticks)\n"
            "Standardize: off\n"
            "Trailing silence dropped: 0:00.500 (96 ticks)\n"
            "Result: 11 records\n");
  // The summary gives the full count of 3 but names just the SysEx; the track name and the end of
  // track are left to the long report.
  EXPECT_EQ(ImportReportSummary(report),
            "3 events dropped (1 SysEx); loop from marker \"Loop Start\" to marker \"loopEnd\"; 2 notes cut "
            "after the loop end (0:00.500); 0:00.500 of trailing silence dropped");

  // The JSON carries the same counts, and they add up to the records written.
  const nlohmann::json j = nlohmann::json::parse(ImportReportToJson(report).dump());
  EXPECT_EQ(j["events"]["read"], 16);
  EXPECT_EQ(j["events"]["dropped"]["total"], 3);
  // The meta types are given in decimal: 3 is the track name and 47, or 0x2F, the end of track.
  EXPECT_EQ(j["events"]["dropped"]["meta"], nlohmann::json::parse(R"([{"type":3,"name":"track name","count":1},
                                      {"type":47,"name":"end of track","count":1}])"));
  EXPECT_EQ(j["events"]["dropped"]["unsupported"], nullptr);
  EXPECT_EQ(j["loop"]["start"], nlohmann::json::parse(R"({"source":"marker","text":"Loop Start","channel":null,
                                                           "tick":96,"seconds":0.5,"microsecondsPerQuarter":500000})"));
  // The JSON counts channels from 0 and the text from 1, so channel 0 here is the "Ch 1" of the
  // text.
  EXPECT_EQ(j["loopFix"]["closedNotes"], nlohmann::json::parse(R"([{"channel":0,"key":64,"name":"E4"}])"));
  EXPECT_EQ(j["cut"]["records"], 3);
  EXPECT_EQ(j["standardize"], nullptr);
  const auto kept = j["events"]["kept"];
  // With the numbers of this file: 10 channel messages, 1 tempo change and 2 loop markers kept,
  // and 3 events dropped, make the 16 read.
  EXPECT_EQ(kept["channel"].get<int>() + kept["tempo"].get<int>() + kept["loopMarkers"].get<int>() +
                j["events"]["dropped"]["total"].get<int>(),
            j["events"]["read"].get<int>());
  // Goes on from the kept events to the records: 16 read less 3 dropped is 13, and what is added
  // and removed afterwards has to bring that to 11.
  EXPECT_EQ(j["events"]["read"].get<int>() - j["events"]["dropped"]["total"].get<int>() +
                j["addedAfterReading"].get<int>() - j["removedAfterReading"].get<int>(),
            j["records"].get<int>());
}

// The same file with the loop chosen: its markers ignored, the chosen points named
// as given, and the counts still add up.
TEST_F(SongViews, AChosenLoopIsNamedInTheReport) {
  const std::string mid = dir + "loop.mid";
  WriteBytes(mid, LoopFile());
  // The start is given as a position and the end as a tick. At 96 ticks per quarter, 1.2 is the
  // second beat of the first bar, tick 96, so the loop has the same bounds as the one the markers
  // give.
  state.options.loop = ParseLoopChoice("1.2-t384").choice;
  ImportReport report;
  ASSERT_TRUE(CheckMidiFile(state, ui, mid, report));
  const std::vector<std::string> lines = ImportReportLines(report);
  // Makes sure that the lines read by index below exist; a shorter report ends the test here.
  ASSERT_GE(lines.size(), 5u);
  // The two markers now count as dropped, so the total goes from 3 to 5: 1 + 1 + 2 + 1.
  EXPECT_EQ(lines[2], "  Dropped: 1 SysEx, 1 track name, 2 marker, 1 end of track");
  EXPECT_EQ(lines[3], "Loop chosen: 1.2-t384; the file's 2 loop marks ignored");
  EXPECT_EQ(lines[4], "Loop: from position 1.2 at 0:00.500 (tick 96) to position t384 at 0:02.000 (tick 384)");
  // A find result of 0 means that the summary begins with this text; what follows it is left open.
  EXPECT_EQ(ImportReportSummary(report).find("5 events dropped (1 SysEx); chosen loop 1.2-t384;"), 0u)
      << ImportReportSummary(report);
  const nlohmann::json j = nlohmann::json::parse(ImportReportToJson(report).dump());
  EXPECT_EQ(j["loop"]["choice"], "1.2-t384");
  EXPECT_EQ(j["loop"]["ignoredMarkers"], 2);
  EXPECT_EQ(j["loop"]["end"]["source"], "chosen");
  EXPECT_EQ(j["loop"]["end"]["text"], "t384");
  const auto kept = j["events"]["kept"];
  EXPECT_EQ(kept["channel"].get<int>() + kept["tempo"].get<int>() + kept["loopMarkers"].get<int>() +
                j["events"]["dropped"]["total"].get<int>(),
            j["events"]["read"].get<int>());

  // No loop is a choice of its own: the marks are ignored here as well, but no loop takes their
  // place.
  state.options.loop = ParseLoopChoice("none").choice;
  ImportReport none;
  ASSERT_TRUE(CheckMidiFile(state, ui, mid, none));
  EXPECT_EQ(ImportReportLines(none)[3], "Loop chosen: none; the file's 2 loop marks ignored");
  EXPECT_NE(ImportReportSummary(none).find("no loop (chosen)"), std::string::npos);
}

// Uses a file whose first note comes late and which has one uncommon controller, so that both the
// removal and the shortened lead-in show in the report.
TEST_F(SongViews, StandardizedImportShowsItsChangesAndTheLeadIn) {
  const std::string mid = dir + "late.mid";
  Track t;
  // The note starts at tick 3840. The file sets no tempo, so a quarter lasts the usual half second
  // of MIDI: 3840 / 96 = 40 quarters, or 20 seconds, the lead-in expected below.
  t.Ev(0, {0xB0, 7, 90}).Ev(0, {0xB0, 12, 5}).Ev(3840, {0x90, 60, 100}).Ev(96, {0x80, 60, 0}).End();
  WriteBytes(mid, smf::OneTrack(t));
  state.options.standardizeMidis = true;
  state.options.noUncommonCtrls = true;
  ImportReport report;
  ASSERT_TRUE(CheckMidiFile(state, ui, mid, report));
  const StandardizeReport& s = report.standardize;
  ASSERT_TRUE(s.applied);
  // The counts are indexed by controller number, so entry 12 belongs to the one event of
  // controller 12 in the file.
  ASSERT_EQ(s.removed[12], 1);
  ASSERT_GT(s.leadInTicksBefore, s.leadInTicksAfter);

  std::string standardized, leadIn;
  for (const std::string& line : ImportReportLines(report)) {
    // rfind with position 0 tests whether the line begins with the text. If no line does, the
    // string stays empty and the checks below fail.
    if (line.rfind("Standardized: ", 0) == 0) standardized = line;
    if (line.rfind("  Lead-in: ", 0) == 0) leadIn = line;
  }
  EXPECT_NE(standardized.find("removed 1 controller (12 Effect Control 1 x1)"), std::string::npos) << standardized;
  // The number is taken from the report, so this checks the wording and not how many programs were
  // inserted. The text ends at "program change" and so matches the plural too.
  EXPECT_NE(standardized.find("inserted " + std::to_string(s.insertedPrograms) + " program change"), std::string::npos)
      << standardized;
  // The values before are fixed by the file, those after are read from the report. The test thus
  // holds no opinion on how short the lead-in becomes.
  EXPECT_EQ(leadIn, "  Lead-in: 0:20.000 (3840 ticks) before, " + song::FormatSeconds(s.leadInSecondsAfter) + " (" +
                        std::to_string(s.leadInTicksAfter) + " ticks) after");
  const nlohmann::json j = nlohmann::json::parse(ImportReportToJson(report).dump());
  EXPECT_EQ(j["standardize"]["removed"],
            nlohmann::json::parse(R"([{"controller":12,"name":"Effect Control 1","count":1}])"));
  EXPECT_EQ(j["standardize"]["leadIn"]["before"], nlohmann::json::parse(R"({"ticks":3840,"seconds":20.0})"));
}

// A file that breaks off in the middle still gives a report of what was read up to there, while
// the result is false.
TEST_F(SongViews, CheckOfABadFileShowsWhyAndKeepsWhatWasRead) {
  const std::string mid = dir + "bad.mid";
  Track t;
  // Raw puts the bytes into the track as they are: a delta of 0, then status 0xF3 with one data
  // byte.
  t.Ev(0, {0x90, 60, 100}).Raw({0x00, 0xF3, 0x01});
  WriteBytes(mid, smf::OneTrack(t));
  ImportReport report;
  EXPECT_FALSE(CheckMidiFile(state, ui, mid, report));
  // The check for an empty list has to come first, as back may not be called on one.
  ASSERT_FALSE(ui.messages.empty());
  // Just the last message is compared: the general failure of the command, which comes after
  // whatever the converter reported.
  EXPECT_EQ(ui.messages.back().text, kMidToBinFailed);
  EXPECT_EQ(report.dropped.unsupported, 1);
  EXPECT_EQ(report.dropped.unsupportedStatus, 0xF3);  // at byte 27: 14 of header, 8 of chunk head, 4 of note, a delta
  const std::vector<std::string> lines = ImportReportLines(report, false);
  EXPECT_EQ(lines.back(), "Result: none, the import stopped (its messages say why)");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Stopped at byte 27: status 0xF3 cannot be read"), lines.end())
      << ::testing::PrintToString(lines);

  ui.ClearLog();
  // A file that can't be read gives a single message. Its beginning alone is compared, so it may
  // go on with details.
  EXPECT_FALSE(CheckMidiFile(state, ui, dir + "missing.mid", report));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text.rfind("Error reading file!", 0), 0u) << ui.messages[0].text;
}

// Follows lastImports through four inserts: MIDI fills it, BIN empties it, MIDI fills it again and
// a failed MIDI insert empties it.
TEST_F(SongViews, InsertKeepsTheReportOfAMidiFileOnly) {
  Open();
  const std::string mid = dir + "loop.mid";
  WriteBytes(mid, LoopFile());
  state.selectedSong = 7;
  ui.paths.push_back(mid);
  InsertSong(state, ui, SongFormat::Midi);
  // The size is checked before the entry is read. One insert leaves one entry, with the slot, the
  // source path and the report.
  ASSERT_EQ(state.lastImports.size(), 1u);
  EXPECT_EQ(state.lastImports[0].id, 7);
  EXPECT_EQ(state.lastImports[0].path, mid);
  EXPECT_EQ(state.lastImports[0].report.records, 11);

  // The song window reads what the slot now holds: the import's result.
  const song::SongResult inserted = SongOfSlot(state, 7);
  ASSERT_TRUE(inserted.ok()) << inserted.error;
  // The number of events in the slot equals the 11 records of the report, so the report describes
  // what was really stored.
  EXPECT_EQ(inserted.song.events.size(), 11u);
  ASSERT_TRUE(inserted.song.loop.has_value());

  // A BIN insert has no import to report; a failed one leaves no report behind.
  const std::string bin = dir + "song.bin";
  WriteBytes(bin, Unpacked(state.bank.slots[3]));
  ui.paths.push_back(bin);
  InsertSong(state, ui, SongFormat::Bin);
  EXPECT_TRUE(state.lastImports.empty());
  // This insert is needed so that there is a report for the failing one below to remove; after the
  // BIN insert the list was already empty.
  ui.paths.push_back(mid);
  InsertSong(state, ui, SongFormat::Midi);
  ASSERT_EQ(state.lastImports.size(), 1u);
  ui.paths.push_back(dir + "missing.mid");
  InsertSong(state, ui, SongFormat::Midi);
  EXPECT_TRUE(state.lastImports.empty());
}

// Covers both ways to a song: from a slot, where an error comes back in the result, and from a
// file, where it is shown as a message.
TEST_F(SongViews, SongsOfSlotsAndFiles) {
  EXPECT_EQ(SongOfSlot(state, 0).error, kNoLibraryText);
  Open();
  const song::SongResult demo = SongOfSlot(state, 0);
  ASSERT_TRUE(demo.ok()) << demo.error;
  EXPECT_FALSE(demo.song.notes.empty());
  // Slots run from 0 to kSongCount - 1, so this is the first number past the end. It gives the
  // same text as a missing library.
  EXPECT_EQ(SongOfSlot(state, kSongCount).error, kNoLibraryText);
  // A slot whose packed bytes lie about their length.
  state.bank.slots[5].data = ByteBuffer{0xFF, 0xFF, 0xFF, 0x7F, 0x10, 0, 0, 0};
  // The 8 bytes are used up by the two lengths at the front, so no packed data follows them and
  // unpacking has to fail.
  state.bank.slots[5].size = 8;
  EXPECT_EQ(SongOfSlot(state, 5).error, kDecompressFailed);

  // A file is a MIDI file by its content, whatever its name says.
  struct Case {
    const char* name;
    ByteBuffer bytes;
    // The number of events the song should have; it also decides whether success or a refusal is
    // expected.
    std::size_t events;  // 0: refused
  };
  const ByteBuffer bin = bin::MakeSequence(96, {rec::On(0, 60), rec::Off(96, 60)});
  ByteBuffer negative = bin;
  // The 16-byte header and the 8 bytes of record 0 come first, so this writes the delta time at
  // the start of record 1. Read as a signed number, 0xFFFFFFFF is -1.
  PutU32LE(negative.data() + 16 + 8, 0xFFFFFFFFu);  // a negative delta time
  // Two rows have a name that contradicts the content: the MIDI file called named.bin has to give
  // the 11 events of an import, and the BIN called named.mid its own 2 records.
  const Case cases[] = {
      {"song.bin", bin, 2}, {"named.bin", LoopFile(), 11}, {"named.mid", bin, 2},
      {"empty.bin", {}, 0}, {"negative.bin", negative, 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir + c.name;
    WriteBytes(path, c.bytes);
    ui.ClearLog();
    // A new song for each row, so events of an earlier row can't make a later one pass.
    song::Song s;
    const bool ok = SongOfFile(state, ui, path, s);
    EXPECT_EQ(ok, c.events > 0) << c.name;
    if (ok) {
      EXPECT_EQ(s.events.size(), c.events) << c.name;
    }
    // A refusal shows exactly one message and a success none. The message has to name the file
    // that was refused.
    EXPECT_EQ(ui.messages.size(), ok ? 0u : 1u) << c.name;
    if (!ok && !ui.messages.empty()) {
      EXPECT_EQ(ui.messages[0].file, path) << c.name;
    }
  }
}

}  // namespace
