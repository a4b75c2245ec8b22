// The edits the commands that change the bank report: one per command, named for
// the Edit menu, and taking the bank back and forth exactly, flags included, also
// across a save.
#include <filesystem>

#include "app_fixture.h"
#include "bank/bank_edit.h"

namespace {

// What an edit can change, compared as a whole.
struct Snapshot {
  std::vector<ByteBuffer> data;
  std::vector<bool> modified;
  ByteBuffer initData;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const SongBank& bank) {
  Snapshot s;
  for (const SongSlot& slot : bank.slots) {
    s.data.emplace_back(slot.data.begin(), slot.data.begin() + slot.size);
    s.modified.push_back(slot.modified);
  }
  s.initData.assign(bank.image.begin() + kInitDataOffset, bank.image.begin() + kInitDataOffset + kInitDataSize);
  return s;
}

class EditCommands : public AppTest {
 protected:
  // A BIN file holding the sequence of song `from`.
  std::string BinOf(int from) {
    const std::string path = dir + "song" + std::to_string(from) + ".bin";
    WriteBytes(path, Unpacked(state.bank.slots[static_cast<std::size_t>(from)]));
    return path;
  }
  void Insert(int id, int from) {
    state.selectedSong = id;
    ui.paths.push_back(BinOf(from));
    InsertSong(state, ui, SongFormat::Bin);
    ASSERT_EQ(ui.LastStatus(), "Song replaced.");
  }
  void Save(const std::string& target) {
    ui.paths.push_back(target);
    SaveDll(state, ui);
    ASSERT_EQ(ui.LastStatus(), "DLL saved.");
  }

