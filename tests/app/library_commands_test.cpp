// Open DLL, Save DLL, the discard question, PrepareOutputFile and the SysEx commands.
#include <filesystem>

#include "app_fixture.h"
#include "bank/init_data.h"
#include "support/full_disk.h"

namespace {

// Expected log entry for the library chooser. The tests compare it inside whole logs, so its
// position also proves whether the discard question came before or after the chooser.
const std::string kOpenLog = std::string("open: ") + kFilterLibraryOpen;
const std::string kDiscardText = "You made changes. \r\nDo you really want to lose all work you've done?";

TEST_F(AppTest, OpenWithoutModifiedSongsAsksNothing) {
  for (int round = 0; round < 2; ++round) {  // no library yet, then one without changes
    // Clearing per round lets both rounds be compared with the same complete log, in which a
    // discard question would show up as an extra "message:" entry.
    ui.ClearLog();
    ui.paths.push_back(libPath);
    OpenDll(state, ui);
    EXPECT_EQ(ui.log, (Log{kOpenLog, "status: Loading ...", "status: DLL loaded.", "loaded", "songlist"}));
  }
  EXPECT_EQ(state.bank.path, libPath);
  for (const SongSlot& slot : state.bank.slots) {
    EXPECT_FALSE(slot.modified);
    // ASSERT rather than EXPECT: the comparison below reads size bytes from fileOffset, so a slot
    // reaching past the image must end the test before that read.
    ASSERT_TRUE(InBounds(state.bank.image.size(), slot.fileOffset, slot.size));
    EXPECT_TRUE(
        std::equal(slot.data.begin(), slot.data.begin() + slot.size, state.bank.image.begin() + slot.fileOffset));
  }
}

struct DiscardCase {
  const char* name;
  std::vector<Answer> answers;
  std::vector<std::string> paths;  // chooser answers after the question
};

// Covers the two ways a question can end without a load: the user answers No, or answers Yes and
// then leaves the chooser with an empty path.
class OpenWithChanges : public AppTest, public ::testing::WithParamInterface<DiscardCase> {};

TEST_P(OpenWithChanges, AsksAndKeepsTheBankUnlessALoadFollows) {
  const DiscardCase& c = GetParam();
  Open();
  // Three arbitrary bytes are enough here, as the test needs only a modified slot whose contents
  // can be recognised afterwards and never unpacks them.
  SetSongData(state.bank, 3, ByteBuffer{1, 2, 3}, 3);
  const SongBank before = state.bank;
  ui.answers.assign(c.answers.begin(), c.answers.end());
  ui.paths.assign(c.paths.begin(), c.paths.end());
  OpenDll(state, ui);
  // Stops the test when no question was asked, since messages[0] is read next.
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages[0], QuestionBox(kDiscardText, Question::DiscardChanges));
  EXPECT_EQ(ui.messages.size(), 1u);
  EXPECT_TRUE(state.bank.slots[3].modified);
  EXPECT_EQ(state.bank.slots[3].data, before.slots[3].data);
  EXPECT_EQ(state.bank.image, before.image);
  // An empty status list shows that the command ended before "Loading ..." and so never began to
  // replace the bank.
  EXPECT_TRUE(ui.statuses.empty());
}

