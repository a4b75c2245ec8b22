// Dump File, Insert File and Reset Track on the selected song.
#include "app_fixture.h"
#include "import/mid_to_bin.h"
#include "sequence/bin_to_mid.h"

namespace {

struct FormatCase {
  const char* name;
  bool asMid;
  const char* filter;
  const char* extension;
};

class SongCommands : public AppTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SongCommands, DumpInsertAndReset) {
  const FormatCase& c = GetParam();
  Open();
  const int id = 60;
  state.selectedSong = id;
  const SongSlot original = state.bank.slots[id];
  const std::string file = dir + SongFile(id, c.extension);

  ui.paths.push_back(file);
  DumpSong(state, ui, c.asMid);
  EXPECT_EQ(ui.log, (Log{std::string("save: ") + c.filter + "|0||" + SafeFileName(SongName(id, false)),
                         "status: Song dumped."}));
  ByteBuffer bin = Unpacked(original);
  ByteBuffer expected = bin;
  if (c.asMid) {
    Messages messages;
    ASSERT_GT(ConvertBinToMid(static_cast<std::int32_t>(bin.size()), bin, expected, state.options, messages), 0);
  }
  const ByteBuffer dumped = ReadBytes(file);
  EXPECT_EQ(dumped, expected);

  // The dumped file goes into another slot: that slot now holds the song.
  ui.ClearLog();
  state.selectedSong = 3;
  ui.paths.push_back(file);
  InsertSong(state, ui, c.asMid);
  EXPECT_EQ(ui.log, (Log{std::string("open: ") + c.filter, "status: Song replaced.", "songlist"}));
  EXPECT_TRUE(state.bank.slots[3].modified);
  ByteBuffer inserted = dumped;
  if (c.asMid) {
    Messages messages;
    ASSERT_GT(ConvertMidToBin(static_cast<std::int32_t>(dumped.size()), dumped, inserted, state.options, messages), 0);
  }
  EXPECT_EQ(Unpacked(state.bank.slots[3]), inserted);

  // A replaced song is dumped as replaced.
  ui.ClearLog();
  ui.paths.push_back(dir + "again" + c.extension);
  DumpSong(state, ui, false);
  EXPECT_EQ(ReadBytes(dir + "again" + c.extension), inserted);

  ui.ClearLog();
  ResetTrack(state, ui);
  EXPECT_EQ(ui.log, (Log{"status: Original song restored.", "songlist"}));
  EXPECT_FALSE(state.bank.slots[3].modified);
  EXPECT_EQ(state.bank.slots[3].size, static_cast<std::int32_t>(state.bank.table[3].packedSize));
  EXPECT_TRUE(std::equal(state.bank.slots[3].data.begin(), state.bank.slots[3].data.begin() + state.bank.slots[3].size,
                         state.bank.image.begin() + state.bank.slots[3].fileOffset));
}

INSTANTIATE_TEST_SUITE_P(Formats, SongCommands,
                         ::testing::Values(FormatCase{"Bin", false, kFilterBin, ".bin"},
                                           FormatCase{"Mid", true, kFilterMid, ".mid"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AppTest, DumpNameFollowsTheTitleList) {
  Open();
  state.selectedSong = 4;
  state.useLongTitles = true;
  ui.paths.push_back("");
  DumpSong(state, ui, true);
  EXPECT_EQ(ui.log, (Log{std::string("save: ") + kFilterMid + "|0||" + SafeFileName(SongName(4, true))}));
}

TEST_F(AppTest, NoSelectionDoesNothing) {
  Open();
  state.selectedSong = -1;
  DumpSong(state, ui, true);
  InsertSong(state, ui, false);
  ResetTrack(state, ui);
  EXPECT_TRUE(ui.log.empty());
}

struct RefusedInsert {
  const char* name;
  bool asMid;
  ByteBuffer bytes;
  std::vector<std::string> texts;  // what is shown, in order
};

class InsertRefused : public AppTest, public ::testing::WithParamInterface<RefusedInsert> {};

TEST_P(InsertRefused, SlotStaysAsItWas) {
  const RefusedInsert& c = GetParam();
  Open();
  state.selectedSong = 9;
  const SongSlot before = state.bank.slots[9];
  const std::string file = dir + "input" + (c.asMid ? ".mid" : ".bin");
  WriteBytes(file, c.bytes);
  ui.paths.push_back(file);
  InsertSong(state, ui, c.asMid);
  EXPECT_EQ(ui.MessageTexts(), c.texts);
  for (const Message& m : ui.messages) {
    EXPECT_EQ(m.icon, Icon::Error);
    EXPECT_EQ(m.file, file);
  }
  EXPECT_TRUE(ui.statuses.empty());
  EXPECT_EQ(state.bank.slots[9].data, before.data);
  EXPECT_EQ(state.bank.slots[9].size, before.size);
  EXPECT_FALSE(state.bank.slots[9].modified);
}

INSTANTIATE_TEST_SUITE_P(Inputs, InsertRefused,
                         ::testing::Values(RefusedInsert{"EmptyBin", false, {}, {"File input.bin is empty!"}},
                                           RefusedInsert{"NotMidi",
                                                         true,
                                                         {'R', 'I', 'F', 'F', 0, 0},
                                                         {"This is no MIDI-File!", "Error converting MID -> BIN!"}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AppTest, AnyNonEmptyBinIsInserted) {
  Open();
  state.selectedSong = 0;
  WriteBytes(dir + "odd.bin", {1, 2, 3});
  ui.paths.push_back(dir + "odd.bin");
  InsertSong(state, ui, false);
  EXPECT_EQ(ui.LastStatus(), "Song replaced.");
  EXPECT_EQ(Unpacked(state.bank.slots[0]), (ByteBuffer{1, 2, 3}));
}

TEST_F(AppTest, DumpOfABrokenSongShowsTheConverterFirst) {
  Open();
  state.selectedSong = 1;
  // A packed song whose BIN claims more records than it holds.
  ByteBuffer bin(16, 0);
  bin[0] = 96;
  bin[4] = 5;
  ByteBuffer packed;
  std::int32_t length = CompressSong(16, bin, packed);
  SetSongData(state.bank, 1, packed, length);
  ui.paths.push_back(dir + "x.mid");
  DumpSong(state, ui, true);
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Error in BIN-File!", "Error converting BIN -> MID!"}));
  // The song is at fault, not a file: the boxes name none.
  for (const Message& m : ui.messages) EXPECT_EQ(m.file, "");
  EXPECT_FALSE(FileExists(dir + "x.mid"));

  ui.ClearLog();
  SetSongData(state.bank, 1, ByteBuffer(8, 0), 8);  // both lengths 0: cannot be unpacked
  ui.paths.push_back(dir + "x.bin");
  DumpSong(state, ui, false);
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Error decompressing data!"}));
  EXPECT_FALSE(FileExists(dir + "x.bin"));
}

}  // namespace
