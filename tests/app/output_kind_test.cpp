// An output never silently replaces a file of another kind: a single output asks
// first (No keeps the file as it was), a batch refuses the name; a file of the
// same kind, of no known kind, or empty is replaced as always.
#include <filesystem>
#include <functional>

#include "app/mod_pack_commands.h"
#include "app_fixture.h"
#include "bank/init_data.h"
#include "modpack/mod_pack.h"
#include "support/records.h"

namespace fs = std::filesystem;

namespace {

// A file already lying where the output goes.
struct Existing {
  // Goes into the trace line, so a failed check tells which old content was in the way.
  const char* what;
  ByteBuffer bytes;
  const char* kind;  // as the question names it; nullptr when it has no kind to tell
};

// Takes the head by value and fills the rest with zeros: four bytes padded to 400 gain 396 zero
// bytes. The size has to be at least that of the head, since resize would otherwise cut it.
ByteBuffer Padded(ByteBuffer head, std::size_t size) {
  head.resize(size, 0);
  return head;
}

// Pairs each content with the kind the question should name. Eight rows have a kind; the last five
// have none and so have to be replaced without a question.
std::vector<Existing> ExistingFiles() {
  // The division is the first field of the header, low byte first, so 240 puts 0xF0 at byte 0.
  ByteBuffer bin240 = bin::MakeSequence(240, {rec::On(0, 60), rec::Off(96, 60)});
  return {
      {"music library", DemoLibrary(), "a music library"},
      {"program file", Padded({'M', 'Z', 0x90, 0}, 400), "a program file"},
      {"MIDI file", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60}, "a MIDI file"},
      {"SysEx file", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, "a SysEx file"},
      {"long SysEx message", Padded({0xF0, 0x43, 0x10}, 100), "a SysEx file"},
      {"WAVE file", {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}, "an audio file"},
      {"FLAC file", {'f', 'L', 'a', 'C', 0, 0, 0, 0x22}, "an audio file"},
      {"Ogg file", {'O', 'g', 'g', 'S', 0, 2}, "an audio file"},
      {"RIFF that is no WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, nullptr},
      {"BIN sequence", bin::MakeSequence(96, {rec::On(0, 60), rec::Off(96, 60)}), nullptr},
      // Begins with 0xF0 as a SysEx file does, but a status byte follows.
      {"BIN sequence of division 240", bin240, nullptr},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, nullptr},
      {"empty file", {}, nullptr},
  };
}

// A command that writes one file, to the path its save chooser answers.
struct Writer {
  const char* name;
  const char* kind;  // as the question names it
  // Fills the scripted choosers and calls the command. dir is the folder where the test has put
  // song.bin, the input of the commands that read a file; output is the path to be written.
  std::function<void(AppState&, ScriptedUi&, const std::string& dir, const std::string& output)> run;
};

// Each entry assigns ui.paths as a whole, so no path left from an earlier run can answer a
// chooser.
std::vector<Writer> Writers() {
  return {
      {"Save DLL", "a music library",
       [](AppState& state, ScriptedUi& ui, const std::string&, const std::string& output) {
         ui.paths = {output};
         SaveDll(state, ui);
       }},
      {"Dump File as MID", "a MIDI file",
       [](AppState& state, ScriptedUi& ui, const std::string&, const std::string& output) {
         // DumpSong works on the selected song and does nothing while the selection is -1, so a
         // slot has to be chosen before the call.
         state.selectedSong = 3;
         ui.paths = {output};
         DumpSong(state, ui, SongFormat::Midi);
       }},
      {"Dump File as BIN", "a BIN file",
       [](AppState& state, ScriptedUi& ui, const std::string&, const std::string& output) {
         state.selectedSong = 3;
         ui.paths = {output};
         DumpSong(state, ui, SongFormat::Bin);
       }},
      {"Dump SysEx", "a SysEx file",
       [](AppState& state, ScriptedUi& ui, const std::string&, const std::string& output) {
         ui.paths = {output};
         DumpInitData(state, ui);
       }},
      {"Compress", "a packed song file",
       [](AppState& state, ScriptedUi& ui, const std::string& dir, const std::string& output) {
         // The choosers are answered in order: the first path is the input to read, the second the
         // output to write.
         ui.paths = {dir + "song.bin", output};
         PackFile(state, ui);
       }},
      {"Convert BIN -> MID", "a MIDI file",
       [](AppState& state, ScriptedUi& ui, const std::string& dir, const std::string& output) {
         ui.paths = {dir + "song.bin", output};
         ConvertBinFile(state, ui);
       }},
  };
}

