// Dump all and Replace all through one folder.
#include <filesystem>

#include "app_fixture.h"

namespace {

struct BatchCase {
  const char* name;
  SongFormat format;
  const char* filter;
  const char* extension;
};

class BatchCommands : public AppTest, public ::testing::WithParamInterface<BatchCase> {
 protected:
  // Dumps every song into dir + "songs/".
  void DumpAll() {
    std::filesystem::create_directories(songs);
    ui.paths.push_back(songs + "ignored");
    DumpAllSongs(state, ui, GetParam().format);
    ASSERT_EQ(ui.LastStatus(), "Done.") << ::testing::PrintToString(ui.log);
  }
  void ReplaceAll() {
    ui.paths.push_back(songs + SongFile(0, GetParam().extension));
    ReplaceAllSongs(state, ui, GetParam().format);
  }
  std::string songs = "";
  void SetUp() override {
    AppTest::SetUp();
    songs = dir + "songs/";
  }
};

TEST_P(BatchCommands, DumpThenReplaceMarksEverySong) {
  const BatchCase& c = GetParam();
  Open();
  std::vector<ByteBuffer> before;
  for (const SongSlot& slot : state.bank.slots) before.push_back(Unpacked(slot));
  DumpAll();
  EXPECT_EQ(ui.log, (Log{std::string("save: ") + kFilterAll + "|1|Choose a directory ...|",
                         "status: Dumping all files ...", "status: Done."}));
  ASSERT_EQ(ui.progress.size(), 112u);
  EXPECT_EQ(ui.progress.back(), std::make_pair(112, 112));
  for (int id = 0; id < kSongCount; ++id) {
    EXPECT_TRUE(FileExists(songs + SongFile(id, c.extension))) << id;
  }
  if (c.format == SongFormat::Bin) {
    EXPECT_EQ(ReadBytes(songs + SongFile(57, ".bin")), before[57]);
  }

  ui.ClearLog();
  ReplaceAll();
  EXPECT_EQ(ui.log, (Log{std::string("open: ") + c.filter, "status: Checking for availablility ...",
                         "status: Replacing all files ...", "status: Done.", "songlist"}));
  for (int id = 0; id < kSongCount; ++id) {
    EXPECT_TRUE(state.bank.slots[static_cast<std::size_t>(id)].modified) << id;
    if (c.format == SongFormat::Bin) {
      EXPECT_EQ(Unpacked(state.bank.slots[static_cast<std::size_t>(id)]), before[static_cast<std::size_t>(id)]);
    }
  }
}

TEST_P(BatchCommands, MissingFileChangesNothing) {
  const BatchCase& c = GetParam();
  Open();
  DumpAll();
  const std::string missing = SongFile(57, c.extension);
  std::filesystem::remove(songs + missing);
  ui.ClearLog();
  ReplaceAll();
  // All files are looked for before the first song is replaced. Song 57 is missing here, yet songs
  // 0 to 56 stay unmarked too, and the status line is emptied.
  EXPECT_EQ(ui.log, (Log{std::string("open: ") + c.filter, "status: Checking for availablility ...",
                         "message: File " + missing + " not available!", "status: "}));
  EXPECT_EQ(ui.messages[0].icon, Icon::Error);
  // The text shows the bare file name, while the message's file field carries the full path.
  EXPECT_EQ(ui.messages[0].file, songs + missing);
  EXPECT_FALSE(AnySongModified(state.bank));
}

TEST_P(BatchCommands, ErrorAtSongFiveKeepsTheFirstFive) {
  const BatchCase& c = GetParam();
  Open();
  DumpAll();
  std::vector<SongSlot> before(state.bank.slots.begin(), state.bank.slots.end());
  // MIDI: not a MIDI file. BIN: an empty file, which would pack into a song that
  // cannot be unpacked.
  WriteBytes(songs + SongFile(5, c.extension),
             c.format == SongFormat::Midi ? ByteBuffer{'x', 'y', 'z', 'w', 0} : ByteBuffer{});
  ui.ClearLog();
  ReplaceAll();
  const std::vector<std::string> expected =
      c.format == SongFormat::Midi
          ? std::vector<std::string>{"This is no MIDI-File!", "Error converting MID -> BIN!\r\nSong ID: 05"}
          : std::vector<std::string>{"File " + SongFile(5, ".bin") + " is empty!\r\nSong ID: 05"};
  EXPECT_EQ(ui.MessageTexts(), expected);
  EXPECT_EQ(ui.log.back(), "songlist");  // the marks of the songs already replaced show
  EXPECT_EQ(ui.LastStatus(), "Replacing all files ...");
  for (int id = 0; id < kSongCount; ++id) {
    const SongSlot& slot = state.bank.slots[static_cast<std::size_t>(id)];
    EXPECT_EQ(slot.modified, id < 5) << id;
    if (id >= 5) {
      EXPECT_EQ(slot.data, before[static_cast<std::size_t>(id)].data) << id;
    }
  }
}

TEST_P(BatchCommands, CancelledFileStopsTheDump) {
  const BatchCase& c = GetParam();
  Open();
  // A folder in the way of song 2's file: it cannot be created.
  std::filesystem::create_directories(songs + SongFile(2, c.extension));
  ui.paths.push_back(songs + "ignored");
  ui.answers.push_back(Answer::Cancel);
  DumpAllSongs(state, ui, c.format);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].buttons, Buttons::RetryCancel);
  EXPECT_EQ(ui.LastStatus(), "Save cancelled.");
  EXPECT_TRUE(FileExists(songs + SongFile(1, c.extension)));
  EXPECT_FALSE(FileExists(songs + SongFile(3, c.extension)));
}