// The lambda takes the test suffix from the case name. GoogleTest requires such names to be unique
// and free of blanks, hence "YesThenCancel". The empty string in that case is a chooser left
// without a file.
INSTANTIATE_TEST_SUITE_P(Answers, OpenWithChanges,
                         ::testing::Values(DiscardCase{"No", {Answer::No}, {}},
                                           DiscardCase{"YesThenCancel", {Answer::Yes}, {""}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AppTest, OpenWithChangesLoadsAfterYes) {
  Open();
  SetSongData(state.bank, 0, ByteBuffer{9}, 1);
  ui.answers.push_back(Answer::Yes);
  ui.paths.push_back(libPath);
  OpenDll(state, ui);
  // The order matters: the question comes first, the chooser only after Yes, and the status lines
  // only once a file was picked.
  EXPECT_EQ(ui.log, (Log{"message: " + kDiscardText, kOpenLog, "status: Loading ...", "status: DLL loaded.", "loaded",
                         "songlist"}));
  EXPECT_FALSE(AnySongModified(state.bank));
}

TEST_F(AppTest, CloseCheckAsksOnlyWithChanges) {
  // A state that never opened a library counts as unchanged, so closing is allowed without a
  // question.
  EXPECT_TRUE(ConfirmClose(state, ui));
  EXPECT_TRUE(ui.log.empty());
  Open();
  SetSongData(state.bank, 111, ByteBuffer{9}, 1);
  // No comes first. The second round depends on the change still being marked after it, otherwise
  // ConfirmClose would return true without asking and the message check would fail.
  for (Answer answer : {Answer::No, Answer::Yes}) {
    ui.ClearLog();
    ui.answers.push_back(answer);
    EXPECT_EQ(ConfirmClose(state, ui), answer == Answer::Yes);
    EXPECT_EQ(ui.messages,
              (std::vector<Message>{QuestionBox("You made changes. Are you sure to quit?\r\nYou'll lose them all!",
                                                Question::DiscardChanges)}));
  }
}

TEST_F(AppTest, LoadErrorsLeaveTheBankAsItWas) {
  Open();
  SetSongData(state.bank, 7, ByteBuffer{4, 5}, 2);
  const SongBank before = state.bank;
  ByteBuffer notMz(100000, 0);
  // With 'M' and 'Z' in bytes 0 and 1 the buffer gets past the "Not a Win32 DLL!" check, so the
  // refusal has to come from the next one.
  ByteBuffer mzWithoutCmp(100000, 0);
  mzWithoutCmp[0] = 'M';
  mzWithoutCmp[1] = 'Z';
  // A library cut short passes both checks but is refused before "Loading ..."
  // is shown, so the status line keeps its text.
  ByteBuffer cutShort(DemoLibrary().begin(), DemoLibrary().begin() + 80000);
  // The cases follow the order of the checks. The one-byte file holding only 'M' covers a file too
  // short for the two-byte signature, which gets the same error as one with wrong bytes.
  const struct {
    ByteBuffer bytes;
    const char* error;
  } cases[] = {{notMz, "Not a Win32 DLL!"},
               {mzWithoutCmp, "Wrong DLL!"},
               {ByteBuffer{'M'}, "Not a Win32 DLL!"},
               {cutShort, "The DLL is too short to hold the song table!"}};
  for (const auto& c : cases) {
    ui.ClearLog();
    WriteBytes(dir + "bad.dll", c.bytes);
    // Every round needs its own Yes: a failed load leaves song 7 modified, so the question is
    // asked again for the next file.
    ui.answers.push_back(Answer::Yes);
    ui.paths.push_back(dir + "bad.dll");
    OpenDll(state, ui);
    // The log has to end with the error message. A "status:" or "loaded" entry would mean that
    // loading had started before the file was refused.
    EXPECT_EQ(ui.log, (Log{"message: " + kDiscardText, kOpenLog, std::string("message: ") + c.error}));
    EXPECT_EQ(ui.messages.back(), (Message{c.error, Icon::Error, Buttons::Ok, dir + "bad.dll"}));
    EXPECT_EQ(state.bank.path, before.path);
    EXPECT_EQ(state.bank.image, before.image);
    EXPECT_TRUE(state.bank.slots[7].modified);
    EXPECT_EQ(state.bank.slots[7].data, before.slots[7].data);
  }
}

TEST_F(AppTest, SaveClearsTheMarksAndReopenGivesTheSavedBytes) {
  Open();
  // The song is lengthened in its unpacked form and compressed again, so the slot receives valid
  // packed data that can still be unpacked after reopening.
  ByteBuffer bin = Unpacked(state.bank.slots[0]);
  bin.insert(bin.end(), 800, 0);  // a longer song moves every later one
  ByteBuffer packed;
  std::int32_t length = CompressSong(static_cast<std::int32_t>(bin.size()), bin, packed);
  SetSongData(state.bank, 0, packed, length);
  const std::string target = dir + "saved.dll";
  ui.paths.push_back(target);
  SaveDll(state, ui);
  EXPECT_EQ(ui.log,
            (Log{std::string("save: ") + kFilterLibrarySave + "|0||" + libPath, "status: DLL saved.", "songlist"}));
  EXPECT_FALSE(AnySongModified(state.bank));
  EXPECT_EQ(state.bank.path, target);
  // After a save the image in memory must be the bytes on disk, because slot offsets refer to that
  // image and the next save starts from it.
  EXPECT_EQ(ReadBytes(target), state.bank.image);

  // A separate state and UI make sure that the song is read back from the file and not from
  // anything kept in memory.
  AppState reopened;
  ScriptedUi ui2;
  ui2.paths.push_back(target);
  OpenDll(reopened, ui2);
  EXPECT_EQ(reopened.bank.image, state.bank.image);
  EXPECT_EQ(Unpacked(reopened.bank.slots[0]), bin);
  // The next save offers the saved file.
  ui.ClearLog();
  // An empty path cancels the chooser silently, so the log ends with the chooser entry. This
  // differs from Cancel at the retry question, which sets "Save cancelled.".
  ui.paths.push_back("");
  SaveDll(state, ui);
  EXPECT_EQ(ui.log, (Log{std::string("save: ") + kFilterLibrarySave + "|0||" + target}));
}

TEST_F(AppTest, SaveOverTheLibraryItself) {
  Open();
  SetSongData(state.bank, 5, state.bank.slots[6].data, state.bank.slots[6].size);
  // The target is the very file the bank was loaded from, so the save has to replace its own
  // source.
  ui.paths.push_back(libPath);
  SaveDll(state, ui);
  EXPECT_EQ(ui.LastStatus(), "DLL saved.");
  EXPECT_EQ(ReadBytes(libPath), state.bank.image);
}

TEST_F(AppTest, FailedWriteKeepsTheOldFileAndTheBank) {
  Open();
  SetSongData(state.bank, 2, ByteBuffer{1, 2, 3, 4}, 4);
  const SongBank before = state.bank;
  const ByteBuffer onDisk = ReadBytes(libPath);
  // The write fails with ENOSPC on this disk, while reading the library for comparison still uses
  // the real file.
  FullDisk full(50000);
  state.disk = &full;
  ui.paths.push_back(libPath);
  SaveDll(state, ui);
  // The state holds only a pointer to full, a local of this test, so the real disk is put back
  // before full goes out of scope.
  state.disk = &RealDisk();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0],
            (Message{"Error saving file!\r\n" + SystemError(ENOSPC), Icon::Error, Buttons::Ok, libPath}));
  EXPECT_TRUE(ui.statuses.empty());
  EXPECT_EQ(ReadBytes(libPath), onDisk);
  EXPECT_EQ(state.bank.path, before.path);
  EXPECT_EQ(state.bank.image, before.image);
  EXPECT_TRUE(state.bank.slots[2].modified);
  // The offset is compared as well as the data: a failed save must not leave slots pointing into a
  // layout that never reached the disk.
  EXPECT_EQ(state.bank.slots[2].fileOffset, before.slots[2].fileOffset);
  // No stray temporary file is left beside the library.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST_F(AppTest, PrepareOutputFileRetriesUntilTheCauseIsGone) {
  const std::string folder = dir + "later/";
  const std::string path = folder + "out.bin";
  const Message box{"Error saving file!\r\n" + SystemError(ENOENT), Icon::Warning, Buttons::RetryCancel, path};
  ui.answers = {Answer::Retry, Answer::Retry};
  int shown = 0;
  // The first box leaves the folder missing, so the first Retry fails again. The second box
  // creates it, so the second Retry succeeds: two identical messages, then 0.
  ui.onMessage = [&](const Message&) {
    if (++shown == 2) std::filesystem::create_directories(folder);
  };
  EXPECT_EQ(PrepareOutputFile(ui, path, OutputKind::Bin), 0);
  EXPECT_EQ(ui.messages, (std::vector<Message>{box, box}));
  EXPECT_TRUE(ui.statuses.empty());
  // Nothing is made before the write itself: a command that stops here leaves no file.
  EXPECT_FALSE(std::filesystem::exists(path));

  ui.ClearLog();
  ui.onMessage = nullptr;
  ui.answers = {Answer::Cancel};
  // The folder stays missing and the single answer is Cancel, which gives -1 and a status line.
  // The error text equals that of box, only the file differs.
  EXPECT_EQ(PrepareOutputFile(ui, dir + "missing/out.bin", OutputKind::Bin), -1);
  EXPECT_EQ(ui.log, (Log{"message: " + box.text, "status: Save cancelled."}));
  EXPECT_EQ(ui.messages.back().file, dir + "missing/out.bin");
}

