// Dump File, Insert File and Reset Track on the selected song.
#include "app_fixture.h"
#include "import/mid_to_bin.h"
#include "sequence/bin_to_mid.h"
#include "support/records.h"

namespace {

// One run of the round trip. The name becomes the suffix of the test's name, and the filter is the
// text expected in the chooser's log entry.
struct FormatCase {
  const char* name;
  SongFormat format;
  const char* filter;
  const char* extension;
};

class SongCommands : public AppTest, public ::testing::WithParamInterface<FormatCase> {};

// Takes song 60 through a file into slot 3, dumps it again from there and at last resets slot 3.
// Each stage is compared with the result of the stage before.
TEST_P(SongCommands, DumpInsertAndReset) {
  const FormatCase& c = GetParam();
  Open();
  const int id = 60;
  state.selectedSong = id;
  // A copy, so the expected bytes are worked out from the song as it was when the library was
  // opened.
  const SongSlot original = state.bank.slots[id];
  const std::string file = dir + SongFile(id, c.extension);

  ui.paths.push_back(file);
  DumpSong(state, ui, c.format);
  // The log is compared as a whole, so an additional message or status would fail the test too.
  // The last part of the save entry is the file name proposed for the song.
  EXPECT_EQ(ui.log, (Log{std::string("save: ") + c.filter + "|0||" + SafeFileName(SongName(id, false)),
                         "status: Song dumped."}));
  ByteBuffer bin = Unpacked(original);
  ByteBuffer expected = bin;
  // A BIN dump is the unpacked song itself. For MIDI the expected file is made by calling the
  // converter directly with the same options as the command.
  if (c.format == SongFormat::Midi) {
    Messages messages;
    ASSERT_GT(ConvertBinToMid(static_cast<std::int32_t>(bin.size()), bin, expected, state.options, messages), 0);
  }
  const ByteBuffer dumped = ReadBytes(file);
  EXPECT_EQ(dumped, expected);

  // The dumped file goes into another slot: that slot now holds the song.
  ui.ClearLog();
  // Another slot than the one dumped, so that its new content can't be mistaken for what it held
  // before.
  state.selectedSong = 3;
  ui.paths.push_back(file);
  InsertSong(state, ui, c.format);
  EXPECT_EQ(ui.log, (Log{std::string("open: ") + c.filter, "status: Song replaced.", "songlist"}));
  EXPECT_TRUE(state.bank.slots[3].modified);
  // For BIN the slot should hold the file as it is. For MIDI it should hold the file converted
  // back, which need not equal the first BIN byte for byte, so the comparison is with this second
  // conversion.
  ByteBuffer inserted = dumped;
  if (c.format == SongFormat::Midi) {
    Messages messages;
    ASSERT_GT(ConvertMidToBin(static_cast<std::int32_t>(dumped.size()), dumped, inserted, state.options, messages), 0);
  }
  EXPECT_EQ(Unpacked(state.bank.slots[3]), inserted);

  // A replaced song is dumped as replaced.
  ui.ClearLog();
  // The extension follows the parameter but the format asked for is BIN in both runs. In the Mid
  // run, again.mid therefore holds BIN data, as the format argument decides and not the name.
  ui.paths.push_back(dir + "again" + c.extension);
  DumpSong(state, ui, SongFormat::Bin);
  EXPECT_EQ(ReadBytes(dir + "again" + c.extension), inserted);

  ui.ClearLog();
  // Reset works from the library image in memory: size and bytes of the slot have to match the
  // song table and the image again.
  ResetTrack(state, ui);
  EXPECT_EQ(ui.log, (Log{"status: Original song restored.", "songlist"}));
  EXPECT_FALSE(state.bank.slots[3].modified);
  EXPECT_EQ(state.bank.slots[3].size, static_cast<std::int32_t>(state.bank.table[3].packedSize));
  // Just the first size bytes are compared, at the offset where the song lies in the image. The
  // size was checked on the line before, so it is the table's own.
  EXPECT_TRUE(std::equal(state.bank.slots[3].data.begin(), state.bank.slots[3].data.begin() + state.bank.slots[3].size,
                         state.bank.image.begin() + state.bank.slots[3].fileOffset));
}

INSTANTIATE_TEST_SUITE_P(Formats, SongCommands,
                         ::testing::Values(FormatCase{"Bin", SongFormat::Bin, kFilterBin, ".bin"},
                                           FormatCase{"Mid", SongFormat::Midi, kFilterMid, ".mid"}),
                         [](const auto& p) { return std::string(p.param.name); });

// With long titles on, the proposed file name is made from the long title of the song. The log has
// no status after the chooser entry, so nothing was dumped.
TEST_F(AppTest, DumpNameFollowsTheTitleList) {
  Open();
  state.selectedSong = 4;
  state.useLongTitles = true;
  ui.paths.push_back("");
  DumpSong(state, ui, SongFormat::Midi);
  EXPECT_EQ(ui.log, (Log{std::string("save: ") + kFilterMid + "|0||" + SafeFileName(SongName(4, true))}));
}

// A selection of -1 stands for no song. The three commands have to return before they open a
// chooser, since even that would leave an entry in the log.
TEST_F(AppTest, NoSelectionDoesNothing) {
  Open();
  state.selectedSong = -1;
  DumpSong(state, ui, SongFormat::Midi);
  InsertSong(state, ui, SongFormat::Bin);
  ResetTrack(state, ui);
  EXPECT_TRUE(ui.log.empty());
}

// An input file that can't become a song, and the complete list of messages it should cause.
struct RefusedInsert {
  const char* name;
  SongFormat format;
  ByteBuffer bytes;
  std::vector<std::string> texts;  // what is shown, in order
};

class InsertRefused : public AppTest, public ::testing::WithParamInterface<RefusedInsert> {};

TEST_P(InsertRefused, SlotStaysAsItWas) {
  const RefusedInsert& c = GetParam();
  Open();
  state.selectedSong = 9;
  // Copied before the command runs, to be compared with the slot afterwards.
  const SongSlot before = state.bank.slots[9];
  const std::string file = dir + "input" + (c.format == SongFormat::Midi ? ".mid" : ".bin");
  WriteBytes(file, c.bytes);
  ui.paths.push_back(file);
  InsertSong(state, ui, c.format);
  EXPECT_EQ(ui.MessageTexts(), c.texts);
  // Each box is an error and names the input file by its full path, also where the converter
  // reported first.
  for (const Message& m : ui.messages) {
    EXPECT_EQ(m.icon, Icon::Error);
    EXPECT_EQ(m.file, file);
  }
  // No status is given, so a refused insert can't be taken for a finished one.
  EXPECT_TRUE(ui.statuses.empty());
  EXPECT_EQ(state.bank.slots[9].data, before.data);
  EXPECT_EQ(state.bank.slots[9].size, before.size);
  EXPECT_FALSE(state.bank.slots[9].modified);
}

// The empty BIN is refused with one message. The false MIDI file gives two: the converter's own
// reason and then the failure of the command.
INSTANTIATE_TEST_SUITE_P(Inputs, InsertRefused,
                         ::testing::Values(RefusedInsert{"EmptyBin", SongFormat::Bin, {}, {"File input.bin is empty!"}},
                                           RefusedInsert{"NotMidi",
                                                         SongFormat::Midi,
                                                         {'R', 'I', 'F', 'F', 0, 0},
                                                         {"This is no MIDI-File!", "Error converting MID -> BIN!"}}),
                         [](const auto& p) { return std::string(p.param.name); });

// A BIN file that the export could not convert (so the game could not play it) is
// not stored silently: the insert asks, naming what is wrong, and only Yes stores it.
struct InvalidBin {
  const char* name;
  ByteBuffer bytes;
  // The words expected between the brackets of the question, both for the insert and for Compress.
  const char* reason;
};

class InvalidBinInsert : public AppTest, public ::testing::WithParamInterface<InvalidBin> {};

// Runs the same insert twice on one slot. No has to come first, because its checks need the slot
// unchanged and Yes replaces the song for good.
TEST_P(InvalidBinInsert, AsksWithTheReasonAndStoresOnlyOnYes) {
  const InvalidBin& c = GetParam();
  Open();
  state.selectedSong = 4;
  const SongSlot before = state.bank.slots[4];
  const std::string path = dir + "odd.bin";
  WriteBytes(path, c.bytes);
  const Message question =
      QuestionBox(std::string("File odd.bin is not a valid BIN sequence (") + c.reason + "). Insert it anyway?",
                  Question::InvalidInput, path);
  for (Answer answer : {Answer::No, Answer::Yes}) {
    ui.ClearLog();
    ui.paths.push_back(path);
    ui.answers.push_back(answer);
    InsertSong(state, ui, SongFormat::Bin);
    EXPECT_EQ(ui.messages, std::vector<Message>{question});
    if (answer == Answer::No) {
      EXPECT_TRUE(ui.statuses.empty());
      EXPECT_EQ(state.bank.slots[4].data, before.data);
      EXPECT_FALSE(state.bank.slots[4].modified);
    } else {
      EXPECT_EQ(ui.LastStatus(), "Song replaced.");
      // After Yes the bytes are stored exactly as they were in the file; nothing is cut off or
      // corrected.
      EXPECT_EQ(Unpacked(state.bank.slots[4]), c.bytes);
    }
  }
  // Compress BIN asks the same, and No writes nothing.
  ui.ClearLog();
  // Just the input path is queued. After No the queue is empty and no status has been given: the
  // input was read, the question asked and the command ended there.
  ui.paths = {path};
  ui.answers = {Answer::No};
  PackFile(state, ui);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{std::string("File odd.bin is not a valid BIN sequence (") +
                                                        c.reason + "). Compress it anyway?"});
  EXPECT_TRUE(ui.paths.empty());
  EXPECT_TRUE(ui.statuses.empty());
}