INSTANTIATE_TEST_SUITE_P(Formats, BatchCommands,
                         ::testing::Values(BatchCase{"Bin", SongFormat::Bin, kFilterBin, ".bin"},
                                           BatchCase{"Mid", SongFormat::Midi, kFilterMid, ".mid"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AppTest, BatchErrorsNameTheSong) {
  Open();
  SetSongData(state.bank, 100, ByteBuffer(8, 0), 8);  // cannot be unpacked
  ui.paths.push_back(dir + "ignored");
  DumpAllSongs(state, ui, SongFormat::Bin);
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Error decompressing data!\r\nSong ID: 100"}));
  EXPECT_EQ(ui.LastStatus(), "Dumping all files ...");
  EXPECT_TRUE(FileExists(dir + SongFile(99, ".bin")));
  EXPECT_FALSE(FileExists(dir + SongFile(100, ".bin")));
}

TEST_F(AppTest, InvalidBinStopsAReplaceWithItsSongId) {
  Open();
  const std::string songs = dir + "songs/";
  std::filesystem::create_directories(songs);
  ui.paths.push_back(songs + "ignored");
  DumpAllSongs(state, ui, SongFormat::Bin);
  // A WAV file where song 7's BIN should be: a batch asks nothing, it stops.
  WriteBytes(songs + SongFile(7, ".bin"), {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  ui.ClearLog();
  ui.paths.push_back(songs + SongFile(0, ".bin"));
  ReplaceAllSongs(state, ui, SongFormat::Bin);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"File " + SongFile(7, ".bin") +
                                                        " is not a valid BIN sequence (the header counts 36 "
                                                        "records, the file holds 0)!\r\nSong ID: 07"});
  EXPECT_EQ(ui.messages[0].icon, Icon::Error);
  for (int id = 0; id < kSongCount; ++id) EXPECT_EQ(state.bank.slots[static_cast<std::size_t>(id)].modified, id < 7);
}

#ifndef _WIN32
TEST_F(AppTest, ABatchLeavesALinkInItsFolderAndWhatItPointsTo) {
  Open();
  const std::string songs = dir + "songs/";
  std::filesystem::create_directories(songs);
  WriteBytes(dir + "victim.txt", {'v'});
  const std::string planted = songs + SongFile(3, ".mid");
  std::filesystem::create_symlink("../victim.txt", planted);
  ui.paths.push_back(songs + "ignored");
  ui.answers.push_back(Answer::Cancel);
  DumpAllSongs(state, ui, SongFormat::Midi);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], (Message{"Error saving file!\r\n" + SongFile(3, ".mid") +
                                         " is a symbolic link, not a regular file: a batch writes only regular files.",
                                     Icon::Warning, Buttons::RetryCancel, planted}));
  EXPECT_TRUE(std::filesystem::is_symlink(planted));
  EXPECT_EQ(ReadBytes(dir + "victim.txt"), ByteBuffer{'v'});
  EXPECT_TRUE(FileExists(songs + SongFile(2, ".mid")));  // the songs before it are written, and synced
}
#endif

TEST_F(AppTest, CancelledChoosersChangeNothing) {
  Open();
  ui.paths = {"", ""};
  DumpAllSongs(state, ui, SongFormat::Midi);
  ReplaceAllSongs(state, ui, SongFormat::Midi);
  EXPECT_EQ(ui.log, (Log{std::string("save: ") + kFilterAll + "|1|Choose a directory ...|",
                         std::string("open: ") + kFilterMid}));
  EXPECT_FALSE(AnySongModified(state.bank));
}

}  // namespace