TEST_F(AppTest, CancelledSaveKeepsTheBank) {
  Open();
  SetSongData(state.bank, 1, ByteBuffer{1}, 1);
  // The missing folder brings up the retry question, which the queued Cancel then answers.
  ui.paths.push_back(dir + "missing/x.dll");
  ui.answers.push_back(Answer::Cancel);
  SaveDll(state, ui);
  EXPECT_EQ(ui.LastStatus(), "Save cancelled.");
  EXPECT_EQ(state.bank.path, libPath);
  EXPECT_TRUE(state.bank.slots[1].modified);
}

TEST_F(AppTest, SysExOutAndIn) {
  Open();
  const std::string syx = dir + "in.syx";
  const ByteBuffer message{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  WriteBytes(syx, message);
  ui.paths.push_back(syx);
  InsertInitData(state, ui);
  EXPECT_EQ(ui.log, (Log{std::string("open: ") + kFilterSysEx, "status: SysEx-Data replaced."}));
  EXPECT_EQ(state.bank.image[kInitDataOffset], 0xF0);
  // The block stores a length after the 0xF0: the message has 11 bytes, so 10 follow the 0xF0,
  // which is 0x0A. The dump below must leave this byte out again to match the input.
  EXPECT_EQ(state.bank.image[kInitDataOffset + 1], 0x0A);
  EXPECT_FALSE(AnySongModified(state.bank));

  ui.ClearLog();
  ui.paths.push_back(dir + "out.syx");
  DumpInitData(state, ui);
  EXPECT_EQ(ui.log, (Log{std::string("save: ") + kFilterSysEx + "|0||Init.syx", "status: SysEx-Data dumped."}));
  EXPECT_EQ(ReadBytes(dir + "out.syx"), message);

  // An empty file empties the block, which dumps as one byte 0.
  WriteBytes(syx, {});
  // Paths are used up in order: the insert reads the first, the dump writes the second.
  ui.paths = {syx, dir + "empty.syx"};
  InsertInitData(state, ui);
  DumpInitData(state, ui);
  EXPECT_EQ(ReadBytes(dir + "empty.syx"), ByteBuffer{0});
}

TEST_F(AppTest, SysExRefusedInputLeavesTheBlock) {
  Open();
  const ByteBuffer image = state.bank.image;
  // 22 bytes, one more than the limit named in the expected text.
  ByteBuffer tooLong(22, 0x11);
  tooLong[0] = 0xF0;
  // Three messages of 7 bytes make exactly 21, so the length rule lets them through and the
  // refusal must come from another check.
  ByteBuffer threeMessages{0xF0, 1, 2, 3, 4, 5, 0xF7, 0xF0, 1, 2, 3, 4, 5, 0xF7, 0xF0, 1, 2, 3, 4, 5, 0xF7};
  const struct {
    ByteBuffer bytes;
    bool ownText;  // a text of this program's bank rather than the 21-byte rule
  } cases[] = {{tooLong, false}, {threeMessages, true}};
  for (const auto& c : cases) {
    ui.ClearLog();
    WriteBytes(dir + "in.syx", c.bytes);
    ui.paths.push_back(dir + "in.syx");
    InsertInitData(state, ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].icon, Icon::Error);
    EXPECT_EQ(ui.messages[0].file, dir + "in.syx");
    if (!c.ownText) {
      EXPECT_EQ(ui.messages[0].text, "You can't insert more than 21 bytes!");
    }
    EXPECT_TRUE(ui.statuses.empty());
    EXPECT_EQ(state.bank.image, image);
  }
}

