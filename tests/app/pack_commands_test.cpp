// The commands that store a song, with the smallest packing chosen.
#include <filesystem>

#include "app_fixture.h"
#include "codec/lzss_smallest.h"

namespace {

// Holds the two round trips that the size test runs once for each packing method, so that both
// measurements are made the same way.
class SmallestPackingCommands : public AppTest {
 protected:
  // Dumps every song as BIN into dir + "songs/" and replaces all from there.
  void ReplaceAllWithOwnDumps() {
    const std::string songs = dir + "songs/";
    std::filesystem::create_directories(songs);
    ui.paths.push_back(songs + "ignored");
    DumpAllSongs(state, ui, SongFormat::Bin);
    // The chooser is answered with the file of song 0; the other songs are read from the same
    // folder under their own names.
    ui.paths.push_back(songs + SongFile(0, ".bin"));
    ReplaceAllSongs(state, ui, SongFormat::Bin);
    // A fatal check inside a helper leaves just the helper, not the calling test, so later checks
    // still run after a failure here.
    ASSERT_EQ(ui.LastStatus(), "Done.") << ::testing::PrintToString(ui.log);
  }
  // Saves the library and gives its size in bytes.
  std::size_t SavedSize(const std::string& name) {
    ui.paths.push_back(dir + name);
    SaveDll(state, ui);
    EXPECT_EQ(ui.LastStatus(), "DLL saved.");
    return ReadBytes(dir + name).size();
  }
};

TEST_F(SmallestPackingCommands, ReplacingAllWithTheirOwnDumpsKeepsTheLibraryNearItsSize) {
  const std::size_t original = DemoLibrary().size();
  Open();
  std::vector<ByteBuffer> songs;
  // Unpacked copies are taken before anything is replaced. They are the reference for both rounds.
  for (const SongSlot& slot : state.bank.slots) songs.push_back(Unpacked(slot));

  ReplaceAllWithOwnDumps();  // store-only, the default
  const std::size_t storeOnly = SavedSize("store.dll");
  EXPECT_GT(storeOnly, original * 2);

  // The second round starts from the store-only songs of the first. That does no harm to the
  // result, because the dumps hold unpacked data.
  state.options.packMethod = PackMethod::Smallest;
  ReplaceAllWithOwnDumps();
  const std::size_t smallest = SavedSize("smallest.dll");
  // Whole-number percentages without rounding: for an original of 1,000,000 bytes the saved
  // library may have 950,000 to 1,050,000.
  EXPECT_LE(smallest * 100, original * 105);
  EXPECT_GE(smallest * 100, original * 95);
  EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.log);
  for (int id = 0; id < kSongCount; ++id) {
    const SongSlot& slot = state.bank.slots[static_cast<std::size_t>(id)];
    EXPECT_EQ(Unpacked(slot), songs[static_cast<std::size_t>(id)]) << id;
    ByteBuffer expected;
    const auto length = static_cast<std::int32_t>(songs[static_cast<std::size_t>(id)].size());
    // The packer is run again on the reference song. An equal length shows that the slot was
    // packed with the smallest method and not merely stored.
    EXPECT_EQ(slot.size, CompressSongSmallest(length, songs[static_cast<std::size_t>(id)], expected)) << id;
  }
}

TEST_F(SmallestPackingCommands, InsertAndCompressPackSmallest) {
  Open();
  const ByteBuffer song = Unpacked(state.bank.slots[40]);
  ByteBuffer smallest;
  // The expected result comes straight from the packer: n is its length, compared with the slot,
  // and the buffer is compared with the compressed file.
  const std::int32_t n = CompressSongSmallest(static_cast<std::int32_t>(song.size()), song, smallest);
  WriteBytes(dir + "song.bin", song);
  state.options.packMethod = PackMethod::Smallest;

  state.selectedSong = 3;
  ui.paths.push_back(dir + "song.bin");
  InsertSong(state, ui, SongFormat::Bin);
  EXPECT_EQ(ui.LastStatus(), "Song replaced.");
  EXPECT_EQ(state.bank.slots[3].size, n);
  EXPECT_EQ(Unpacked(state.bank.slots[3]), song);

  // PackFile takes the input path first and the output path second. The slot changed above plays
  // no part, as the song is read from the file.
  ui.paths.push_back(dir + "song.bin");
  ui.paths.push_back(dir + "song.cmp");
  PackFile(state, ui);
  EXPECT_EQ(ui.LastStatus(), "File compressed.");
  EXPECT_EQ(ReadBytes(dir + "song.cmp"), smallest);
  EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.log);
}

}  // namespace
