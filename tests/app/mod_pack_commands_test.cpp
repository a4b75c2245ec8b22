// Export changes and Apply changes: a pack made from an edited library and applied
// to a copy of the original gives the edited songs; a pack made from other songs
// asks first; an altered, incomplete or linked pack is refused whole; the export
// never writes through a link planted in its folder.
#include <filesystem>

#include "app/mod_pack_commands.h"
#include "app_fixture.h"
#include "bank/init_data.h"
#include "modpack/mod_pack.h"

namespace {

namespace fs = std::filesystem;

// Adds a pack folder and the steps the tests share: Edit changes the open bank, Export writes the
// pack, Reopen returns to the original library, and Apply reads the pack back. Each step queues
// the chooser paths it uses up.
class ModPackCommands : public AppTest {
 protected:
  void SetUp() override {
    // The base set-up runs first because pack is built from the dir it provides.
    AppTest::SetUp();
    pack = dir + "pack/";
    fs::create_directories(pack);
  }
  // Edits the open bank: song 4 becomes song 9, song 70 song 11, a new SysEx block.
  void Edit() {
    // InsertSong works on the selected song and takes its file from the path queue, so each pass
    // sets both. Songs 9 and 11 are only read, which lets tests compare against them later.
    for (auto [id, from] : {std::pair{4, 9}, std::pair{70, 11}}) {
      const std::string bin = dir + "edit.bin";
      WriteBytes(bin, Unpacked(state.bank.slots[static_cast<std::size_t>(from)]));
      state.selectedSong = id;
      ui.paths.push_back(bin);
      InsertSong(state, ui, SongFormat::Bin);
    }
    WriteBytes(dir + "edit.syx", kSysEx);
    ui.paths.push_back(dir + "edit.syx");
    InsertInitData(state, ui);
    // Log and undo steps of the edits are dropped so that a test sees only what export or apply
    // adds.
    ui.ClearLog();
    ui.edits.clear();
  }
  void Export() {
    // The first path answers the question for the original library. The file at libPath still is
    // the original, because Edit changes the bank in memory only.
    ui.paths.push_back(libPath);
    // The folder chooser returns a file path, of which only the folder counts: no file called
    // "ignored" appears in the pack.
    ui.paths.push_back(pack + "ignored");
    ExportChanges(state, ui);
  }
  ApplyResult Apply() {
    ui.paths.push_back(pack + kManifestName);
    return ApplyChanges(state, ui);
  }
  // A fresh window state on the original library.
  void Reopen() {
    // Replacing both objects also discards queued paths and answers, so nothing left over from an
    // earlier step can answer a later question.
    state = AppState{};
    ui = ScriptedUi{};
    Open();
  }

  const ByteBuffer kSysEx{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  std::string pack;
};

TEST_F(ModPackCommands, ExportThenApplyGivesTheEditedSongs) {
  Open();
  Edit();
  // A copy, because Reopen replaces state and the edited songs are needed for the comparison after
  // Apply.
  const AppState edited = state;
  Export();
  const std::string s4 = PackSongFileName(4), s70 = PackSongFileName(70);
  EXPECT_EQ(ui.log, (Log{std::string("open: ") + kFilterOriginalLibrary,
                         std::string("save: ") + kFilterAll + "|1|Choose a folder for the mod pack ...|",
                         "status: Writing the mod pack ...", "status: Changes exported.",
                         "message: The mod pack holds 2 songs and the SysEx init-data.\r\n" + SongName(4, false) +
                             "\r\n" + SongName(70, false) +
                             "\r\n\r\nShare the whole folder; it holds nothing of the original library."}));
  EXPECT_EQ(ui.messages.back().icon, Icon::Information);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(pack)) names.push_back(entry.path().filename().string());
  // A directory iterator gives entries in no fixed order, so the names are sorted before being
  // compared. The exact list also proves that no unchanged song was exported.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{s4, s70, kPackInitDataName, kManifestName}));
  // Songs lie in the pack unpacked, so they are compared with the unpacked slot and not with its
  // stored data.
  EXPECT_EQ(ReadBytes(pack + s4), Unpacked(edited.bank.slots[4]));
  EXPECT_EQ(ReadBytes(pack + kPackInitDataName), kSysEx);