class OutputKinds : public AppTest {
 protected:
  // A fresh window state on the demo library, as after Open DLL.
  void Reopen() {
    // Both objects are replaced before Open, so neither the songs changed by an earlier run nor
    // its messages and queued answers reach the next one. Open has to come last, because it fills
    // the fresh state.
    state = AppState{};
    ui = ScriptedUi{};
    Open();
  }
};

// Runs each writer once to a free name to learn its output, then over each kind of existing file.
// The output must come out byte for byte the same whether or not something lay there before.
TEST_F(OutputKinds, ASingleOutputAsksBeforeReplacingAFileOfAnotherKind) {
  // The input of Compress and Convert. It has to be a valid sequence, as PackFile asks a question
  // of its own about an invalid one and the messages would no longer match.
  WriteBytes(dir + "song.bin", bin::MakeSequence(96, {rec::On(0, 60), rec::Off(96, 60), rec::On(0, 64)}));
  const std::string target = dir + "target.file";
  for (const Writer& w : Writers()) {
    // What the command writes where nothing was.
    Reopen();
    // The writer before this one left its output under the same name. Without the removal, the
    // library from Save DLL would still lie there when the MIDI dump runs, and that dump would
    // ask.
    fs::remove(dir + "fresh.file");
    w.run(state, ui, dir, dir + "fresh.file");
    // A message here would mean that the reference output is not the plain result, so the test
    // stops before comparing anything with it.
    ASSERT_TRUE(ui.messages.empty()) << w.name << ": " << ::testing::PrintToString(ui.MessageTexts());
    const ByteBuffer written = ReadBytes(dir + "fresh.file");
    for (const Existing& e : ExistingFiles()) {
      SCOPED_TRACE(std::string(w.name) + " over a " + e.what);
      // The null check comes first because a std::string can't be built from a null pointer. The
      // strings are compared by content: Save DLL over the library isn't asked about, while
      // Compress, whose kind is in no row, is asked about for all eight known kinds.
      const bool asked = e.kind != nullptr && std::string(e.kind) != w.kind;
      // Written anew for each row, since the row before ended with the target replaced by the
      // command's output.
      WriteBytes(target, e.bytes);
      Reopen();
      if (asked) {
        const Message question =
            QuestionBox("File target.file is " + std::string(e.kind) + ", not " + w.kind + ". Replace it anyway?",
                        Question::OtherKindOutput, target);
        // The No run comes first, while the old bytes are still there to be compared; the Yes run
        // then replaces them.
        ui.answers = {Answer::No};
        w.run(state, ui, dir, target);
        EXPECT_EQ(ui.messages, std::vector<Message>{question});
        EXPECT_EQ(ui.LastStatus(), kSaveCancelledStatus);
        EXPECT_EQ(ReadBytes(target), e.bytes);
        // Clears the question of the first run, so that the list checked below again holds exactly
        // one.
        Reopen();
        ui.answers = {Answer::Yes};
        w.run(state, ui, dir, target);
        EXPECT_EQ(ui.messages, std::vector<Message>{question});
      } else {
        w.run(state, ui, dir, target);
        EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.MessageTexts());
      }
      // Reached by both branches: after Yes and after a replacement without a question, the file
      // equals the reference, with no byte of a longer old file left at its end.
      EXPECT_EQ(ReadBytes(target), written);
      EXPECT_FALSE(ui.ranDry);
    }
  }
}