  enum class Kind { Insert, Reset, ReplaceAll, InitData };
  // What the command of each kind needs first.
  void Prepare(Kind kind) {
    const std::string folder = dir + "songs/";
    if (kind == Kind::Reset) Insert(60, 9);
    if (kind == Kind::ReplaceAll) {
      std::filesystem::create_directories(folder);
      ui.paths.push_back(folder + "ignored");
      DumpAllSongs(state, ui, SongFormat::Bin);
      // One file of another song, so that some replaced bytes differ.
      WriteBytes(folder + SongFile(7, ".bin"), Unpacked(state.bank.slots[8]));
    }
    if (kind == Kind::InitData) WriteBytes(dir + "init.syx", ByteBuffer{0xF0, 0x41, 0x10, 0x42, 0xF7});
    ui.edits.clear();
  }
  // One command of each kind that changes the bank.
  void Run(Kind kind) {
    switch (kind) {
      case Kind::Insert: Insert(4, 9); break;
      case Kind::Reset:
        state.selectedSong = 60;
        ResetTrack(state, ui);
        break;
      case Kind::ReplaceAll:
        ui.paths.push_back(dir + "songs/" + SongFile(0, ".bin"));
        ReplaceAllSongs(state, ui, SongFormat::Bin);
        break;
      case Kind::InitData:
        ui.paths.push_back(dir + "init.syx");
        InsertInitData(state, ui);
        break;
    }
  }
};

// Each kind of command: one edit with its name; undo gives the bank as it was
// before, redo as it was after, and the two again in turn.
TEST_F(EditCommands, EachCommandIsOneEditThatUndoesAndRedoes) {
  struct Case {
    Kind kind;
    const char* name;
    std::size_t slots;  // how many slots the edit holds
    int firstSlot;
    bool initData;
  };
  const Case cases[] = {
      {Kind::Insert, "Replace FM 04", 1, 4, false},
      {Kind::Reset, "Reset GM 04", 1, 60, false},
      {Kind::ReplaceAll, "Replace All Songs", 112, 0, false},  // every flag changed
      {Kind::InitData, "Replace SysEx Init-Data", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = AppState{};
    ui = ScriptedUi{};
    Open();
    Prepare(c.kind);
    const Snapshot before = Take(state.bank);
    Run(c.kind);
    ASSERT_EQ(ui.edits.size(), 1u);
    const BankEdit& edit = ui.edits.front();
    EXPECT_EQ(edit.name, c.name);
    ASSERT_EQ(edit.slots.size(), c.slots);
    if (c.slots > 0) {
      EXPECT_EQ(edit.slots.front().id, c.firstSlot);
    }
    EXPECT_EQ(edit.initBefore != edit.initAfter, c.initData);

    const Snapshot after = Take(state.bank);
    EXPECT_NE(before, after);
    for (int round = 0; round < 2; ++round) {
      UndoEdit(state.bank, edit);
      EXPECT_EQ(Take(state.bank), before);
      RedoEdit(state.bank, edit);
      EXPECT_EQ(Take(state.bank), after);
    }
  }
}

TEST_F(EditCommands, UndoOfAnInsertGivesTheExactSlotAndFlagBack) {
  Open();
  const Snapshot loaded = Take(state.bank);
  Insert(4, 9);
  Insert(4, 10);  // a second change of the same song is a step of its own
  ASSERT_EQ(ui.edits.size(), 2u);
  UndoEdit(state.bank, ui.edits[1]);
  EXPECT_EQ(Unpacked(state.bank.slots[4]), Unpacked(state.bank.slots[9]));
  EXPECT_TRUE(state.bank.slots[4].modified);
  UndoEdit(state.bank, ui.edits[0]);
  EXPECT_EQ(Take(state.bank), loaded);
  EXPECT_FALSE(HasUnsavedWork(state));
}

// After a save the library holds the new songs: a step that gives a slot other
// bytes than the file holds marks it, one that gives it the file's bytes does not.
TEST_F(EditCommands, ModifiedAfterSaveFollowsTheSavedFile) {
  Open();
  const ByteBuffer loaded = state.bank.slots[4].data;
  Insert(4, 9);  // edits[0]
  state.selectedSong = 4;
  ResetTrack(state, ui);  // edits[1]: the loaded song again
  Insert(5, 10);          // edits[2]
  ASSERT_EQ(ui.edits.size(), 3u);
  Save(dir + "saved.dll");  // holds the loaded song 4 and song 10 as song 5
  ASSERT_FALSE(HasUnsavedWork(state));

  struct Step {
    bool undo;
    std::size_t edit;
    bool modified4, modified5;
  };
  const Step steps[] = {
      {true, 2, false, true},  // song 5 back to its loaded bytes, which the file no longer holds
      {true, 1, true, true},   // song 4 gets the bytes of song 9
      {true, 0, false, true},  // and then its loaded bytes, which the file holds
      {false, 0, true, true}, {false, 1, false, true}, {false, 2, false, false},  // everything as saved
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << (step.undo ? "undo " : "redo ") << step.edit);
    if (step.undo) {
      UndoEdit(state.bank, ui.edits[step.edit]);
    } else {
      RedoEdit(state.bank, ui.edits[step.edit]);
    }
    EXPECT_EQ(state.bank.slots[4].modified, step.modified4);
    EXPECT_EQ(state.bank.slots[5].modified, step.modified5);
    EXPECT_EQ(HasUnsavedWork(state), step.modified4 || step.modified5);
  }
  EXPECT_EQ(state.bank.slots[4].data, loaded);

  // Reset Track after a save goes back to the saved song, not to the one first
  // loaded; undoing the reset gives back what the slot held before it.
  UndoEdit(state.bank, ui.edits[2]);
  ASSERT_TRUE(state.bank.slots[5].modified);
  ui.edits.clear();
  state.selectedSong = 5;
  ResetTrack(state, ui);
  EXPECT_EQ(Unpacked(state.bank.slots[5]), Unpacked(state.bank.slots[10]));
  EXPECT_FALSE(state.bank.slots[5].modified);
  ASSERT_EQ(ui.edits.size(), 1u);
  UndoEdit(state.bank, ui.edits[0]);
  EXPECT_NE(Unpacked(state.bank.slots[5]), Unpacked(state.bank.slots[10]));
  EXPECT_TRUE(state.bank.slots[5].modified);
}

TEST_F(EditCommands, CommandsThatChangeNothingReportNoEdit) {
  Open();
  // A refused file, a reset of a song that is not modified, a SysEx file too long,
  // a cancelled chooser.
  const std::string bad = dir + "bad.mid";
  WriteBytes(bad, ByteBuffer(30, 'x'));
  state.selectedSong = 3;
  ui.paths.push_back(bad);
  InsertSong(state, ui, SongFormat::Midi);
  ResetTrack(state, ui);
  WriteBytes(dir + "long.syx", ByteBuffer(22, 0xF0));
  ui.paths.push_back(dir + "long.syx");
  InsertInitData(state, ui);
  ui.paths.push_back("");
  ReplaceAllSongs(state, ui, SongFormat::Midi);
  EXPECT_TRUE(ui.edits.empty());
}

TEST_F(EditCommands, ReplaceAllThatFailsPartWayIsOneEditOfTheSongsItReplaced) {
  Open();
  const std::string folder = dir + "songs/";
  std::filesystem::create_directories(folder);
  ui.paths.push_back(folder + "ignored");
  DumpAllSongs(state, ui, SongFormat::Bin);
  WriteBytes(folder + SongFile(5, ".bin"), ByteBuffer{});  // refused: empty
  const Snapshot loaded = Take(state.bank);
  ui.paths.push_back(folder + SongFile(0, ".bin"));
  ReplaceAllSongs(state, ui, SongFormat::Bin);
  ASSERT_EQ(ui.edits.size(), 1u);
  std::vector<int> ids;
  for (const SlotEdit& s : ui.edits[0].slots) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4}));
  UndoEdit(state.bank, ui.edits[0]);
  EXPECT_EQ(Take(state.bank), loaded);
}

}  // namespace
