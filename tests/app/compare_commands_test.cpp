// The loaded library beside another: the comparison of the two, and a song
// restored from the other library as it is packed there.
#include <algorithm>

#include "app/compare_commands.h"
#include "app_fixture.h"
#include "bank/init_data.h"

namespace {

class CompareCommands : public AppTest {
 protected:
  // A second library, `other.dll`: the demo library with song 4 replaced by song 9.
  std::string Other() {
    const std::string other = dir + "other.dll";
    AppState edit;
    ScriptedUi editUi;
    editUi.paths = {libPath, dir + "nine.bin", other};
    WriteBytes(dir + "nine.bin", Unpacked(LoadedDemo().slots[9]));
    OpenDll(edit, editUi);
    edit.selectedSong = 4;
    InsertSong(edit, editUi, SongFormat::Bin);
    SaveDll(edit, editUi);
    EXPECT_TRUE(FileExists(other)) << ::testing::PrintToString(editUi.log);
    return other;
  }
  static SongBank LoadedDemo() {
    SongBank bank;
    EXPECT_TRUE(LoadBankImage(bank, DemoLibrary(), "MIDIOUT.DLL").ok);
    return bank;
  }
};

TEST_F(CompareCommands, ComparesWithTheChosenLibrary) {
  const std::string other = Other();
  Open();
  LibraryComparison comparison;
  ui.paths.push_back(other);
  ASSERT_TRUE(CompareLibraries(state, ui, 4, comparison));
  EXPECT_EQ(comparison.other, other);
  ASSERT_EQ(comparison.songs.size(), 1u);
  EXPECT_EQ(comparison.songs[0].id, 4);
  ASSERT_TRUE(comparison.songs[0].a && comparison.songs[0].b);
  EXPECT_FALSE(comparison.initData);
  // A library that does not load: its refusal, and no comparison.
  WriteBytes(dir + "text.dll", {'h', 'i'});
  ui.ClearLog();
  ui.paths.push_back(dir + "text.dll");
  EXPECT_FALSE(CompareLibraries(state, ui, 4, comparison));
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Not a Win32 DLL!"}));
}

TEST_F(CompareCommands, RestoreTakesTheOtherLibrarysBytesAsOneEdit) {
  const std::string other = Other();
  state = AppState{};
  ui = ScriptedUi{};
  ui.paths.push_back(other);
  OpenDll(state, ui);
  ui.ClearLog();
  state.selectedSong = 4;
  ui.paths.push_back(libPath);
  RestoreSongFrom(state, ui);
  const SongBank demo = LoadedDemo();
  const SongSlot& original = demo.slots[4];
  const SongSlot& now = state.bank.slots[4];
  EXPECT_EQ(ByteBuffer(now.data.begin(), now.data.begin() + now.size),
            ByteBuffer(original.data.begin(), original.data.begin() + original.size));
  ASSERT_EQ(ui.edits.size(), 1u);
  EXPECT_EQ(ui.edits[0].name, "Restore FM 04");
  EXPECT_NE(std::find(ui.log.begin(), ui.log.end(), "status: Song restored."), ui.log.end())
      << ::testing::PrintToString(ui.log);
  EXPECT_NE(std::find(state.bankInputs.begin(), state.bankInputs.end(), libPath), state.bankInputs.end());
  // A song that does not unpack in the other library is not taken.
  AppState broken;
  ScriptedUi brokenUi;
  brokenUi.paths = {libPath, dir + "bad.bin", dir + "bad.dll"};
  WriteBytes(dir + "bad.bin", {1, 2, 3});
  OpenDll(broken, brokenUi);
  broken.selectedSong = 7;
  brokenUi.answers.push_back(Answer::Yes);  // insert it anyway
  InsertSong(broken, brokenUi, SongFormat::Bin);
  SetSongData(broken.bank, 7, ByteBuffer{1, 2, 3}, 3);
  SaveDll(broken, brokenUi);
  ui.ClearLog();
  ui.edits.clear();
  state.selectedSong = 7;
  ui.paths.push_back(dir + "bad.dll");
  RestoreSongFrom(state, ui);
  EXPECT_TRUE(ui.edits.empty());
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{std::string(kDecompressFailed) + SongIdSuffix(7)}));
}

}  // namespace