  Reopen();
  EXPECT_EQ(Apply(), ApplyResult::Applied);
  EXPECT_EQ(ui.log, (Log{std::string("open: ") + kFilterManifest, "status: Checking the mod pack ...",
                         "status: Changes applied.", "songlist",
                         "message: Applied 2 songs and the SysEx init-data from the mod pack.\r\n" +
                             SongName(4, false) + "\r\n" + SongName(70, false)}));
  for (int id = 0; id < kSongCount; ++id) {
    const auto i = static_cast<std::size_t>(id);
    // All songs are compared, not just the two edited ones, so a song written to the wrong slot is
    // found. Only 4 and 70 may carry the modified mark.
    EXPECT_EQ(Unpacked(state.bank.slots[i]), Unpacked(edited.bank.slots[i])) << id;
    EXPECT_EQ(state.bank.slots[i].modified, id == 4 || id == 70) << id;
  }
  EXPECT_EQ(DecodeInitDataBlock(state.bank.image), kSysEx);
  // Applied again: nothing left to do, which is no failure.
  ui.ClearLog();
  EXPECT_EQ(Apply(), ApplyResult::Unchanged);
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"The library holds every change of the mod pack already."}));
  // One step, which takes the whole pack back.
  ASSERT_EQ(ui.edits.size(), 1u);
  EXPECT_EQ(ui.edits[0].name, "Apply Changes");
  // Undoing the single step has to restore both songs and the SysEx block, otherwise unsaved work
  // would remain.
  UndoEdit(state.bank, ui.edits[0]);
  EXPECT_FALSE(HasUnsavedWork(state));
  EXPECT_NE(DecodeInitDataBlock(state.bank.image), kSysEx);
}

TEST_F(ModPackCommands, PackMadeFromOtherSongsAsksAndNoAppliesNothing) {
  Open();
  Edit();
  Export();
  Reopen();
  // This library's song 70 and SysEx block are not the ones the pack was made from.
  WriteBytes(dir + "other.bin", Unpacked(state.bank.slots[12]));
  // Song 70 becomes song 12, which is neither the original the pack expects nor the song 11 it
  // brings. Song 4 stays original and therefore must not be listed in the question.
  state.selectedSong = 70;
  ui.paths.push_back(dir + "other.bin");
  InsertSong(state, ui, SongFormat::Bin);
  WriteBytes(dir + "other.syx", ByteBuffer{0xF0, 0x01, 0xF7});
  ui.paths.push_back(dir + "other.syx");
  InsertInitData(state, ui);
  const AppState before = state;
  ui.ClearLog();
  ui.edits.clear();

  const std::string question = "The mod pack was made from other songs than this library holds:\r\n" +
                               SongName(70, false) + "\r\nthe SysEx init-data\r\n\r\nApply the pack anyway?";
  ui.answers.push_back(Answer::No);
  // Declined is kept apart from NotApplied, which the tests expect for refused packs and cancelled
  // choosers.
  EXPECT_EQ(Apply(), ApplyResult::Declined);
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{question}));
  EXPECT_EQ(ui.messages[0].buttons, Buttons::YesNo);
  EXPECT_TRUE(ui.edits.empty());
  for (std::size_t i = 0; i < state.bank.slots.size(); ++i)
    EXPECT_EQ(state.bank.slots[i].data, before.bank.slots[i].data);
  EXPECT_EQ(state.bank.image, before.bank.image);

  ui.ClearLog();
  ui.answers.push_back(Answer::Yes);
  EXPECT_EQ(Apply(), ApplyResult::Applied);
  // Slot 11 was not edited in this library, so it still holds the song that the pack puts into
  // slot 70.
  EXPECT_EQ(Unpacked(state.bank.slots[70]), Unpacked(state.bank.slots[11]));
  EXPECT_EQ(DecodeInitDataBlock(state.bank.image), kSysEx);
}

TEST_F(ModPackCommands, AlteredOrIncompletePacksAreRefusedWhole) {
  Open();
  Edit();
  Export();
  const std::string s70 = PackSongFileName(70);
  const ByteBuffer good70 = ReadBytes(pack + s70);
  // Each case spoils a good pack in one way and names the one message expected for it. The
  // closures capture locals by reference and run only in the loop below.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a song file altered",
       [&] {
         ByteBuffer b = good70;
         // Flipping one bit keeps the file size, so only a check of the contents can notice the
         // change.
         b.back() ^= 1;
         WriteBytes(pack + s70, b);
       },
       "File " + s70 + " of the mod pack is not the one its manifest names: the pack was altered!"},
      {"a song file missing", [&] { fs::remove(pack + s70); }, "File " + s70 + " of the mod pack is missing!"},