TEST_F(AppTest, ReadErrorEndsTheCommand) {
  Open();
  const SongSlot before = state.bank.slots[0];
  state.selectedSong = 0;
  ui.paths.push_back(dir + "no-such-file.bin");
  InsertSong(state, ui, SongFormat::Bin);
  EXPECT_EQ(ui.messages, (std::vector<Message>{{"Error reading file!\r\n" + SystemError(ENOENT), Icon::Error,
                                                Buttons::Ok, dir + "no-such-file.bin"}}));
  EXPECT_EQ(state.bank.slots[0].data, before.data);
  EXPECT_FALSE(state.bank.slots[0].modified);
}

}  // namespace

namespace {

#ifndef _WIN32
TEST_F(AppTest, SaveKeepsAccessRightsAndLinks) {
  namespace fs = std::filesystem;
  Open();
  // Owner-only rights are stricter than the usual default for new files, so a save that replaced
  // the file without carrying its rights over would be noticed.
  fs::permissions(libPath, fs::perms::owner_read | fs::perms::owner_write);
  const std::string link = dir + "link.dll";
  fs::create_symlink(libPath, link);
  SetSongData(state.bank, 4, state.bank.slots[5].data, state.bank.slots[5].size);
  ui.paths.push_back(link);
  SaveDll(state, ui);
  EXPECT_EQ(ui.LastStatus(), "DLL saved.");
  // The link must survive and the library behind it must receive the bytes. Replacing the link
  // itself with a regular file would fail both checks.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(libPath), state.bank.image);
  EXPECT_EQ(fs::status(libPath).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}
#endif

}  // namespace
