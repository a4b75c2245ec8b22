// What the commands never do to the user's files and work: write an output over
// one of their own inputs, overwrite a library that changed on disk without
// asking, take a SysEx file that is no SysEx without asking, forget a replaced
// SysEx block, read an input past its limit, or lose the bank when memory runs out.
#include <filesystem>
#include <new>

#include "app_fixture.h"
#include "bank/init_data.h"
#include "support/records.h"

namespace fs = std::filesystem;

namespace {

std::string OverInput(const std::string& name) {
  return "File " + name + " is an input and cannot be overwritten by this output!";
}

// Every way of naming an input as the output is refused, and the input stays.
struct OverInputCase {
  const char* name;
  // Runs the command with `output` as the path its save chooser answers.
  void (*run)(AppState& state, ScriptedUi& ui, const std::string& dir, const std::string& output);
  const char* input;  // the input file, in dir
};

void RunDumpSong(AppState& state, ScriptedUi& ui, const std::string&, const std::string& output) {
  state.selectedSong = 3;
  ui.paths.push_back(output);
  DumpSong(state, ui, SongFormat::Midi);
}
void RunDumpInitData(AppState& state, ScriptedUi& ui, const std::string&, const std::string& output) {
  ui.paths.push_back(output);
  DumpInitData(state, ui);
}
void RunBinToMid(AppState& state, ScriptedUi& ui, const std::string& dir, const std::string& output) {
  ui.paths = {dir + "song.bin", output};
  ConvertBinFile(state, ui);
}
void RunPack(AppState& state, ScriptedUi& ui, const std::string& dir, const std::string& output) {
  ui.paths = {dir + "song.bin", output};
  PackFile(state, ui);
}
void RunSaveOverInsertedSong(AppState& state, ScriptedUi& ui, const std::string& dir, const std::string& output) {
  state.selectedSong = 3;
  ui.paths = {dir + "song.bin", output};
  InsertSong(state, ui, SongFormat::Bin);
  SaveDll(state, ui);
}

class OverItsInput : public AppTest, public ::testing::WithParamInterface<OverInputCase> {};

TEST_P(OverItsInput, IsRefusedHoweverThePathSpellsIt) {
  const OverInputCase& c = GetParam();
  Open();
  const ByteBuffer song = bin::MakeSequence(96, {rec::On(0, 60), rec::Off(96, 60)});
  WriteBytes(dir + "song.bin", song);
  const std::string input = dir + c.input;
  const ByteBuffer before = ReadBytes(input);
  std::vector<std::string> spellings = {input, dir + "./" + c.input};
#ifndef _WIN32
  fs::create_symlink(c.input, dir + "link");
  fs::create_hard_link(input, dir + "hard");
  spellings.push_back(dir + "link");
  spellings.push_back(dir + "hard");
#endif
  for (const std::string& output : spellings) {
    ui.ClearLog();
    c.run(state, ui, dir, output);
    ASSERT_FALSE(ui.messages.empty()) << output;
    EXPECT_EQ(ui.messages.back(), (Message{OverInput(NamePart(output)), Icon::Error, Buttons::Ok, output})) << output;
    EXPECT_EQ(ReadBytes(input), before) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OverItsInput,
    ::testing::Values(OverInputCase{"DumpSong", RunDumpSong, "MIDIOUT.DLL"},
                      OverInputCase{"DumpInitData", RunDumpInitData, "MIDIOUT.DLL"},
                      OverInputCase{"BinToMid", RunBinToMid, "song.bin"}, OverInputCase{"Pack", RunPack, "song.bin"},
                      OverInputCase{"SaveOverAnInsertedSong", RunSaveOverInsertedSong, "song.bin"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(AppTest, ABatchNeverWritesOverTheLibrary) {
  // The library lies in the dump folder under the name of song 9's file.
  Open();
  const std::string songs = dir + "songs/";
  fs::create_directories(songs);
  const std::string inTheWay = songs + SongFile(9, ".bin");
  fs::rename(libPath, inTheWay);
  state.bank.path = inTheWay;
  ui.paths.push_back(songs + "ignored");
  DumpAllSongs(state, ui, SongFormat::Bin);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{OverInput(SongFile(9, ".bin")) + SongIdSuffix(9)});
  EXPECT_EQ(ReadBytes(inTheWay), DemoLibrary());
  EXPECT_TRUE(FileExists(songs + SongFile(8, ".bin")));
}

TEST_F(AppTest, TheLibraryMaySaveOverItselfAndOverNothingElseReadIntoIt) {
  Open();
  state.selectedSong = 3;
  // An inserted song that is the library itself (read as a BIN file) does not stop
  // the save over the library.
  ui.paths = {libPath};
  ui.answers = {Answer::Yes};  // the library is no valid BIN sequence
  InsertSong(state, ui, SongFormat::Bin);
  ui.ClearLog();
  ui.paths = {libPath};
  SaveDll(state, ui);
  EXPECT_EQ(ui.LastStatus(), "DLL saved.");
  EXPECT_EQ(ReadBytes(libPath), state.bank.image);
}

#ifndef _WIN32
TEST_F(AppTest, ASaveSaysWhenOtherNamesOfTheFileKeepItsOldContent) {
  Open();
  fs::create_hard_link(libPath, dir + "backup.dll");
  fs::create_directories(dir + "game");
  fs::create_hard_link(libPath, dir + "game/MIDIOUT.DLL");
  SetSongData(state.bank, 2, state.bank.slots[3].data, state.bank.slots[3].size);
  ui.paths.push_back(libPath);
  SaveDll(state, ui);
  EXPECT_EQ(ui.messages, (std::vector<Message>{{"File MIDIOUT.DLL had 2 other names (hard links), which keep the old "
                                                "content.",
                                                Icon::Warning, Buttons::Ok, libPath}}));
  EXPECT_EQ(ui.LastStatus(), "DLL saved.");
  EXPECT_EQ(ReadBytes(libPath), state.bank.image);
  EXPECT_EQ(ReadBytes(dir + "game/MIDIOUT.DLL"), DemoLibrary());
  EXPECT_EQ(ReadBytes(dir + "backup.dll"), DemoLibrary());
}
#endif

TEST_F(AppTest, SaveAsksBeforeOverwritingALibraryChangedOnDisk) {
  Open();
  SetSongData(state.bank, 2, state.bank.slots[3].data, state.bank.slots[3].size);
  // Saved once: the file is as the bank knows it, so no question.
  ui.paths.push_back(libPath);
  SaveDll(state, ui);
  EXPECT_TRUE(ui.messages.empty());
  // Another program writes the library meanwhile.
  ByteBuffer theirs = ReadBytes(libPath);
  theirs[kInitDataOffset + 1] ^= 1;
  fs::remove(libPath);
  WriteBytes(libPath, theirs);
  SetSongData(state.bank, 5, state.bank.slots[6].data, state.bank.slots[6].size);
  const Message question = QuestionBox("File MIDIOUT.DLL was changed on disk after it was loaded. Save over it anyway?",
                                       Question::ChangedOnDisk, libPath);
  for (Answer answer : {Answer::No, Answer::Yes}) {
    ui.ClearLog();
    ui.paths.push_back(libPath);
    ui.answers.push_back(answer);
    SaveDll(state, ui);
    EXPECT_EQ(ui.messages, std::vector<Message>{question});
    EXPECT_EQ(ReadBytes(libPath), answer == Answer::Yes ? state.bank.image : theirs);
    EXPECT_EQ(HasUnsavedWork(state), answer == Answer::No);
  }
  // Saved over it: the file is the bank's again.
  ui.ClearLog();
  ui.paths.push_back(libPath);
  SaveDll(state, ui);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(AppTest, ASysExFileThatIsNoSysExIsInsertedOnlyOnYes) {
  Open();
  const ByteBuffer image = state.bank.image;
  const struct {
    ByteBuffer bytes;
    const char* reason;
  } cases[] = {
      {{'h', 'e', 'l', 'l', 'o'}, "byte 0 is 0x68, not the 0xF0 that starts a message"},
      {{0xF0, 0x43, 0x10}, "the message at byte 0 has no closing 0xF7"},
      {{0xF0, 0x43, 0xF7, 0xF0, 0x90, 0xF7}, "byte 4 is 0x90 inside the message at byte 3"},
      {{0xF0, 0xF7, 0}, "byte 2 is 0x00, not the 0xF0 that starts a message"},
  };
  for (const auto& c : cases) {
    WriteBytes(dir + "in.syx", c.bytes);
    const Message question = QuestionBox(
        std::string("File in.syx does not hold closed SysEx messages (") + c.reason + "). Insert it anyway?",
        Question::InvalidInput, dir + "in.syx");
    state.bank.image = image;
    for (Answer answer : {Answer::No, Answer::Yes}) {
      ui.ClearLog();
      ui.paths.push_back(dir + "in.syx");
      ui.answers.push_back(answer);
      InsertInitData(state, ui);
      EXPECT_EQ(ui.messages, std::vector<Message>{question});
      EXPECT_EQ(state.bank.image == image, answer == Answer::No) << c.reason;
      EXPECT_EQ(HasUnsavedWork(state), answer == Answer::Yes);
    }
  }
  // Closed messages and the empty block are taken without a question.
  for (const ByteBuffer& good : {ByteBuffer{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, ByteBuffer{0}, ByteBuffer{}}) {
    ui.ClearLog();
    WriteBytes(dir + "in.syx", good);
    ui.paths.push_back(dir + "in.syx");
    InsertInitData(state, ui);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.LastStatus(), "SysEx-Data replaced.");
  }
}

TEST_F(AppTest, AReplacedSysExBlockIsUnsavedWorkUntilSaved) {
  Open();
  WriteBytes(dir + "in.syx", {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7});
  ui.paths.push_back(dir + "in.syx");
  InsertInitData(state, ui);
  ASSERT_EQ(ui.LastStatus(), "SysEx-Data replaced.");
  EXPECT_FALSE(AnySongModified(state.bank));
  EXPECT_TRUE(HasUnsavedWork(state));
  ui.ClearLog();
  ui.answers.push_back(Answer::No);
  EXPECT_FALSE(ConfirmClose(state, ui));
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{"You made changes. Are you sure to quit?\r\nYou'll lose them all!"});
  // Undone, the block is the file's again; made again, it is unsaved work again.
  ASSERT_EQ(ui.edits.size(), 1u);
  UndoEdit(state.bank, ui.edits[0]);
  EXPECT_FALSE(HasUnsavedWork(state));
  RedoEdit(state.bank, ui.edits[0]);
  EXPECT_TRUE(HasUnsavedWork(state));
  ui.paths.push_back(dir + "saved.dll");
  SaveDll(state, ui);
  EXPECT_FALSE(HasUnsavedWork(state));
  ui.ClearLog();
  EXPECT_TRUE(ConfirmClose(state, ui));
  EXPECT_TRUE(ui.messages.empty());
  // After the save the old block is the change: undoing the edit is unsaved work.
  UndoEdit(state.bank, ui.edits[0]);
  EXPECT_TRUE(HasUnsavedWork(state));
}

TEST_F(AppTest, InputsPastTheirLimitAreRefusedBeforeTheyAreRead) {
  Open();
  // 22 bytes of SysEx, and a sparse BIN file of 2 GB: neither is read.
  WriteBytes(dir + "long.syx", ByteBuffer(22, 0xF0));
  { std::ofstream big(dir + "big.bin", std::ios::binary); }
  std::error_code ec;
  fs::resize_file(dir + "big.bin", std::uint64_t{1} << 31, ec);
  if (ec) GTEST_SKIP() << "no sparse 2 GB file here: " << ec.message();
  const std::vector<std::string> expected = {kInitDataTooLongText, "File big.bin is too large!",
                                             "File big.bin is too large!"};
  ui.paths = {dir + "long.syx", dir + "big.bin", dir + "big.bin"};
  state.selectedSong = 0;
  InsertInitData(state, ui);
  InsertSong(state, ui, SongFormat::Bin);
  PackFile(state, ui);
  EXPECT_EQ(ui.MessageTexts(), expected);
  EXPECT_FALSE(HasUnsavedWork(state));
#ifndef _WIN32
  // A stream without a size is read only as far as the limit.
  ui.ClearLog();
  ui.paths = {"/dev/zero"};
  InsertInitData(state, ui);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{kInitDataTooLongText});
#endif
}

// A disk on which memory runs out while the `failAt`th file is read.
class NoMemoryDisk : public Disk {
 public:
  explicit NoMemoryDisk(int failAt) : failAt_(failAt) {}
  bool ReadWholeFile(const std::string& path, ByteBuffer& out, FileError* error, std::uint64_t limit) override {
    if (++reads_ == failAt_) throw std::bad_alloc();
    return Disk::ReadWholeFile(path, out, error, limit);
  }

 private:
  int failAt_;
  int reads_ = 0;
};

TEST_F(AppTest, RunningOutOfMemoryEndsTheCommandWithTheBankAsBefore) {
  Open();
  const std::string songs = dir + "songs/";
  fs::create_directories(songs);
  ui.paths.push_back(songs + "ignored");
  DumpAllSongs(state, ui, SongFormat::Bin);
  SetSongData(state.bank, 111, state.bank.slots[110].data, state.bank.slots[110].size);
  const AppState before = state;
  // Replace all runs out of memory at song 5: songs 0 to 4 were replaced already.
  NoMemoryDisk disk(6);
  state.disk = &disk;
  ui.ClearLog();
  ui.paths.push_back(songs + SongFile(0, ".bin"));
  RunGuarded(state, ui, [&] { ReplaceAllSongs(state, ui, SongFormat::Bin); });
  state.disk = &RealDisk();
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back(), (Message{kOutOfMemoryText, Icon::Error, Buttons::Ok}));
  for (std::size_t i = 0; i < state.bank.slots.size(); ++i) {
    EXPECT_EQ(state.bank.slots[i].modified, before.bank.slots[i].modified) << i;
    EXPECT_EQ(state.bank.slots[i].data, before.bank.slots[i].data) << i;
  }
  EXPECT_EQ(state.bankInputs, before.bankInputs);
  // The next command runs as usual.
  ui.ClearLog();
  ui.paths.push_back(dir + "saved.dll");
  RunGuarded(state, ui, [&] { SaveDll(state, ui); });
  EXPECT_EQ(ui.LastStatus(), "DLL saved.");
}

}  // namespace