#ifndef _WIN32
      {"a song file that is a link out of the pack",
       [&] {
         // The link's target holds the correct bytes, so a check of the contents alone would pass.
         // The refusal must rest on the file being a link.
         WriteBytes(dir + "elsewhere.bin", good70);
         fs::remove(pack + s70);
         fs::create_symlink(dir + "elsewhere.bin", pack + s70);
       },
       "File " + s70 + " of the mod pack is not a plain file!"},
#endif
      {"a folder in a song file's place",
       [&] {
         fs::remove(pack + s70);
         fs::create_directory(pack + s70);
       },
       "File " + s70 + " of the mod pack is not a plain file!"},
      {"the SysEx file altered",
       [&] {
         WriteBytes(pack + kPackInitDataName, ByteBuffer{0xF0, 0xF7});
       },
       std::string(kPackInitDataName) + " of the mod pack is not the one its manifest names: the pack was altered!"},
      {"the manifest missing", [&] { fs::remove(pack + kManifestName); },
       std::string("File ") + kManifestName + " of the mod pack is missing!"},
      {"the manifest too large", [&] { WriteBytes(pack + kManifestName, ByteBuffer(kMaxManifestSize + 1, ' ')); },
       std::string("File ") + kManifestName + " of the mod pack is too large!"},
      {"the manifest not JSON", [&] { WriteBytes(pack + kManifestName, ByteBuffer{'{'}); },
       "The mod pack's manifest is damaged: it is not JSON."},
  };
  // Good copies are taken before the first spoil runs, so every round can restore the pack from
  // them.
  const ByteBuffer manifest = ReadBytes(pack + kManifestName);
  const ByteBuffer syx = ReadBytes(pack + kPackInitDataName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case may have left a link or a folder under this name. remove_all clears either
    // one and accepts a missing path; without it the write below could follow the link or fail on
    // the folder.
    fs::remove_all(pack + s70);
    WriteBytes(pack + s70, good70);
    WriteBytes(pack + kManifestName, manifest);
    WriteBytes(pack + kPackInitDataName, syx);
    c.spoil();
    Reopen();
    const SongBank before = state.bank;
    // Song 4 is intact in every case, so an unchanged bank shows that the pack is checked
    // completely before any part of it is applied.
    EXPECT_EQ(Apply(), ApplyResult::NotApplied);
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{c.message}));
    EXPECT_TRUE(ui.edits.empty());
    EXPECT_EQ(state.bank.image, before.image);
    for (std::size_t i = 0; i < state.bank.slots.size(); ++i)
      EXPECT_EQ(state.bank.slots[i].data, before.slots[i].data) << i;
  }
}

// A pack whose files match their manifest may still hold what the game cannot play
// (a manifest written by hand): such a song or SysEx file is refused like any batch
// input, and nothing of the pack is applied.
TEST_F(ModPackCommands, PackFilesThatFailTheirCheckAreRefused) {
  // The first case starts like a WAV file: the 0x24 at byte 4 is read as the count of 36 records
  // in the message. The second starts with 'h', which is the 0x68 reported there.
  const struct {
    const char* what;
    bool song;
    ByteBuffer bytes;
    std::string message;
  } cases[] = {
      {"a song that is no BIN sequence",
       true,
       {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '},
       "File " + PackSongFileName(70) +
           " is not a valid BIN sequence (the header counts 36 records, the file holds 0)!\r\nSong ID: 70"},
      {"a SysEx file that is no closed messages",
       false,
       {'h', 'e', 'l', 'l', 'o'},
       std::string("File ") + kPackInitDataName +
           " of the mod pack does not hold closed SysEx messages (byte 0 is 0x68, not the 0xF0 that starts a "
           "message)!"},
  };
  Open();
  Edit();
  Export();
  // Read once, so each pass starts from the good manifest and not from one whose hash an earlier
  // pass rewrote.
  const ByteBuffer manifestText = ReadBytes(pack + kManifestName);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The manifest gets the hash of the bad bytes, so the pack no longer counts as altered and the
    // check of the contents themselves is reached.
    ManifestResult read = ParseManifest(manifestText);
    ASSERT_TRUE(read.ok()) << read.error;
    if (c.song) {
      // The hash is written to the last song entry, which must be song 70, the file that is
      // replaced.
      ASSERT_EQ(read.manifest.songs.back().id, 70);
      read.manifest.songs.back().hash = Sha256Of(c.bytes);
      WriteBytes(pack + PackSongFileName(70), c.bytes);
    } else {
      read.manifest.initData->hash = Sha256Of(c.bytes);
      WriteBytes(pack + kPackInitDataName, c.bytes);
    }
    const std::string json = ManifestToJson(read.manifest);
    WriteBytes(pack + kManifestName, ByteBuffer(json.begin(), json.end()));
    Reopen();
    const SongBank before = state.bank;
    EXPECT_EQ(Apply(), ApplyResult::NotApplied);
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{c.message}));
    EXPECT_TRUE(ui.edits.empty());
    EXPECT_EQ(state.bank.image, before.image);
    EXPECT_FALSE(HasUnsavedWork(state));
    // The planted file looks like audio: the export would refuse to replace it.
    if (c.song) fs::remove(pack + PackSongFileName(70));
    // Builds a good pack again from the original library, so the next case has one bad file only.
    Reopen();
    Edit();
    Export();
  }
}