// Puts one file in the way of song 5 and dumps the whole bank around it. Songs 4 and 6 then show
// how far the batch came.
TEST_F(OutputKinds, ABatchRefusesAFileOfAnotherKindAndWritesNothingFurther) {
  const struct {
    const char* what;
    SongFormat format;
    ByteBuffer bytes;
    // The part of the message after the file name; the test puts "File " and the name of song 5
    // before it.
    const char* refusal;  // nullptr: replaced
  } cases[] = {
      {"a library among the MIDI files", SongFormat::Midi, DemoLibrary(), "is a music library, not a MIDI file!"},
      {"an audio file among the BIN files",
       SongFormat::Bin,
       {'O', 'g', 'g', 'S', 0, 2},
       "is an audio file, not a BIN file!"},
      {"a MIDI file among the BIN files",
       SongFormat::Bin,
       {'M', 'T', 'h', 'd', 0, 0, 0, 6},
       "is a MIDI file, not a BIN file!"},
      {"an old MIDI dump", SongFormat::Midi, {'M', 'T', 'h', 'd', 0, 0, 0, 6}, nullptr},
      {"a text file", SongFormat::Bin, {'h', 'i'}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the messages and the last status of the previous case, which the checks below would
    // otherwise still see.
    Reopen();
    const std::string songs = TestDir("app-batch-");
    const char* extension = c.format == SongFormat::Midi ? ".mid" : ".bin";
    const std::string inTheWay = songs + SongFile(5, extension);
    WriteBytes(inTheWay, c.bytes);
    // Just the folder of this answer matters: the dumps are looked for under their SongFile names
    // beside it.
    ui.paths = {songs + "ignored"};
    DumpAllSongs(state, ui, c.format);
    if (c.refusal) {
      // A batch gives an error box with nothing but Ok, where a single output would ask. The
      // message carries the full path, while its text has the bare file name.
      EXPECT_EQ(ui.messages, (std::vector<Message>{{"File " + SongFile(5, extension) + " " + c.refusal, Icon::Error,
                                                    Buttons::Ok, inTheWay}}));
      EXPECT_EQ(ReadBytes(inTheWay), c.bytes);
      // The songs are written in order of their number, and those before the refusal stay: song 4
      // is there, song 6 is not.
      EXPECT_TRUE(FileExists(songs + SongFile(4, extension)));
      EXPECT_FALSE(FileExists(songs + SongFile(6, extension)));
      EXPECT_NE(ui.LastStatus(), "Done.");
    } else {
      EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.MessageTexts());
      // The old bytes are a bare header or two letters, so any real dump differs from them.
      EXPECT_NE(ReadBytes(inTheWay), c.bytes);
      EXPECT_TRUE(FileExists(songs + SongFile(6, extension)));
      EXPECT_EQ(ui.LastStatus(), "Done.");
    }
  }
}

// Exports the same two changes in each case, with one of the pack's own file names already taken
// by other content.
TEST_F(OutputKinds, AModPackIsNotWrittenOverAFileOfAnotherKind) {
  const std::string pack = dir + "pack/";
  const struct {
    const char* what;
    std::string name;
    ByteBuffer bytes;
    std::string refusal;  // "": written
  } cases[] = {
      {"a library named as a song", PackSongFileName(70), DemoLibrary(),
       "File " + PackSongFileName(70) + " is a music library, not a BIN file!"},
      {"a MIDI file named as the SysEx data",
       kPackInitDataName,
       {'M', 'T', 'h', 'd', 0, 0, 0, 6},
       std::string("File ") + kPackInitDataName + " is a MIDI file, not a SysEx file!"},
      {"an audio file named as the manifest",
       kManifestName,
       {'f', 'L', 'a', 'C', 0, 0, 0, 0x22},
       std::string("File ") + kManifestName + " is an audio file, not a mod pack manifest!"},
      {"an old manifest", kManifestName, {'{', '}'}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied for each case, because the file count at the end relies on the planted
    // file being the sole one there.
    fs::remove_all(pack);
    fs::create_directories(pack);
    WriteBytes(pack + c.name, c.bytes);
    Reopen();
    // Song 70 and the SysEx data changed: the pack holds both, and its manifest.
    SetSongData(state.bank, 70, state.bank.slots[3].data, state.bank.slots[3].size);
    // The case goes on only if this call returns something that tests false; otherwise the pack
    // might lack the SysEx data whose name one case has taken.
    ASSERT_FALSE(EncodeInitDataBlock(state.bank.image, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}));
    // Two choosers are answered in turn: first the library file, then a name inside the pack
    // folder, of which the folder is what counts.
    ui.paths = {libPath, pack + "ignored"};
    ExportChanges(state, ui);
    if (c.refusal.empty()) {
      EXPECT_EQ(ui.LastStatus(), "Changes exported.");
      // The planted manifest was just an empty object, so different bytes show that a new one took
      // its place.
      EXPECT_NE(ReadBytes(pack + c.name), c.bytes);
    } else {
      EXPECT_EQ(ui.messages, (std::vector<Message>{{c.refusal, Icon::Error, Buttons::Ok, pack + c.name}}));
      EXPECT_EQ(ReadBytes(pack + c.name), c.bytes);
      // Nothing of the pack is written: the names are all checked first.
      std::size_t files = 0;
      for ([[maybe_unused]] const auto& entry : fs::directory_iterator(pack)) ++files;
      // The one file counted is the planted one. A second would mean that part of the pack was
      // written before the refusal.
      EXPECT_EQ(files, 1u);
    }
  }
}

}  // namespace