// A valid sequence followed by bytes that are none of its records.
ByteBuffer WithBytesAfterItsRecords() {
  // The header takes 16 bytes and each record 8, so two records end at byte 32. With 800 more
  // bytes the file has 832, the numbers expected in the reason.
  ByteBuffer seq = bin::MakeSequence(96, {rec::On(0, 60), rec::Off(96, 60)});
  seq.resize(seq.size() + 800, 0x55);
  return seq;
}

// A MIDI file given as a BIN file.
ByteBuffer MidiFile() {
  ByteBuffer mid;
  Messages messages;
  // The converter takes the sequence despite the bytes after its records. The function is called
  // twice, which is harmless because it builds the same buffer each time.
  ConvertBinToMid(static_cast<std::int32_t>(WithBytesAfterItsRecords().size()), WithBytesAfterItsRecords(), mid,
                  ConversionOptions{}, messages);
  return mid;
}

ByteBuffer WithNegativeDelta() {
  ByteBuffer seq = bin::MakeSequence(96, {rec::On(0, 60), rec::Off(10, 60), rec::On(5, 62)});
  // Records are counted from 0, so index 2 is the last of the three, and the reason calls it
  // record 2 as well.
  bin::SetDeltaTime(seq, 2, -1);
  return seq;
}

// The number of records is read from bytes 4 to 7, low byte first. In the WAVE row these are 0x24,
// 0, 0, 0, which gives 36, while the 16 bytes of the file are used up by the header and leave 0
// records. Four bytes of 0xFF give a count of -1.
INSTANTIATE_TEST_SUITE_P(
    Faults, InvalidBinInsert,
    ::testing::Values(
        InvalidBin{"TooShort", {1, 2, 3}, "shorter than the 16-byte header"},
        InvalidBin{"Wav",
                   {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '},
                   "the header counts 36 records, the file holds 0"},
        InvalidBin{
            "NegativeCount", {96, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, "a negative record count"},
        InvalidBin{"NoDivision", bin::MakeSequence(0, {rec::On(0, 60)}), "a division of 0 ticks"},
        InvalidBin{"NegativeDelta", WithNegativeDelta(), "record 2 has a negative delta time"},
        // A BIN file is exactly its header and records; a file that the
        // rule would take for one with bytes to spare, or that is plainly
        // of another kind, says so.
        InvalidBin{"BytesAfterTheRecords", WithBytesAfterItsRecords(), "its 2 records end at byte 32 of 832"},
        InvalidBin{"Library", DemoLibrary(), "it is a music library"},
        InvalidBin{"MidiFile", MidiFile(), "it is a MIDI file"}),
    [](const auto& p) { return std::string(p.param.name); });

// The counterpart to the faulty files: a file of exactly one header and its two records raises no
// question and is found unchanged in the slot.
TEST_F(AppTest, ValidBinIsInsertedWithoutAQuestion) {
  Open();
  state.selectedSong = 0;
  const ByteBuffer seq = bin::MakeSequence(96, {rec::On(0, 60), rec::Off(96, 60)});
  WriteBytes(dir + "good.bin", seq);
  ui.paths.push_back(dir + "good.bin");
  InsertSong(state, ui, SongFormat::Bin);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.LastStatus(), "Song replaced.");
  EXPECT_EQ(Unpacked(state.bank.slots[0]), seq);
}

TEST_F(AppTest, DumpOfABrokenSongShowsTheConverterFirst) {
  Open();
  state.selectedSong = 1;
  // A packed song whose BIN claims more records than it holds.
  ByteBuffer bin(16, 0);
  // Byte 0 sets a division of 96 and byte 4 a count of 5 records, but the 16 bytes are the header
  // alone. The song unpacks without trouble and fails in the conversion.
  bin[0] = 96;
  bin[4] = 5;
  ByteBuffer packed;
  std::int32_t length = CompressSong(16, bin, packed);
  // The song is put straight into the bank, since InsertSong would ask about such a BIN first.
  SetSongData(state.bank, 1, packed, length);
  ui.paths.push_back(dir + "x.mid");
  DumpSong(state, ui, SongFormat::Midi);
  // The order matters: the reason given by the converter comes first, the failure of the command
  // after it.
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Error in BIN-File!", "Error converting BIN -> MID!"}));
  // The song is at fault, not a file: the boxes name none.
  for (const Message& m : ui.messages) EXPECT_EQ(m.file, "");
  // A failed conversion leaves no file behind, not even an empty one.
  EXPECT_FALSE(FileExists(dir + "x.mid"));

  ui.ClearLog();
  SetSongData(state.bank, 1, ByteBuffer(8, 0), 8);  // both lengths 0: cannot be unpacked
  ui.paths.push_back(dir + "x.bin");
  DumpSong(state, ui, SongFormat::Bin);
  // Unpacking fails before any conversion is tried, so there is one message, even though BIN is
  // dumped without a converter.
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Error decompressing data!"}));
  EXPECT_FALSE(FileExists(dir + "x.bin"));
}

}  // namespace