// After a pack is applied, the library is never saved over one of the pack's files.
TEST_F(ModPackCommands, TheLibraryIsNeverSavedOverAFileOfThePack) {
  Open();
  Edit();
  Export();
  Reopen();
  ASSERT_EQ(Apply(), ApplyResult::Applied);
  // One file of each kind in the pack: manifest, song and SysEx data.
  for (const std::string& name : {std::string(kManifestName), PackSongFileName(70), std::string(kPackInitDataName)}) {
    SCOPED_TRACE(name);
    const ByteBuffer kept = ReadBytes(pack + name);
    ui.ClearLog();
    // The "./" makes the path differ as text from the one the pack was read by, so a plain string
    // comparison would miss that both name the same file.
    ui.paths.push_back(pack + "./" + name);
    SaveDll(state, ui);
    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{"File " + name + " is an input and cannot be overwritten by this output!"}));
    EXPECT_EQ(ReadBytes(pack + name), kept);
  }
  ui.ClearLog();
  // A target outside the pack still saves, so the refusal is tied to the pack's files and does not
  // block saving altogether.
  ui.paths.push_back(dir + "modded.dll");
  SaveDll(state, ui);
  EXPECT_EQ(ui.LastStatus(), "DLL saved.");
}

#ifndef _WIN32
TEST_F(ModPackCommands, ExportNeverWritesThroughALinkInItsFolder) {
  Open();
  Edit();
  const std::string victim = dir + "victim.txt";
  WriteBytes(victim, ByteBuffer{'k', 'e', 'e', 'p'});
  // The link sits where the manifest would go. Writing through it would overwrite victim.txt,
  // which lies outside the pack folder.
  fs::create_symlink(victim, pack + kManifestName);
  Export();
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{std::string("File ") + kManifestName +
                                      " in the folder is not a plain file: the mod pack is not written!"}));
  EXPECT_EQ(ReadBytes(victim), (ByteBuffer{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::exists(pack + PackSongFileName(4)));  // nothing written before the check
}
#endif

TEST_F(ModPackCommands, ExportNeverWritesOverALibrary) {
  Open();
  Edit();
  // The original library under the name the pack gives its manifest, in the pack folder.
  const std::string original = pack + kManifestName;
  fs::copy_file(libPath, original);
  // The paths are queued by hand because Export always names libPath as the original, while here
  // the original is the copy inside the pack folder.
  ui.paths.push_back(original);
  ui.paths.push_back(pack + "ignored");
  ExportChanges(state, ui);
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{std::string("File ") + kManifestName +
                                                         " in the folder is a library the mod pack is made from: "
                                                         "the mod pack is not written!"}));
  EXPECT_EQ(ReadBytes(original), DemoLibrary());
}

TEST_F(ModPackCommands, NothingToExportAndCancelledChoosers) {
  Open();
  // Only the original is queued: the comparison finds no difference, so the command ends before
  // the folder chooser.
  ui.paths.push_back(libPath);
  ExportChanges(state, ui);  // no folder is asked for
  EXPECT_EQ(
      ui.MessageTexts(),
      (std::vector<std::string>{"The library does not differ from the original: there are no changes to export."}));
  ui.ClearLog();
  ui.paths.push_back("");
  ExportChanges(state, ui);
  ui.paths.push_back("");
  // A cancelled chooser gives the same result as a refused pack; the difference is that no message
  // is shown.
  EXPECT_EQ(ApplyChanges(state, ui), ApplyResult::NotApplied);
  EXPECT_TRUE(ui.messages.empty());
  // A library that is not one.
  WriteBytes(dir + "not.dll", ByteBuffer(10, 'x'));
  // The chosen original is refused as soon as it is read, so no second path is needed for a
  // folder.
  ui.paths.push_back(dir + "not.dll");
  ExportChanges(state, ui);
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Not a Win32 DLL!"}));
}

}  // namespace
