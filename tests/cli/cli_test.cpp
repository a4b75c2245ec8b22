// End-to-end tests of the real tarrow-midi binary on the demo library.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "bank/init_data.h"
#include "bank/song_bank.h"
#include "cli_fixture.h"
#include "codec/lzss.h"
#include "codec/lzss_smallest.h"
#include "common/file_io.h"
#include "import/loop_choice.h"
#include "import/mid_to_bin.h"
#include "sequence/bin_sequence.h"
#include "views/import_report_views.h"
#ifdef TARROW_HAVE_PLAYBACK
#include "play/fluid_api.h"
#include "play/render.h"
#include "play/schedule.h"
#include "play/sndfile_api.h"
#include "song/song.h"
#endif
#include "common/version.h"
#include "sequence/bar_map.h"
#include "sequence/bin_sequence.h"
#include "sequence/bin_to_mid.h"
#include "song/facts.h"
#include "standardize/settings.h"
#include "support/smf_builder.h"
#include "support/test_support.h"
#include "views/event_text.h"
#include "views/facts_text.h"

namespace {

namespace fs = std::filesystem;

// The expected table is rebuilt from the library that the fixture loaded into `bank`, so the
// tool's own reading is checked against a second reading in this process. The two passes differ in
// the NAME column alone. RATIO is packed size over unpacked size with three decimals: a song of
// 2000 bytes packed into 500 would print 0.250. A change to the columns or their order has to be
// made here too.
TEST_F(Cli, ListsEverySongUnderAHeaderRow) {
  for (bool longTitles : {false, true}) {
    std::vector<std::string> args{"list", lib};
    if (longTitles) args.push_back("--long-titles");
    CliResult r = Run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    std::string expected = "ID\tNAME\tPACKED\tUNPACKED\tLOOP\tRATIO\n";
    for (int id = 0; id < kSongCount; ++id) {
      const SongSlot& slot = bank.slots[static_cast<std::size_t>(id)];
      ByteBuffer bin = Unpacked(slot);
      // The loop flag is the little-endian 32-bit value at offset 8 of the unpacked sequence, and
      // a value other than 0 counts as a loop. The read is asserted because a sequence too short
      // for it would leave `loopFlag` at 0, and the row would then say "no" for a song that was
      // not read.
      std::uint32_t loopFlag = 0;
      ASSERT_TRUE(ReadU32LE(bin, 8, loopFlag));
      char ratio[16];
      std::snprintf(ratio, sizeof ratio, "%.3f", static_cast<double>(slot.size) / static_cast<double>(bin.size()));
      expected += std::to_string(id) + "\t" + SongName(id, longTitles) + "\t" + std::to_string(slot.size) + "\t" +
                  std::to_string(bin.size()) + "\t" + (loopFlag ? "yes" : "no") + "\t" + ratio + "\n";
    }
    // The output is compared as one text, so the order of the rows, the tabs, the final line break
    // and the absence of further lines are all part of the check.
    EXPECT_EQ(r.out, expected);
  }
}

// The JSON form of the list, with long titles asked for at the same time so that the two options
// are seen to work together. The index in the array has to equal the song id, since the songs are
// looked up by position below.
TEST_F(Cli, ListJsonHasOneObjectPerSong) {
  CliResult r = Run({"list", lib, "--json", "--long-titles"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // Parsing without exceptions turns bad JSON into a discarded value, which is no array. The
  // assertion after it then fails and prints what the tool wrote, where an exception would hide
  // the text.
  const nlohmann::json songs = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(songs.is_array()) << r.out;
  ASSERT_EQ(songs.size(), static_cast<std::size_t>(kSongCount));
  for (int id = 0; id < kSongCount; ++id) {
    const SongSlot& slot = bank.slots[static_cast<std::size_t>(id)];
    const ByteBuffer bin = Unpacked(slot);
    std::uint32_t loopFlag = 0;
    ASSERT_TRUE(ReadU32LE(bin, 8, loopFlag));
    // The whole object is compared, so a missing key, an extra one or a renamed one fails. The
    // loop is a boolean here, not the raw flag, and the sizes are numbers; nlohmann compares
    // signed and unsigned integers by value, so the C++ types of the two sides need not match.
    const nlohmann::json expected = {{"id", id},
                                     {"name", SongName(id, true)},
                                     {"packedSize", slot.size},
                                     {"unpackedLength", bin.size()},
                                     {"loop", loopFlag != 0}};
    EXPECT_EQ(songs[static_cast<std::size_t>(id)], expected) << id;
  }
}

// One value of the parameterized song tests. `name` becomes the end of the test's name, while
// `format` serves twice: as the value of --format and as the ending of the file that is written.
struct SongFormat {
  const char* name;
  const char* format;
};

// Joins the fixture with the parameter interface: each format runs as its own test with its own
// folder and demo library, so what the Bin run writes is not there for the Mid run.
class CliSong : public Cli, public ::testing::WithParamInterface<SongFormat> {};

// One song goes out to a file and comes back into another slot: song 60 is dumped, compared with
// the conversion done in this process, then inserted as song 3 into a new library. The second step
// reads the file of the first, so a wrong dump shows in both.
TEST_P(CliSong, DumpAndInsertOneSong) {
  const bool asMid = std::string(GetParam().format) == "mid";
  const std::string file = dir + "song." + GetParam().format;
  CliResult r = Run({"dump", lib, "60", file, "--format", GetParam().format});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kLoaded + "Song dumped.\n");
  ByteBuffer bin = Unpacked(bank.slots[60]);
  ConversionOptions options;
  EXPECT_EQ(ReadBytes(file), asMid ? ToMid(bin, options) : bin);

  const std::string out = dir + "out.dll";
  r = Run({"insert", lib, "3", file, "-o", out, "--format", GetParam().format});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kLoaded + "Song replaced.\nDLL saved.\n");
  SongBank saved = LoadFile(out);
  // For MIDI the stored song is compared with the result of converting there and back, not with
  // the song's first bytes: what insert stores is its own import of the file. For BIN the bytes
  // pass through unchanged.
  EXPECT_EQ(Unpacked(saved.slots[3]), asMid ? ToBin(ToMid(bin, options), options) : bin);
  // The slots next to the replaced one, the first and last of the library and the source of the
  // dump have to hold what they held before. The unpacked sequences are compared, so this says
  // nothing of how the songs are packed.
  for (int id : {0, 2, 4, 60, 111}) {
    EXPECT_EQ(Unpacked(saved.slots[static_cast<std::size_t>(id)]), Unpacked(bank.slots[static_cast<std::size_t>(id)]))
        << id;
  }
}

// The generator gives the tests names such as Formats/CliSong.DumpAndInsertOneSong/Bin. GoogleTest
// accepts letters, digits and underscores there and needs the names to be distinct, which a new
// format has to keep to.
INSTANTIATE_TEST_SUITE_P(Formats, CliSong, ::testing::Values(SongFormat{"Bin", "bin"}, SongFormat{"Mid", "mid"}),
                         [](const auto& p) { return std::string(p.param.name); });

// No --format is given in either run. Each option on the command line has a field of
// ConversionOptions set beside it, and the bytes are compared with a conversion done with those
// fields. An option that is parsed but does not reach its converter makes the bytes differ where
// it matters for this song.
TEST_F(Cli, MidIsTheDefaultFormatAndOptionsReachTheConverters) {
  ConversionOptions exportOptions;
  exportOptions.exportLoopCount = 3;
  exportOptions.loopCtrl111 = true;
  CliResult r = Run({"dump", lib, "8", dir + "a.mid", "--loops", "3", "--loop-ctrl111"});
  EXPECT_EQ(r.code, 0);
  const ByteBuffer mid = ToMid(Unpacked(bank.slots[8]), exportOptions);
  EXPECT_EQ(ReadBytes(dir + "a.mid"), mid);

  // These fields mirror the mid2bin command line below one by one: --no-fix-loops clears a field,
  // the others set one. An option added to that command line needs its field here, or the two
  // conversions are no longer the same one.
  ConversionOptions importOptions;
  importOptions.fixLoopPoints = false;
  importOptions.standardizeMidis = true;
  importOptions.xgDrums = true;
  importOptions.noUncommonCtrls = true;
  importOptions.noBankSelectCh10 = true;
  // The table of controllers to keep is filled from the GM preset by the same two functions the
  // program offers for it, so the test holds no copy of the preset and follows it when it changes.
  WriteBoxesToTable(PresetBoxes(ControllerPreset::GM), importOptions.ControllerKeepTable);
  r = Run({"mid2bin", dir + "a.mid", dir + "a.bin", "--no-fix-loops", "--standardize", "--xg-drums",
           "--no-uncommon-ctrls", "--no-bank-select-ch10", "--controllers", "gm"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "File converted.\n");
  EXPECT_EQ(r.out, "");
  // `mid` can stand in for the file a.mid here because the comparison after the dump has shown
  // them equal. The import therefore starts from the same bytes on both sides.
  EXPECT_EQ(ReadBytes(dir + "a.bin"), ToBin(mid, importOptions));
}

// The same path is given as input and as output, so the library has to be read whole before it is
// replaced. The result is loaded from disk again, since `bank` still holds the library as it was
// before the run.
TEST_F(Cli, InsertMayReplaceTheInputLibrary) {
  const ByteBuffer sequence = bin::MakeSequence(96, {bin::Record{0, 0x90, 60, 100, bin::RecordType::Channel}});
  WriteBytes(dir + "x.bin", sequence);
  CliResult r = Run({"insert", lib, "0", dir + "x.bin", "--format", "bin", "--output", lib});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(Unpacked(LoadFile(lib).slots[0]), sequence);
}

// Each packing method is tried through insert, pack and replace-all. The expected sizes and bytes
// come from calling the two packers in this process on song 70, so a command that takes the option
// and then uses the other packer is noticed.
TEST_F(Cli, PackSmallestOnEveryCommandThatStoresASong) {
  const ByteBuffer song = Unpacked(bank.slots[70]);
  WriteBytes(dir + "song.bin", song);
  ByteBuffer smallest;
  // The smallest packer's return value is kept because it is what the slot's size is compared with
  // further down. For the store method the length of the buffer serves the same purpose.
  const std::int32_t n = CompressSongSmallest(static_cast<std::int32_t>(song.size()), song, smallest);
  ByteBuffer stored;
  CompressSong(static_cast<std::int32_t>(song.size()), song, stored);

  for (const char* method : {"store", "smallest"}) {
    const bool small = std::string(method) == "smallest";
    // The output is named after the method, store.dll and smallest.dll, so the second pass cannot
    // read a library that the first one left behind.
    const std::string out = dir + method + ".dll";
    CliResult r = Run({"insert", lib, "2", dir + "song.bin", "--format", "bin", "--output", out, "--pack", method});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, kLoaded + "Song replaced.\nDLL saved.\n");
    SongBank saved = LoadFile(out);
    EXPECT_EQ(Unpacked(saved.slots[2]), song);
    // The unpacked song is the same for both methods, so the line before cannot tell them apart.
    // The packed size can: it shows which packer was really used.
    EXPECT_EQ(saved.slots[2].size, small ? n : static_cast<std::int32_t>(stored.size())) << method;

    const std::string packed = dir + method + ".cmp";
    r = Run({"pack", dir + "song.bin", packed, "--pack", method});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "File compressed.\n");
    EXPECT_EQ(ReadBytes(packed), small ? smallest : stored) << method;
  }

  // All songs from their own dumps: smallest keeps the library near its size.
  ASSERT_EQ(Run({"dump-all", lib, dir + "songs", "--format", "bin"}).code, 0);
  // The folder holds BIN dumps made without --long-titles, and replace-all is run without it as
  // well; the file names have to come out the same in both commands for the songs to be found.
  CliResult r =
      Run({"replace-all", lib, dir + "songs", "--format", "bin", "--pack", "smallest", "--output", dir + "all.dll"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, kLoaded + "Checking for availablility ...\nReplacing all files ...\nDone.\nDLL saved.\n");
  const std::size_t size = ReadBytes(dir + "all.dll").size();
  // A limit of five percent in whole numbers: for a demo library of 1,000,000 bytes the new one
  // may have up to 1,050,000. Both sides are multiplied so that nothing is lost to a division.
  EXPECT_LE(size * 100, DemoLibrary().size() * 105);
  SongBank saved = LoadFile(dir + "all.dll");
  for (int id = 0; id < kSongCount; ++id) {
    const std::size_t i = static_cast<std::size_t>(id);
    EXPECT_EQ(Unpacked(saved.slots[i]), Unpacked(bank.slots[i])) << id;
  }
}

// One value of the batch tests. The extension is kept beside the format, with its dot, because
// SongFile appends it as it stands.
struct BatchFormat {
  const char* name;
  const char* format;
  const char* extension;
};

// The batch tests share a folder name and a first step. Each test calls DumpAll itself when it
// needs the files; LongTitlesNameTheFiles does not, as it dumps under other names.
class CliBatch : public Cli, public ::testing::WithParamInterface<BatchFormat> {
 protected:
  // The folder comes without a separator at its end. The tests add "/" where they build a path
  // themselves, and InGivenFolder builds the form that the tool's messages show, which is a
  // backslash on Windows.
  std::string Songs() const { return dir + "songs"; }
  // The function returns nothing because ASSERT_EQ leaves the function it stands in with a bare
  // return. It checks the status lines along with the exit code, so a test that calls it need not
  // repeat them.
  void DumpAll() {
    CliResult r = Run({"dump-all", lib, Songs(), "--format", GetParam().format});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kLoaded + "Dumping all files ...\nDone.\n");
  }
};

// A dump of the whole library is fed back as a whole. The comparison runs over all songs, and for
// MIDI each is expected as this process converts it there and back with the default options.
TEST_P(CliBatch, DumpAllThenReplaceAll) {
  DumpAll();
  for (int id = 0; id < kSongCount; ++id) {
    EXPECT_TRUE(FileExists(Songs() + "/" + SongFile(id, GetParam().extension)));
  }
  const std::string out = dir + "out.dll";
  // The folder is given with a slash at its end here and was given without one to dump-all. Both
  // spellings have to lead to the same files.
  CliResult r = Run({"replace-all", lib, Songs() + "/", "--output", out, "--format", GetParam().format});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kLoaded + "Checking for availablility ...\nReplacing all files ...\nDone.\nDLL saved.\n");
  SongBank saved = LoadFile(out);
  const bool asMid = std::string(GetParam().format) == "mid";
  ConversionOptions options;
  for (int id = 0; id < kSongCount; ++id) {
    const std::size_t i = static_cast<std::size_t>(id);
    ByteBuffer original = Unpacked(bank.slots[i]);
    ByteBuffer expected = asMid ? ToBin(ToMid(original, options), options) : original;
    ByteBuffer now = Unpacked(saved.slots[i]);
    EXPECT_EQ(now, expected) << id;
    // Every song went through the store-only packer: it was replaced.
    const std::int32_t n = static_cast<std::int32_t>(now.size());
    // The packed size proves that a song was packed anew and not left as it was. The store packer
    // needs one byte for each byte of the song, one more for every eight begun, and 8 on top: a
    // sequence of 100 bytes gives 100 + 13 + 8 = 121.
    EXPECT_EQ(saved.slots[i].size, n + (n + 7) / 8 + 8) << id;
  }
}

// replace-all looks for all its files before it converts one. That shows in the expected stderr:
// the line about checking is there, the one about replacing is not, and the output library does
// not exist.
TEST_P(CliBatch, MissingFileStopsBeforeAnything) {
  DumpAll();
  // The missing song lies in the middle of the library, so the search has to go on past 57 files
  // that are present before it fails.
  const std::string missing = SongFile(57, GetParam().extension);
  fs::remove(Songs() + "/" + missing);
  const std::string out = dir + "out.dll";
  CliResult r = Run({"replace-all", lib, Songs(), "--output", out, "--format", GetParam().format});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, kLoaded + "Checking for availablility ...\n" +
                       ErrorLine(InGivenFolder(Songs(), missing), "File " + missing + " not available!") +
                       NotWritten(out));
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(FileExists(out));
}

// The dump names its files by long titles, then replace-all is run without that option and looks
// for the short ones. Its first file, that of song 0, is already missing under that name. The
// option therefore has to be given to both commands or to neither.
TEST_P(CliBatch, LongTitlesNameTheFiles) {
  CliResult r = Run({"dump-all", lib, Songs(), "--format", GetParam().format, "--long-titles"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(FileExists(Songs() + "/" + SongFile(0, GetParam().extension, true)));
  r = Run({"replace-all", lib, Songs(), "--output", dir + "out.dll", "--format", GetParam().format});
  EXPECT_EQ(r.code, 1);
  const std::string missing = SongFile(0, GetParam().extension);
  EXPECT_EQ(r.err, kLoaded + "Checking for availablility ...\n" +
                       ErrorLine(InGivenFolder(Songs(), missing), "File " + missing + " not available!") +
                       NotWritten(dir + "out.dll"));
}

INSTANTIATE_TEST_SUITE_P(Formats, CliBatch,
                         ::testing::Values(BatchFormat{"Bin", "bin", ".bin"}, BatchFormat{"Mid", "mid", ".mid"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The file for song 5 exists but is no MIDI file, so the check for missing files passes and the
// failure comes during the replacing, after five songs have gone well. Even so no library may be
// written.
TEST_F(Cli, FailingMidiAtSongFive) {
  CliResult r = Run({"dump-all", lib, dir + "songs"});
  ASSERT_EQ(r.code, 0);
  WriteBytes(dir + "songs/" + SongFile(5, ".mid"), {'n', 'o', 'p', 'e'});
  const std::string out = dir + "out.dll";
  r = Run({"replace-all", lib, dir + "songs", "--output", out});
  EXPECT_EQ(r.code, 1);
  // The song's own error text keeps its line break in the window; here it is one line.
  const std::string song = InGivenFolder(dir + "songs", SongFile(5, ".mid"));
  // Two errors about the same file, in this order: the converter's reason first, then the batch's
  // own line with the song id as two digits. The last line tells that the output library was not
  // written.
  EXPECT_EQ(r.err, kLoaded + "Checking for availablility ...\nReplacing all files ...\n" +
                       ErrorLine(song, "This is no MIDI-File!") +
                       ErrorLine(song, "Error converting MID -> BIN! Song ID: 05") + NotWritten(out));
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(FileExists(out));
}

// The SysEx block is read and replaced by the tool and compared with what DecodeInitDataBlock
// finds in the library's image. The second half tries a message that is too long, where the
// library loads but nothing is saved.
TEST_F(Cli, SysExOutAndIn) {
  CliResult r = Run({"sysex-dump", lib, dir + "init.syx"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, kLoaded + "SysEx-Data dumped.\n");
  EXPECT_EQ(ReadBytes(dir + "init.syx"), DecodeInitDataBlock(bank.image));

  // A complete message of nine bytes, with its opening F0 and closing F7. After the insert the
  // length byte in the image reads 8 for it, one less than the bytes that come back when the block
  // is decoded.
  const ByteBuffer message{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  WriteBytes(dir + "new.syx", message);
  r = Run({"sysex-insert", lib, dir + "new.syx", "--output", dir + "out.dll"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, kLoaded + "SysEx-Data replaced.\nDLL saved.\n");
  SongBank saved = LoadFile(dir + "out.dll");
  EXPECT_EQ(DecodeInitDataBlock(saved.image), message);
  EXPECT_EQ(saved.image[kInitDataOffset + 1], 8);  // the stored length byte

  // 22 bytes is one more than the 21 the tool accepts, so this sits directly on the limit.
  WriteBytes(dir + "long.syx", ByteBuffer(22, 0x7F));
  r = Run({"sysex-insert", lib, dir + "long.syx", "--output", dir + "out2.dll"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, kLoaded + ErrorLine(dir + "long.syx", "You can't insert more than 21 bytes!") +
                       NotWritten(dir + "out2.dll"));
  EXPECT_FALSE(FileExists(dir + "out2.dll"));
}

// The four commands that turn one file into another need no library. Their inputs are made from
// song 20 in this process, and each output is compared with the converter called directly.
TEST_F(Cli, SingleFileConversions) {
  const SongSlot& slot = bank.slots[20];
  // Of the slot's data the first `size` bytes are the packed song, so the copy ends there. They
  // are what unpack gets as its input file.
  const ByteBuffer packed(slot.data.begin(), slot.data.begin() + slot.size);
  const ByteBuffer bin = Unpacked(slot);
  ConversionOptions options;
  const ByteBuffer mid = ToMid(bin, options);
  // The pack command is run without --pack, so it is compared with the store packer, CompressSong.
  // The slot's own packed bytes would be the wrong thing to expect, since they need not come from
  // that packer.
  ByteBuffer repacked;
  CompressSong(static_cast<std::int32_t>(bin.size()), bin, repacked);
  WriteBytes(dir + "song.cmp", packed);
  WriteBytes(dir + "song.bin", bin);
  WriteBytes(dir + "song.mid", mid);
  // One row per command: the input file's name in the test folder, the bytes the output must have
  // and the one status line. A status line that mentions no library is expected because none is
  // loaded.
  const struct {
    const char* command;
    const char* input;
    ByteBuffer expected;
    const char* status;
  } cases[] = {
      {"unpack", "song.cmp", bin, "File decompressed.\n"},
      {"pack", "song.bin", repacked, "File compressed.\n"},
      {"bin2mid", "song.bin", mid, "File converted.\n"},
      {"mid2bin", "song.mid", ToBin(mid, options), "File converted.\n"},
  };
  for (const auto& c : cases) {
    const std::string out = dir + "out-" + c.command;
    CliResult r = Run({c.command, dir + c.input, out});
    EXPECT_EQ(r.code, 0) << c.command;
    EXPECT_EQ(r.err, c.status) << c.command;
    EXPECT_EQ(r.out, "") << c.command;
    EXPECT_EQ(ReadBytes(out), c.expected) << c.command;
  }
}

// Every line on stderr names the tool, the kind of message and the file it is
// about; a write that fails shows the system's error, not a cancel nobody made;
// and a command that was to write a library ends saying it did not.
TEST_F(Cli, FailedCommandsExitWithOneAndSayWhyAndWhere) {
  // Three inputs that are wrong in different ways: a BIN file shorter than its header, an empty
  // file, and a text under a library's name.
  WriteBytes(dir + "short.bin", {1, 2, 3});
  WriteBytes(dir + "empty.bin", {});
  WriteBytes(dir + "text.dll", {'h', 'e', 'l', 'l', 'o'});
  const std::string absent = dir + "missing/o.mid";
  const std::string absentDll = dir + "missing/o.dll";
  // The system's own wording is taken from SystemError, since the text for a missing folder
  // differs between platforms and must not be written out here.
  const std::string noFolder = "Error saving file! " + SystemError(ENOENT);
  // Standard error holds the status lines and the messages in the order they
  // came; standard output holds nothing.
  const struct {
    // `err` is the complete standard error, status lines included. `unwritten` is the name of an
    // output that must not exist afterwards, without the folder, or "" where there is nothing to
    // look for.
    std::vector<std::string> args;
    std::string err;
    const char* unwritten;
  } cases[] = {
      {{"bin2mid", dir + "short.bin", dir + "o.mid"},
       ErrorLine(dir + "short.bin", "Error in BIN-File!") +
           ErrorLine(dir + "short.bin", "Error converting BIN -> MID!"),
       "o.mid"},
      {{"unpack", dir + "short.bin", dir + "o.bin"},
       ErrorLine(dir + "short.bin", "Error decompressing data!"),
       "o.bin"},
      {{"pack", dir + "empty.bin", dir + "o.cmp"}, ErrorLine(dir + "empty.bin", "File empty.bin is empty!"), "o.cmp"},
      {{"mid2bin", dir + "none.mid", dir + "o.bin"},
       ErrorLine(dir + "none.mid", "Error reading file! " + SystemError(ENOENT)),
       "o.bin"},
      {{"insert", lib, "1", dir + "empty.bin", "--format", "bin", "--output", dir + "o.dll"},
       kLoaded + ErrorLine(dir + "empty.bin", "File empty.bin is empty!") + NotWritten(dir + "o.dll"),
       "o.dll"},
      {{"list", dir + "text.dll"}, ErrorLine(dir + "text.dll", "Not a Win32 DLL!"), ""},
      {{"dump", dir + "text.dll", "1", dir + "o.mid"}, ErrorLine(dir + "text.dll", "Not a Win32 DLL!"), "o.mid"},
      {{"sysex-insert", dir + "text.dll", dir + "short.bin", "-o", dir + "o.dll"},
       ErrorLine(dir + "text.dll", "Not a Win32 DLL!") + NotWritten(dir + "o.dll"),
       "o.dll"},
      // The output cannot be created: nobody is there to retry.
      {{"dump", lib, "1", absent}, kLoaded + ErrorLine(absent, noFolder), ""},
      // A question answered by --force says what was done.
      {{"insert", lib, "1", dir + "short.bin", "--format", "bin", "--force", "-o", absentDll},
       kLoaded +
           WarningLine(dir + "short.bin",
                       "File short.bin is not a valid BIN sequence (shorter than the 16-byte header). Inserted it "
                       "anyway (--force).") +
           "Song replaced.\n" + ErrorLine(absentDll, noFolder) + NotWritten(absentDll),
       ""},
      {{"demo-library", absentDll}, ErrorLine(absentDll, noFolder) + NotWritten(absentDll), ""},
  };
  // The rows share the test folder and even some output names. That works because none of them may
  // create its output, and a row that did would fail at once.
  for (const auto& c : cases) {
    const std::string what = ::testing::PrintToString(c.args);
    CliResult r = Run(c.args);
    EXPECT_EQ(r.code, 1) << what;
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(r.out, "") << what;
    // A row with "" is left out here: joined with the folder it would ask about the test folder
    // itself.
    if (*c.unwritten) {
      EXPECT_FALSE(FileExists(dir + c.unwritten)) << what;
    }
  }
}

// The counterpart of the failing commands: a questionable header yields a warning, yet the exit
// code stays 0, the status line follows and the output file exists.
TEST_F(Cli, WarningsSayWarningAndTheCommandGoesOn) {
  // A format-0 header that claims two tracks: the import warns, then merges them.
  const ByteBuffer mid = smf::File(
      0, 96,
      {smf::Track().Channel(0, 0x90, 60, 100).Channel(96, 0x80, 60, 0).End().Chunk(), smf::Track().End().Chunk()});
  WriteBytes(dir + "two.mid", mid);
  CliResult r = Run({"mid2bin", dir + "two.mid", dir + "two.bin"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "tarrow-midi: warning: " + dir +
                       "two.mid: I don't know which crappy MIDI program you use, but it generates bad MIDI Headers!\n"
                       "File converted.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(FileExists(dir + "two.bin"));
}

// The option is tried in three places: before the subcommand, after it in its long form, and after
// it in its short form. The runs also build on each other, since the a.mid that the first one
// dumps is what the last one inserts.
TEST_F(Cli, QuietDropsTheStatusLinesOnly) {
  const std::string out = dir + "out.dll";
  // Before the subcommand and after it.
  for (const auto& args : {std::vector<std::string>{"-q", "dump", lib, "4", dir + "a.mid"},
                           std::vector<std::string>{"dump-all", lib, dir + "songs", "--quiet"},
                           std::vector<std::string>{"insert", lib, "4", dir + "a.mid", "-o", out, "-q"}}) {
    // Empty stderr alone would also fit a run that did nothing, so the library of the third run is
    // looked for after the loop.
    CliResult r = Run(args);
    EXPECT_EQ(r.code, 0) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, "") << args[0];
  }
  EXPECT_TRUE(FileExists(out));
  // An error still comes through with -q. This is the same text as without the option, as the
  // quiet switch concerns the status lines.
  CliResult r = Run({"-q", "mid2bin", dir + "none.mid", dir + "o.bin"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, ErrorLine(dir + "none.mid", "Error reading file! " + SystemError(ENOENT)));
}

// -v adds what each step did to the status lines: the library loaded and saved,
// what each song got, each file a batch wrote; -q still drops them all.
TEST_F(Cli, VerboseTellsWhatEachSongGot) {
  // Song 9 is put in place of song 4, and the sizes in the expected text are taken from the two
  // libraries: the unpacked length, the packed size now, and the packed size before. No --format
  // is given, as the name nine.bin tells the kind.
  const ByteBuffer nine = Unpacked(bank.slots[9]);
  WriteBytes(dir + "nine.bin", nine);
  CliResult r = Run({"-v", "insert", lib, "4", dir + "nine.bin", "-o", dir + "out.dll"});
  ASSERT_EQ(r.code, 0) << r.err;
  const SongBank saved = LoadFile(dir + "out.dll");
  // The new lines stand between the usual status lines at the point where each step ends: the
  // library's after it is loaded, the song's before "Song replaced.", the output's after "DLL
  // saved.". File names appear without their folder.
  EXPECT_EQ(r.err, "Loading ...\nDLL loaded.\nMIDIOUT.DLL: 112 songs, " + std::to_string(bank.image.size()) +
                       " bytes\n" + SongName(4, false) + " from nine.bin: " + std::to_string(nine.size()) +
                       " bytes, packed into " + std::to_string(saved.slots[4].size) + " (were " +
                       std::to_string(bank.slots[4].size) + ")\nSong replaced.\nDLL saved.\nout.dll: " +
                       std::to_string(ReadBytes(dir + "out.dll").size()) + " bytes written\n");
  EXPECT_EQ(r.out, "");
  r = Run({"dump-all", lib, dir + "songs", "--verbose", "--format", "bin"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The lines of three songs are looked for, the first, one in the middle and the last. The size
  // printed is that of the unpacked sequence, which is what a BIN dump holds.
  for (int id : {0, 60, 111})
    EXPECT_NE(r.err.find(SongName(id, false) + " to " + SongFile(id, ".bin") + ": " +
                         std::to_string(Unpacked(bank.slots[static_cast<std::size_t>(id)]).size()) + " bytes\n"),
              std::string::npos)
        << id;
  // With both switches given the quiet one wins, though -v comes after it.
  r = Run({"-q", "-v", "dump-all", lib, dir + "songs"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
}

// Song ids and loop counts are decimal: a leading zero is no octal prefix.
TEST_F(Cli, NumbersAreDecimal) {
  // The number as typed and the value it must have. Read as octal, "010" would be 8, "08" would be
  // no number and "0255" would be 173. The last row also takes the largest values allowed: 112 and
  // 256 are refused in the next test.
  const struct {
    const char* song;
    int id;
    const char* loops;
    int loopCount;
  } cases[] = {{"010", 10, "010", 10}, {"08", 8, "08", 8}, {"0", 0, "1", 1}, {"000111", 111, "0255", 255}};
  for (const auto& c : cases) {
    CliResult r = Run({"dump", lib, c.song, dir + "a.mid", "--loops", c.loops});
    EXPECT_EQ(r.code, 0) << c.song << " " << r.err;
    ConversionOptions options;
    options.exportLoopCount = static_cast<std::uint8_t>(c.loopCount);
    // The output is compared with a dump of the song and loop count that the decimal reading
    // gives, so a number read in another way shows as other bytes.
    EXPECT_EQ(ReadBytes(dir + "a.mid"), ToMid(Unpacked(bank.slots[static_cast<std::size_t>(c.id)]), options)) << c.song;
  }
}

// A usage error is one line on stderr that says what is wrong (naming the value
// or the subcommand when one is at fault), writes nothing and exits with 2.
TEST_F(Cli, UsageErrorsExitWithTwo) {
  // The arguments and a piece of text the error must contain. Some commands stand here twice,
  // first with "" and later with the words expected of them.
  const struct {
    std::vector<std::string> args;
    std::string says;  // "" where the parser's own wording stands
  } cases[] = {
      {{}, ""},
      {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
      {{"-q", "frobnicate", lib}, "unknown subcommand 'frobnicate'"},
      {{"help", "frobnicate"}, "unknown subcommand 'frobnicate'"},
      {{"list"}, ""},
      {{"dump", lib, "112", dir + "o.mid"}, "'112'"},
      {{"dump", lib, "-1", dir + "o.mid"}, "'-1'"},
      {{"dump", lib, "x", dir + "o.mid"}, "'x' is not a decimal number"},
      {{"dump", lib, "0x10", dir + "o.mid"}, "'0x10' is not a decimal number"},
      {{"dump", lib, "1e1", dir + "o.mid"}, "'1e1' is not a decimal number"},
      {{"dump", lib, "+5", dir + "o.mid"}, "'+5' is not a decimal number"},
      {{"dump", lib, "3", dir + "o.mid", "--format", "wav"}, "wav"},
      {{"dump", lib, "3", dir + "o.mid", "--loops", "0"}, "'0'"},
      {{"dump", lib, "3", dir + "o.mid", "--loops", "0x2"}, "'0x2' is not a decimal number"},
      {{"bin2mid", dir + "a", dir + "o.mid", "--loops", "256"}, "'256'"},
      {{"mid2bin", dir + "a", dir + "o.bin", "--standardize", "--controllers", "xx"}, "xx"},
      // The standardizer's own options do nothing without --standardize.
      {{"mid2bin", dir + "a", dir + "o.bin", "--xg-drums"}, "--xg-drums requires --standardize"},
      {{"mid2bin", dir + "a", dir + "o.bin", "--no-uncommon-ctrls"}, "--no-uncommon-ctrls requires --standardize"},
      {{"insert", lib, "3", dir + "a.mid", "-o", dir + "o.dll", "--no-bank-select-ch10"},
       "--no-bank-select-ch10 requires --standardize"},
      {{"replace-all", lib, dir, "-o", dir + "o.dll", "--controllers", "gm"}, "--controllers requires --standardize"},
      {{"insert", lib, "3", dir + "a.mid", "-o", dir + "o.dll", "--json"}, "--json requires --report"},
      {{"replace-all", lib, dir, "-o", dir + "o.dll", "--json"}, "--json requires --report"},
      {{"insert", lib, "3", dir + "a.mid"}, "--output"},
      {{"replace-all", lib, dir}, "--output"},
      {{"pack", "", dir + "o.cmp"}, ""},
      {{"pack", dir + "a.bin", dir + "o.cmp", "--pack", "fast"}, "fast"},
      {{"insert", lib, "3", dir + "a.bin", "--output", dir + "o.dll", "--pack", ""}, "--pack"},
      {{"dump", lib, "3", dir + "o.mid", "--pack", "smallest"}, "--pack"},
      {{"mid2bin", dir + "a", dir + "o.bin", "--loop", "3-"}, "--loop"},
      {{"insert", lib, "3", dir + "a.mid", "-o", dir + "o.dll", "--loop", "sometimes"}, "--loop"},
      {{"insert", lib, "3", dir + "a.bin", "-o", dir + "o.dll", "--format", "bin", "--loop", "2-3"},
       "--loop reads MIDI files only"},
      {{"set-loop", lib, "3", "auto", "-o", dir + "o.dll"}, "already loops by its loop markers"},
      {{"set-loop", lib, "3", "2-3"}, "--output"},
      {{"set-loop", lib, "3", "2-3", "-o", dir + "o.dll", "--beats-per-bar", "0"}, "'0'"},
      {{"suggest-loops", lib, "112"}, "'112'"},
      {{"suggest-loops", lib, "3", "4"}, ""},
      {{"suggest-loops"}, ""},
      // What is wrong is named: the unknown option with the one it is near, the
      // option that takes it elsewhere, the value or the argument that is missing,
      // the word too many, the forms where there are several.
      {{}, "give a subcommand"},
      {{"-v"}, "give a subcommand"},
      {{"--frob", "list", lib}, "unknown option '--frob'"},
      {{"dmup", lib}, "unknown subcommand 'dmup'; did you mean 'dump'?"},
      {{"help", "dmup"}, "unknown subcommand 'dmup'; did you mean 'dump'?"},
      {{"help", "dump", "list"}, "unexpected argument 'list'"},
      {{"dump", lib, "4", dir + "o.mid", "--lop", "3"}, "unknown option '--lop'; did you mean '--loops'?"},
      {{"list", lib, "--jsn"}, "unknown option '--jsn'; did you mean '--json'?"},
      {{"list", lib, "--frobnicate"}, "unknown option '--frobnicate' (see 'tarrow-midi help list')"},
      {{"info", lib, "4", "--report"}, "info takes no --report (insert, mid2bin and replace-all take it)"},
      {{"dump", lib, "4", dir + "o.mid", "--loops"}, "--loops needs a value (N)"},
      {{"dump", lib}, "SONG and OUTPUT are missing (see 'tarrow-midi help dump')"},
      {{"dump", lib, "4"}, "OUTPUT is missing"},
      {{"dump", lib, "4", dir + "o.mid", "extra"}, "unexpected argument 'extra'"},
      {{"info", lib}, "SONG is missing (give LIBRARY SONG, or FILE)"},
      {{"info", lib, "4", "5"}, "unexpected argument '5' (give LIBRARY SONG, or FILE)"},
      {{"suggest-loops", lib, "3", "4"}, "unexpected argument '4' (give LIBRARY SONG, or FILE)"},
      {{"info", "--input", dir + "a.mid", lib, "3"}, "unexpected argument"},
      // A folder is never standard output.
      {{"dump-all", lib, "-"}, "FOLDER: '-' is no folder"},
      {{"pack-changes", lib, lib, "-"}, "PACK: '-' is no folder"},
      {{"replace-all", lib, "-", "-o", dir + "o.dll"}, "FOLDER: '-' is no folder"},
  };
  // One loop holds all cases to the same form: exit code 2, one line on stderr that begins with
  // the tool's name and "error", and nothing on stdout.
  for (const auto& c : cases) {
    const std::string what = ::testing::PrintToString(c.args);
    CliResult r = Run(c.args);
    EXPECT_EQ(r.code, 2) << what;
    EXPECT_EQ(r.err.rfind("tarrow-midi: error: ", 0), 0u) << what << ": " << r.err;
    // The first line break has to be the last character, so there is exactly one line. On an empty
    // text both sides would be npos and agree; the check for the prefix just before is what
    // catches that.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
    // An empty `says` is found at position 0 of any text, so such rows check the form of the
    // message and leave its wording open.
    EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
    EXPECT_EQ(r.out, "") << what;
  }
  // The outputs are looked for once at the end, because the cases name the same few files and none
  // of them may have been made.
  EXPECT_FALSE(FileExists(dir + "o.mid"));
  EXPECT_FALSE(FileExists(dir + "o.dll"));
  // With --standardize the same options are taken.
  WriteBytes(dir + "a.mid", ToMid(Unpacked(bank.slots[2]), ConversionOptions()));
  // Until a.mid was written just now, it did not exist; the cases above that name it were
  // therefore refused on their arguments alone, before an input was opened. This run shows that
  // the same options are accepted once --standardize is there.
  CliResult r = Run({"mid2bin", dir + "a.mid", dir + "o.bin", "--standardize", "--xg-drums", "--controllers", "gm"});
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(Cli, VersionAndHelp) {
  CliResult version = Run({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("tarrow-midi ") + kProgramVersion + "\n");
  // With an empty version the comparisons in this test would still agree with each other, so the
  // version itself is checked to hold something.
  ASSERT_NE(std::string(kProgramVersion), "");

  CliResult help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind(std::string("tarrow-midi ") + kProgramVersion + ": ", 0), 0u) << help.out;
  for (const char* listed : {"replace-all", "help", "--version", "-q, --quiet", "-v, --verbose"})
    EXPECT_NE(help.out.find(listed), std::string::npos) << listed;
  // help is --help, and help SUBCOMMAND is SUBCOMMAND --help.
  EXPECT_EQ(Run({"help"}).out, help.out);
  // The two spellings of a subcommand's help are compared as whole texts, and a few words are
  // looked for so that two equal but empty texts cannot pass.
  CliResult dump = Run({"help", "dump"});
  EXPECT_EQ(dump.code, 0);
  EXPECT_EQ(dump.out, Run({"dump", "--help"}).out);
  EXPECT_NE(dump.out.find("Usage: tarrow-midi dump"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("--loops"), std::string::npos) << dump.out;
}

// Builds the song model that the views are made from, so a test can compute what info and events
// have to print. A sequence that cannot be read is reported, and the function still returns the
// model it has: it returns a value, and ASSERT macros cannot be used in such a function.
song::Song ModelOf(const ByteBuffer& bin) {
  song::SongResult r = song::BuildSong(bin);
  EXPECT_TRUE(r.ok()) << r.error;
  return r.song;
}

// A marker-text loop at division 96 with a SysEx event, a track name and a note
// after the loop end.
ByteBuffer SectionsMidi() {
  smf::Track t;
  // The first number of each call is the distance in ticks from the event before. Note 60 lasts
  // from 0 to 96, the end marker stands at 96, and note 72 lasts from 96 to 192, beyond the loop.
  // The 3 after F0 counts the bytes that follow it, F7 included.
  t.Ev(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})
      .Meta(0, 0x03, "Theme")
      .Marker(0, "Start solo")
      .Ev(0, {0x90, 60, 100})
      .Ev(96, {0x80, 60, 0})
      .Marker(0, "Ending")
      .Ev(0, {0x90, 72, 100})
      .Ev(96, {0x80, 72, 0})
      .End(0);
  return smf::OneTrack(t);
}

// Every file in the folder with its bytes, to see that a command wrote nothing.
std::vector<std::pair<std::string, ByteBuffer>> Files(const std::string& folder) {
  // Paths and contents are both kept, so the comparison of two such lists notices a new file, a
  // removed one and a changed one. The two files that catch the tool's output are left out,
  // because each run of the tool rewrites them.
  std::vector<std::pair<std::string, ByteBuffer>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename() != "stdout.txt" && entry.path().filename() != "stderr.txt")
      files.emplace_back(entry.path().string(), ReadBytes(entry.path().string()));
  // A directory is listed in no promised order; sorted by path, two lists of the same files
  // compare equal.
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(Cli, InfoAndEventsOfALibrarySongAsTextAndJson) {
  // The model and the facts are computed here from the unpacked song, and the tool's text has to
  // equal the text the view functions make of them. For JSON single values are compared instead,
  // each with the field of the model it comes from.
  const song::Song model = ModelOf(Unpacked(bank.slots[60]));
  const song::SongFacts facts = song::ComputeFacts(model);

  CliResult info = Run({"info", lib, "60"});
  EXPECT_EQ(info.code, 0);
  EXPECT_EQ(info.err, "");
  EXPECT_EQ(info.out, song::FactsToText(facts));  // the view alone on stdout, no status lines

  CliResult json = Run({"info", lib, "60", "--json"});
  EXPECT_EQ(json.code, 0);
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["division"], model.division);
  EXPECT_EQ(j["duration"]["ticks"], model.endTick);
  // The song must have a loop before its fields are read through the pointer; without this a demo
  // song that no longer loops would make the test read an empty optional.
  ASSERT_TRUE(model.loop.has_value());
  EXPECT_EQ(j["loop"]["start"]["tick"], model.loop->startTick);
  EXPECT_EQ(j["loop"]["end"]["tick"], model.loop->endTick);
  EXPECT_EQ(j["notes"]["count"], model.notes.size());
  EXPECT_EQ(j["channels"].size(), facts.channels.size());
  EXPECT_EQ(j["records"]["total"], model.events.size());

  CliResult events = Run({"events", lib, "60"});
  EXPECT_EQ(events.code, 0);
  EXPECT_EQ(events.out, song::EventsToText(model));
  // Seconds print rounded to the microsecond: no number has more than six decimals.
  for (const std::string& document : {json.out, Run({"events", lib, "60", "--json"}).out}) {
    // Counts the digits that follow each dot and keeps the longest run. In "0.5, 12.250" the dot
    // starts a count, the comma ends it, and the longest is 3. A time printed as 1.2345678 would
    // give 7 and fail.
    std::size_t digits = 0, most = 0;
    bool fraction = false;
    for (char c : document) {
      if (c == '.') {
        fraction = true;
        digits = 0;
      } else if (fraction && c >= '0' && c <= '9') {
        most = std::max(most, ++digits);
      } else {
        fraction = false;
      }
    }
    // Without a single decimal the upper limit would hold for nothing; this makes sure there were
    // fractions to measure.
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, 6u);
  }
  CliResult eventsJson = Run({"events", lib, "60", "--json"});
  EXPECT_EQ(eventsJson.code, 0);
  const nlohmann::json e = nlohmann::json::parse(eventsJson.out);
  ASSERT_EQ(e["events"].size(), model.events.size());
  // The checks in the loop are assertions, so the first event out of place ends the test. With
  // expectations one missing event would report all those after it as well.
  for (std::size_t i = 0; i < model.events.size(); ++i) {
    ASSERT_EQ(e["events"][i]["index"], i);
    ASSERT_EQ(e["events"][i]["tick"], model.events[i].tick);
  }
}

// The same views for a file in place of a library song. Each row gives the sequence the view has
// to show: a BIN file is taken as it is, a MIDI file goes through the import with the options of
// the command line.
TEST_F(Cli, InfoAndEventsOfABinOrMidiFileGivenWithInput) {
  const ByteBuffer bin = Unpacked(bank.slots[7]);
  WriteBytes(dir + "song.bin", bin);
  WriteBytes(dir + "sections.mid", SectionsMidi());
  ConversionOptions standardized;
  standardized.standardizeMidis = true;
  const struct {
    std::vector<std::string> args;
    ByteBuffer sequence;  // what the view shows
  } cases[] = {
      {{"info", "--input", dir + "song.bin"}, bin},
      {{"info", "--input", dir + "sections.mid"}, ToBin(SectionsMidi(), ConversionOptions{})},
      // The import options apply: the song is what insert would store.
      {{"info", "--input", dir + "sections.mid", "--standardize"}, ToBin(SectionsMidi(), standardized)},
  };
  for (const auto& c : cases) {
    CliResult r = Run(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    // The view is made from the sequence in the row, so a MIDI file that were shown without its
    // import, or without --standardize, would give another text.
    EXPECT_EQ(r.out, song::FactsToText(song::ComputeFacts(ModelOf(c.sequence)))) << c.args.back();
  }
  // The imported file's loop: from the marker to the end marker, the last note cut.
  CliResult events = Run({"events", "--input", dir + "sections.mid", "--json"});
  EXPECT_EQ(events.code, 0);
  const nlohmann::json e = nlohmann::json::parse(events.out);
  std::vector<std::string> kinds;
  for (const auto& event : e["events"]) kinds.push_back(event["kind"]);
  // Four events are left of the file. The SysEx event and the track name do not enter the
  // sequence, the two markers have become loop markers, and note 72 after the loop end is gone.
  EXPECT_EQ(kinds, (std::vector<std::string>{"loop-marker", "note-on", "note-off", "loop-marker"}));
}

TEST_F(Cli, CheckTellsWhatTheImportDidAndWritesNothing) {
  WriteBytes(dir + "sections.mid", SectionsMidi());
  // The folder is recorded before the first run, so that the last lines of the test can tell which
  // files came from the test itself.
  const auto before = Files(dir);

  CliResult text = Run({"check", dir + "sections.mid"});
  EXPECT_EQ(text.code, 0);
  EXPECT_EQ(text.err, "");
  // The expected report comes from the overload of the converter that fills an ImportReport,
  // called with the default options as check is here. The bytes in `bin` are a by-product and not
  // compared.
  ImportReport report;
  ByteBuffer bin;
  Messages messages;
  ASSERT_GT(ConvertMidToBin(static_cast<std::int32_t>(SectionsMidi().size()), SectionsMidi(), bin, ConversionOptions{},
                            messages, report),
            0);
  EXPECT_EQ(text.out, ImportReportText(report));

  CliResult json = Run({"check", dir + "sections.mid", "--json", "--standardize"});
  EXPECT_EQ(json.code, 0);
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["input"], dir + "sections.mid");
  EXPECT_EQ(j["ok"], true);
  const auto& r = j["report"];
  EXPECT_EQ(r["loop"]["start"]["text"], "Start solo");
  EXPECT_EQ(r["loop"]["end"]["text"], "Ending");
  EXPECT_EQ(r["events"]["dropped"]["sysEx"], 1);
  EXPECT_EQ(r["cut"]["notes"], 1);
  EXPECT_NE(r["standardize"], nullptr);  // the import options reach the dry run
  // The dropped counts add up to the difference between the file's events and the records.
  EXPECT_EQ(r["events"]["read"].get<int>() - r["events"]["dropped"]["total"].get<int>() +
                r["addedAfterReading"].get<int>() - r["removedAfterReading"].get<int>(),
            r["records"].get<int>());

  // A file that does not import: the report of what was read, the messages on
  // stderr, and exit code 1.
  ByteBuffer truncated = SectionsMidi();
  // 30 bytes keep the file header of 14, the track's header of 8 and the first 8 bytes of its
  // events, so the file begins well and ends inside the track.
  truncated.resize(30);
  WriteBytes(dir + "truncated.mid", truncated);
  // The ticks of this file run to 2147483647 and then to 2147483648, one past the largest signed
  // 32-bit number. Some events have been read by the time the import fails, which is what the
  // counts below need.
  WriteBytes(dir + "late.mid",
             smf::OneTrack(smf::Track().Ev(0, {0x90, 60, 100}).Meta(0x7FFFFFFF, 0x01, "x").Ev(1, {0x80, 60, 0}).End()));
  // Taken again because the test has added two files of its own. The final comparison uses this
  // list, and the size check after it accounts for those two.
  const auto withTruncated = Files(dir);
  CliResult bad = Run({"check", dir + "truncated.mid", "--json"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err, "");
  EXPECT_EQ(nlohmann::json::parse(bad.out)["ok"], false);
  // The counts of an import that failed part way add up as the documents say.
  CliResult late = Run({"check", dir + "late.mid", "--json"});
  EXPECT_EQ(late.code, 1);
  const nlohmann::json failed = nlohmann::json::parse(late.out);
  EXPECT_EQ(failed["ok"], false);
  const auto& f = failed["report"];
  EXPECT_GT(f["events"]["read"].get<int>(), 0) << late.out;
  // What was read, less what was dropped, plus what was added, less what was removed afterwards,
  // has to be the number of records. With 10 read, 3 dropped, 1 added and 2 removed that is 6. The
  // same sum was checked above for an import that succeeded.
  EXPECT_EQ(f["events"]["read"].get<int>() - f["events"]["dropped"]["total"].get<int>() +
                f["addedAfterReading"].get<int>() - f["removedAfterReading"].get<int>(),
            f["records"].get<int>())
      << late.out;
  EXPECT_EQ(f["loopFix"]["applied"], true);  // fixing was on
  CliResult missing = Run({"check", dir + "missing.mid"});
  EXPECT_EQ(missing.code, 1);

  EXPECT_EQ(Files(dir), withTruncated);  // nothing written, the library included
  EXPECT_EQ(withTruncated.size(), before.size() + 2);
}

// Follows the reports of the three commands that import and write. The thread through it is that
// stdout carries the report alone, while the status lines stay on stderr, so the output can be
// parsed as it comes.
TEST_F(Cli, InsertAndReplaceAllReportTheirImports) {
  WriteBytes(dir + "sections.mid", SectionsMidi());
  CliResult text = Run({"insert", lib, "5", dir + "sections.mid", "--output", dir + "o.dll", "--report"});
  EXPECT_EQ(text.code, 0);
  // The statuses on stderr; the report alone on stdout, headed by the song and the file.
  EXPECT_EQ(text.err, kLoaded + "Song replaced.\nDLL saved.\n");
  const std::string head = SongName(5, false) + " from sections.mid\n";
  EXPECT_EQ(text.out.substr(0, head.size()), head);
  EXPECT_NE(text.out.find("Loop: from marker \"Start solo\""), std::string::npos);

  CliResult json = Run({"insert", lib, "5", dir + "sections.mid", "--output", dir + "o.dll", "--report", "--json"});
  EXPECT_EQ(json.code, 0);
  const nlohmann::json j = nlohmann::json::parse(json.out);  // the JSON alone on stdout
  ASSERT_EQ(j["imports"].size(), 1u);
  EXPECT_EQ(j["imports"][0]["song"], 5);
  EXPECT_EQ(j["imports"][0]["name"], SongName(5, false));
  // The record count in the report is compared with the song as it was stored, read back from the
  // new library. A report made from another import than the saved one would not match.
  EXPECT_EQ(j["imports"][0]["report"]["records"], bin::RecordCount(Unpacked(LoadFile(dir + "o.dll").slots[5])));

  // A BIN file imports nothing: no reports.
  WriteBytes(dir + "song.bin", Unpacked(bank.slots[2]));
  CliResult binary =
      Run({"insert", lib, "5", dir + "song.bin", "--format", "bin", "--output", dir + "o.dll", "--report", "--json"});
  EXPECT_EQ(nlohmann::json::parse(binary.out)["imports"].size(), 0u);

  const std::string songs = dir + "songs/";
  ASSERT_EQ(Run({"dump-all", lib, songs}).code, 0);
  CliResult all = Run({"replace-all", lib, songs, "--output", dir + "all.dll", "--report", "--json"});
  EXPECT_EQ(all.code, 0);
  const nlohmann::json a = nlohmann::json::parse(all.out);
  // One report per song is expected, and the loop below relies on their order: entry `id` has to
  // belong to song `id`.
  ASSERT_EQ(a["imports"].size(), std::size_t{kSongCount});
  const SongBank replaced = LoadFile(dir + "all.dll");
  for (std::size_t id = 0; id < std::size_t{kSongCount}; ++id) {
    EXPECT_EQ(a["imports"][id]["song"], id);
    EXPECT_EQ(a["imports"][id]["report"]["records"], bin::RecordCount(Unpacked(replaced.slots[id])));
  }
  // mid2bin reports as check does, once the file is written.
  for (const bool asJson : {false, true}) {
    // mid2bin and check are given the same path on purpose. The JSON document names its input, so
    // two paths to equal files would already make the outputs differ.
    std::vector<std::string> report = {"mid2bin", dir + "sections.mid", dir + "s.bin", "--report"};
    std::vector<std::string> checked = {"check", dir + "sections.mid"};
    if (asJson) {
      report.push_back("--json");
      checked.push_back("--json");
    }
    CliResult converted = Run(report);
    EXPECT_EQ(converted.code, 0) << converted.err;
    EXPECT_EQ(converted.err, "File converted.\n");
    EXPECT_EQ(converted.out, Run(checked).out);
  }
  EXPECT_EQ(ReadBytes(dir + "s.bin"), ToBin(SectionsMidi(), ConversionOptions{}));
  // Without --report the run prints its statuses alone, and nothing on stdout.
  CliResult quiet = Run({"replace-all", lib, songs, "--output", dir + "all.dll"});
  // The same command as above without --report. Its stderr shows that the option changes nothing
  // about the status lines.
  EXPECT_EQ(quiet.err, kLoaded + "Checking for availablility ...\nReplacing all files ...\nDone.\nDLL saved.\n");
  EXPECT_EQ(quiet.out, "");
}

TEST_F(Cli, ViewsRefuseWhatTheyCannotShow) {
  WriteBytes(dir + "short.bin", {1, 2, 3});
  // A library whose song 3 is stored but is no sequence the views can read.
  ASSERT_EQ(Run({"insert", lib, "3", dir + "short.bin", "--format", "bin", "--force", "-o", dir + "broken.dll"}).code,
            0);
  // The rows fall into two groups: wrong arguments, with code 2 and no file, and inputs that
  // cannot be shown, with code 1 and the file at fault. For a song inside a library that is the
  // library's path.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string file;  // the file the error names; "" for a usage error
  } cases[] = {
      {{"info", lib}, 2, ""},
      {{"info", lib, "112"}, 2, ""},
      {{"info", lib, "x"}, 2, ""},
      {{"info", lib, "3", "--input", dir + "short.bin"}, 2, ""},
      {{"events"}, 2, ""},
      {{"check"}, 2, ""},
      {{"info", "--input", dir + "short.bin"}, 1, dir + "short.bin"},
      {{"events", "--input", dir + "missing.bin"}, 1, dir + "missing.bin"},
      {{"info", dir + "short.bin", "3"}, 1, dir + "short.bin"},
      {{"info", dir + "broken.dll", "3"}, 1, dir + "broken.dll"},
      {{"events", dir + "broken.dll", "3", "--json"}, 1, dir + "broken.dll"},
      // Nothing was read: no report, only the reason.
      {{"check", dir + "missing.mid"}, 1, dir + "missing.mid"},
      {{"check", dir + "short.bin"}, 1, dir + "short.bin"},
  };
  for (const auto& c : cases) {
    const std::string what = ::testing::PrintToString(c.args);
    CliResult r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << what;
    EXPECT_EQ(r.out, "") << what;
    // Every line on stderr in the tool's form, naming the file it is about.
    ASSERT_NE(r.err, "") << what;
    std::size_t start = 0;
    // Walks through stderr line by line. The text is known not to be empty, so the loop runs at
    // least once, and a last line without a line break ends the test instead of being skipped.
    while (start < r.err.size()) {
      const std::size_t end = r.err.find('\n', start);
      ASSERT_NE(end, std::string::npos) << what;
      const std::string line = r.err.substr(start, end - start);
      // For a usage error the tool's name and the kind are enough; otherwise the file's path must
      // follow directly, so an error that names the wrong file fails here.
      const std::string head = c.file.empty() ? "tarrow-midi: error: " : "tarrow-midi: error: " + c.file + ": ";
      EXPECT_EQ(line.rfind(head, 0), 0u) << what << ": " << line;
      start = end + 1;
    }
  }
}

// The library the command writes has to be byte for byte the one DemoLibrary makes in this
// process, which is also what the fixture works on.
TEST_F(Cli, DemoLibraryIsWritten) {
  CliResult r = Run({"demo-library", dir + "demo.dll"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "Demo library written.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadBytes(dir + "demo.dll"), DemoLibrary());
  // With the example MIDI file: one of its songs as dump writes it, loop markers and all.
  r = Run({"demo-library", dir + "demo2.dll", "--example", dir + "song.mid"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "Demo library written.\nExample MIDI file written.\n");
  // The example is checked against a dump of song 60 from the library that was written in the same
  // run, so the two outputs of the command are seen to belong together.
  ASSERT_EQ(Run({"dump", dir + "demo2.dll", "60", dir + "dumped.mid", "-q"}).code, 0);
  EXPECT_EQ(ReadBytes(dir + "song.mid"), ReadBytes(dir + "dumped.mid"));
  r = Run({"check", dir + "song.mid", "--json"});
  EXPECT_EQ(nlohmann::json::parse(r.out)["report"]["loop"]["start"]["text"], "loopStart") << r.out;
  // Never over the library it has just written.
  r = Run({"demo-library", dir + "demo3.dll", "--example", dir + "demo3.dll"});
  EXPECT_EQ(r.code, 1);
  // The exit code tells of the refused example, and the library that was written first under that
  // path is still complete.
  EXPECT_EQ(ReadBytes(dir + "demo3.dll"), DemoLibrary());
}

// Mod packs between real libraries: pack-changes on an original and a modded
// library, apply-changes to a copy of the original, to a library with other songs
// (refused per song, or applied with --force), and from an altered pack.
TEST_F(Cli, PackChangesAndApplyChanges) {
  // Takes the library as an argument because the test compares songs of the original, the modded
  // and several resulting libraries with each other.
  const auto unpacked = [](const SongBank& b, int id) { return Unpacked(b.slots[static_cast<std::size_t>(id)]); };
  // The modded library: songs 4 and 100 replaced, the SysEx block too.
  WriteBytes(dir + "s9.bin", unpacked(bank, 9));
  WriteBytes(dir + "s20.bin", unpacked(bank, 20));
  // The first insert reads the original and makes mod.dll; the commands after it read and rewrite
  // mod.dll itself. The original stays as it is, which the comparison with it depends on.
  ASSERT_EQ(Run({"insert", lib, "4", dir + "s9.bin", "--format", "bin", "--output", dir + "mod.dll"}).code, 0);
  ASSERT_EQ(
      Run({"insert", dir + "mod.dll", "100", dir + "s20.bin", "--format", "bin", "--output", dir + "mod.dll"}).code, 0);
  WriteBytes(dir + "new.syx", ByteBuffer{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
  ASSERT_EQ(Run({"sysex-insert", dir + "mod.dll", dir + "new.syx", "--output", dir + "mod.dll"}).code, 0);
  const SongBank modded = LoadFile(dir + "mod.dll");

  CliResult r = Run({"pack-changes", lib, dir + "mod.dll", dir + "pack"});
  ASSERT_EQ(r.code, 0) << r.err;
  // What the pack holds is a note beside the status lines, not a warning, its
  // list of songs a line each.
  EXPECT_EQ(r.err,
            kLoaded +
                "Writing the mod pack ...\nChanges exported.\nThe mod pack holds 2 songs and the SysEx init-data.\n" +
                "  " + SongName(4, false) + "\n  " + SongName(100, false) +
                "\n  Share the whole folder; it holds nothing of the original library.\n");
  EXPECT_EQ(r.out, "");
  // Slot 100 was given song 20, so that song's unpacked bytes are what the pack's file for slot
  // 100 has to hold. The file carries the name of the slot, not of the song that came from it.
  EXPECT_EQ(ReadBytes(dir + "pack/" + SongFile(100, ".bin")), unpacked(bank, 20));

  // To a copy of the original: the songs equal the modded library's.
  fs::copy_file(lib, dir + "copy.dll");
  r = Run({"apply-changes", dir + "copy.dll", dir + "pack", "--output", dir + "out.dll"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, kLoaded +
                       "Checking the mod pack ...\nChanges applied.\nApplied 2 songs and the SysEx init-data from the "
                       "mod pack.\n  " +
                       SongName(4, false) + "\n  " + SongName(100, false) + "\nDLL saved.\n");
  const SongBank applied = LoadFile(dir + "out.dll");
  // All songs are compared, not just the two in the pack, so a change that went to a wrong slot is
  // found too.
  for (int id = 0; id < kSongCount; ++id) EXPECT_EQ(unpacked(applied, id), unpacked(modded, id)) << id;
  EXPECT_EQ(DecodeInitDataBlock(applied.image), DecodeInitDataBlock(modded.image));
  EXPECT_EQ(ReadBytes(dir + "copy.dll"), DemoLibrary());

  // To a library whose songs 4 and 100 are others: refused, each song named;
  // --force applies the pack all the same.
  WriteBytes(dir + "s30.bin", unpacked(bank, 30));
  // Both slots get song 30, which neither the original nor the modded library holds there. The
  // pack can thus tell that it meets a library it was not made for.
  ASSERT_EQ(Run({"insert", lib, "4", dir + "s30.bin", "--format", "bin", "--output", dir + "other.dll"}).code, 0);
  ASSERT_EQ(
      Run({"insert", dir + "other.dll", "100", dir + "s30.bin", "--format", "bin", "--output", dir + "other.dll"}).code,
      0);
  r = Run({"apply-changes", dir + "other.dll", dir + "pack", "--output", dir + "out2.dll"});
  EXPECT_EQ(r.code, 1);
  // The part of the warning that the two runs below share. It is followed by the question when the
  // pack is refused, and by a line saying what was done when --force answers it. The names of both
  // songs stand in it, one to a line.
  const std::string question = "tarrow-midi: warning: " + InGivenFolder(dir + "pack", "manifest.json") +
                               ": The mod pack was made from other songs than this library holds:\n  " +
                               SongName(4, false) + "\n  " + SongName(100, false) + "\n  ";
  EXPECT_EQ(r.err, kLoaded + "Checking the mod pack ...\n" + question + "Apply the pack anyway?\n" +
                       ErrorLine(dir + "pack", "Nothing was applied: --force applies the pack to these songs anyway.") +
                       NotWritten(dir + "out2.dll"));
  EXPECT_FALSE(FileExists(dir + "out2.dll"));
  r = Run({"apply-changes", dir + "other.dll", dir + "pack", "--output", dir + "out2.dll", "--force"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The question --force answered, as what was done.
  EXPECT_NE(r.err.find(question + "Applied the pack anyway (--force).\n"), std::string::npos) << r.err;
  EXPECT_EQ(unpacked(LoadFile(dir + "out2.dll"), 100), unpacked(modded, 100));

  // An altered file: refused, with --force too.
  ByteBuffer altered = ReadBytes(dir + "pack/" + SongFile(4, ".bin"));
  // One bit of one byte changes and the length stays the same, so the size of the file gives
  // nothing away. Byte 20 lies beyond the 16-byte header of the sequence.
  altered[20] ^= 0x40;
  WriteBytes(dir + "pack/" + SongFile(4, ".bin"), altered);
  // The pack is applied to the copy of the original, where the songs match. What is refused is
  // therefore the altered file alone, and --force, which settled the question of other songs
  // above, makes no difference to it.
  for (bool force : {false, true}) {
    std::vector<std::string> args = {"apply-changes", dir + "copy.dll", dir + "pack", "--output", dir + "out3.dll"};
    if (force) args.push_back("--force");
    r = Run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, kLoaded + "Checking the mod pack ...\n" +
                         ErrorLine(InGivenFolder(dir + "pack", SongFile(4, ".bin")),
                                   "File " + SongFile(4, ".bin") +
                                       " of the mod pack is not the one its manifest names: the pack was altered!") +
                         NotWritten(dir + "out3.dll"));
    EXPECT_FALSE(FileExists(dir + "out3.dll"));
  }

  // Two equal libraries: nothing to pack, and no folder made for it.
  r = Run({"pack-changes", lib, lib, dir + "empty/pack"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kLoaded + "The library does not differ from the original: there are no changes to export.\n");
  EXPECT_FALSE(fs::exists(dir + "empty"));
}

// diff names the songs and the SysEx data in which two libraries differ, and what
// changed in each song; restore copies one song back as its library packs it.
TEST_F(Cli, DiffAndRestore) {
  // mod.dll differs from the original in song 4 and in the SysEx data, nothing else. The expected
  // outputs below rest on that: one song entry and one line about the SysEx data.
  WriteBytes(dir + "s9.bin", Unpacked(bank.slots[9]));
  ASSERT_EQ(Run({"insert", lib, "4", dir + "s9.bin", "-o", dir + "mod.dll", "-q"}).code, 0);
  WriteBytes(dir + "new.syx", ByteBuffer{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
  ASSERT_EQ(Run({"sysex-insert", dir + "mod.dll", dir + "new.syx", "-o", dir + "mod.dll", "-q"}).code, 0);

  CliResult r = Run({"diff", lib, dir + "mod.dll"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const song::SongFacts was = song::ComputeFacts(ModelOf(Unpacked(bank.slots[4])));
  const song::SongFacts now = song::ComputeFacts(ModelOf(Unpacked(bank.slots[9])));
  // The text looked for below has the form "records A -> B". It makes sense if the two songs
  // differ in their number of records, so that is made sure of first.
  ASSERT_NE(was.records.total, now.records.total);
  EXPECT_EQ(r.out.rfind(SongName(4, false) + ": ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("records " + std::to_string(was.records.total) + " -> " + std::to_string(now.records.total)),
            std::string::npos)
      << r.out;
  // Two line breaks mean two lines: one for song 4 and one for the SysEx data. Together with the
  // check of how the text begins, this leaves no room for a further song.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
  EXPECT_NE(r.out.find("\nSysEx init-data: differs\n"), std::string::npos) << r.out;

  r = Run({"diff", lib, dir + "mod.dll", "--json", "--long-titles"});
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  // In the JSON document "a" stands for the first library of the command line and "b" for the
  // second, and "changed" lists by name what differs. The name is the long title, as --long-titles
  // was given.
  ASSERT_EQ(j["songs"].size(), 1u);
  EXPECT_EQ(j["songs"][0]["id"], 4);
  EXPECT_EQ(j["songs"][0]["name"], SongName(4, true));
  EXPECT_EQ(j["songs"][0]["a"]["records"], was.records.total);
  EXPECT_EQ(j["songs"][0]["b"]["records"], now.records.total);
  EXPECT_EQ(j["songs"][0]["b"]["duration"]["ticks"], now.durationTicks);
  EXPECT_NE(std::find(j["songs"][0]["changed"].begin(), j["songs"][0]["changed"].end(), "records"),
            j["songs"][0]["changed"].end());
  EXPECT_EQ(j["initData"], true);

  r = Run({"diff", lib, lib});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "The libraries hold the same songs and SysEx init-data.\n");

  // restore: the slot takes the packed bytes as the other library holds them, so
  // the library is the one it was, and no larger than that.
  r = Run({"restore", dir + "mod.dll", "4", "--from", lib, "-o", dir + "restored.dll"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, kLoaded + "Song restored.\nDLL saved.\n");
  const SongBank restored = LoadFile(dir + "restored.dll");
  // The packed bytes are compared here, not the unpacked song as elsewhere, since restore has to
  // take them over without packing the song again. Each slot's data is cut to its size first.
  EXPECT_EQ(ByteBuffer(restored.slots[4].data.begin(), restored.slots[4].data.begin() + restored.slots[4].size),
            ByteBuffer(bank.slots[4].data.begin(), bank.slots[4].data.begin() + bank.slots[4].size));
  // The song no longer shows up as different, while the SysEx data still does: restoring a song
  // leaves the rest of the library alone.
  EXPECT_EQ(Run({"diff", lib, dir + "restored.dll"}).out, "SysEx init-data: differs\n");
  ASSERT_EQ(Run({"dump", lib, "4", dir + "s4.bin", "-q"}).code, 0);
  ASSERT_EQ(Run({"insert", dir + "mod.dll", "4", dir + "s4.bin", "-o", dir + "reinserted.dll", "-q"}).code, 0);
  // The other way to bring the song back is to dump it and insert the dump. That gives the same
  // music but packs it with the default method, and the library comes out larger than the restored
  // one.
  EXPECT_LT(ReadBytes(dir + "restored.dll").size(), ReadBytes(dir + "reinserted.dll").size());

  // What restore and diff are refused.
  WriteBytes(dir + "text.dll", {'h', 'i'});
  r = Run({"restore", dir + "mod.dll", "4", "--from", dir + "text.dll", "-o", dir + "r2.dll"});
  EXPECT_EQ(r.code, 1);
  // The status lines depend on how far the command got, so they are filtered out and the messages
  // alone are compared.
  EXPECT_EQ(ErrorAndWarningLines(r.err), ErrorLine(dir + "text.dll", "Not a Win32 DLL!") + NotWritten(dir + "r2.dll"));
  EXPECT_FALSE(FileExists(dir + "r2.dll"));
  r = Run({"diff", lib, dir + "text.dll"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, ErrorLine(dir + "text.dll", "Not a Win32 DLL!"));
  EXPECT_EQ(r.out, "");
  r = Run({"restore", dir + "mod.dll", "4", "-o", dir + "r2.dll"});
  // A missing --from is a mistake in the command line and gives code 2, unlike the unreadable
  // library above with its 1.
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--from is required"), std::string::npos) << r.err;
}

// Nothing to do is no failure: exit 0 and a line that says so, and nothing made.
// A pack-changes that fails on its inputs makes no folder either.
TEST_F(Cli, NothingToDoExitsWithZeroAndMakesNothing) {
  // The pack is made from the original and mod.dll and then applied to mod.dll itself, which holds
  // its songs already. The tool notices that and does not write a library equal to its input.
  WriteBytes(dir + "s9.bin", Unpacked(bank.slots[9]));
  ASSERT_EQ(Run({"insert", lib, "4", dir + "s9.bin", "-o", dir + "mod.dll", "-q"}).code, 0);
  ASSERT_EQ(Run({"pack-changes", lib, dir + "mod.dll", dir + "pack", "-q"}).code, 0);
  CliResult r = Run({"apply-changes", dir + "mod.dll", dir + "pack", "-o", dir + "again.dll"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, kLoaded + "Checking the mod pack ...\nThe library holds every change of the mod pack already.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(FileExists(dir + "again.dll"));

  WriteBytes(dir + "text.dll", {'h', 'i'});
  // The first row has nothing to pack and succeeds; the others fail because one of the libraries
  // is missing or is none. In none of them may a folder appear.
  const struct {
    std::string original, modded;
    int code;
  } cases[] = {
      {lib, lib, 0},
      {dir + "missing.dll", dir + "mod.dll", 1},
      {dir + "text.dll", dir + "mod.dll", 1},
      {lib, dir + "missing.dll", 1},
  };
  for (const auto& c : cases) {
    r = Run({"pack-changes", c.original, c.modded, dir + "new/folders/pack"});
    EXPECT_EQ(r.code, c.code) << c.original << " " << c.modded << ": " << r.err;
    // The pack's path is three levels deep and the topmost one is looked for, so a run that
    // created a part of the path would be found as well.
    EXPECT_FALSE(fs::exists(dir + "new")) << c.original << " " << c.modded;
  }
}

// ---- loops ----------------------------------------------------------------------

// A MIDI file at division 96 in bars of `beats` quarter notes (a time signature
// at tick 0 says so): an intro bar, a two-bar phrase played twice, an outro bar.
ByteBuffer RepeatingMid(int beats) {
  // With 4 beats a bar has 384 ticks: the intro lasts to 384, the phrase to 1152 and again to
  // 1920, the outro to 2304. With 3 beats a bar has 288 ticks and the phrase first sounds from 288
  // to 864.
  const std::uint32_t bar = 96u * static_cast<std::uint32_t>(beats);
  smf::Track t;
  // The four bytes of a time signature: the upper number, the lower one as a power of two (2 means
  // quarters), the MIDI clocks per metronome click and the 32nd notes per quarter.
  t.Meta(0, 0x58, std::string{static_cast<char>(beats), 2, 24, 8});
  // Each note ends where the next one starts, since the next one begins with distance 0. The
  // lengths given to this function therefore add up to the position in the song, with no gaps to
  // account for.
  const auto note = [&](int key, std::uint32_t length) { t.Ev(0, {0x90, key, 100}).Ev(length, {0x80, key, 0}); };
  note(50, bar);
  // Both passes are the same to the tick: two notes of half a bar, then one of a whole bar. The
  // intro and the outro use other keys, so that the repetition covers these four bars and no more.
  for (int pass = 0; pass < 2; ++pass) {
    note(60, bar / 2);
    note(62, bar / 2);
    note(64, bar);
  }
  note(70, bar);
  t.End();
  return smf::OneTrack(t);
}

TEST_F(Cli, ImportsTakeTheChosenLoop) {
  const ByteBuffer mid = RepeatingMid(4);
  WriteBytes(dir + "song.mid", mid);
  // The loop is read by ParseLoopChoice, which knows the forms of the --loop option, and then
  // handed to the converter. The test thus checks the way from the command line to the import, not
  // the import's rules.
  const auto importedWith = [&](const char* loop) {
    ConversionOptions options;
    options.loop = ParseLoopChoice(loop).choice;
    return ToBin(mid, options);
  };
  // Each form on the single-file conversion and the insert.
  for (const char* loop : {"auto", "none", "whole", "2-4", "2.3-4", "t384-t1152"}) {
    SCOPED_TRACE(loop);
    // "2-4" goes from the start of bar 2 to the start of bar 4, so the last number is the bar
    // after the loop. In bars of 384 ticks that is 384 to 1152, the range that "t384-t1152" names
    // in ticks.
    const ByteBuffer expected = importedWith(loop);
    CliResult r = Run({"mid2bin", dir + "song.mid", dir + "song.bin", "--loop", loop});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir + "song.bin"), expected);
    r = Run({"insert", lib, "7", dir + "song.mid", "-o", dir + "out.dll", "--loop", loop});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Unpacked(LoadFile(dir + "out.dll").slots[7]), expected);
  }
  // Makes sure the choices differ in their result. If the converter treated them alike, the
  // comparisons above would pass even with an option that does nothing.
  EXPECT_NE(importedWith("2-4"), importedWith("none"));
  EXPECT_EQ(bin::LoopFlag(importedWith("2-4")), 1);
  EXPECT_EQ(bin::LoopFlag(importedWith("none")), 0);

  // replace-all: every file imported with the loop.
  ASSERT_EQ(Run({"dump-all", lib, dir + "songs"}).code, 0);
  CliResult r = Run({"replace-all", lib, dir + "songs/", "-o", dir + "all.dll", "--loop", "whole"});
  ASSERT_EQ(r.code, 0) << r.err;
  const SongBank saved = LoadFile(dir + "all.dll");
  ConversionOptions whole;
  whole.loop.kind = LoopChoice::Kind::Whole;
  for (int id : {0, 60, 111}) {
    const std::size_t i = static_cast<std::size_t>(id);
    // The expected song is imported from the dumped file itself, which replace-all read too, with
    // the same choice of the whole song as its loop.
    EXPECT_EQ(Unpacked(saved.slots[i]), ToBin(ReadBytes(dir + "songs/" + SongFile(id, ".mid")), whole)) << id;
  }

  // A loop the file does not have fails the import and writes nothing.
  r = Run({"insert", lib, "7", dir + "song.mid", "-o", dir + "late.dll", "--loop", "2-9"});
  // The song has six bars, so bar 9 lies past its end. The rest of the message is left open; its
  // beginning names the file and the end of the loop as what is wrong.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("tarrow-midi: error: " + dir + "song.mid: The loop end, bar 9 "), std::string::npos) << r.err;
  EXPECT_FALSE(FileExists(dir + "late.dll"));
}

// Each option has one meaning wherever it applies: the views take the loop, the
// import options and the bars of a song as insert and set-loop do, and a file is
// given as FILE where a library song could be.
TEST_F(Cli, ViewsTakeTheOptionsOfTheCommandsTheyPreview) {
  const ByteBuffer mid = RepeatingMid(3);
  WriteBytes(dir + "song.mid", mid);
  // The MIDI file says 3/4 itself, so "2-4" means bars of 288 ticks here without a further option.
  // The result is also written as song.bin, so that the same song can be shown from both kinds of
  // file.
  ConversionOptions looped;
  looped.loop = ParseLoopChoice("2-4").choice;
  const ByteBuffer imported = ToBin(mid, looped);
  WriteBytes(dir + "song.bin", imported);
  // What set-loop 2-4 would store in song 8, in bars of 3 quarters.
  ByteBuffer withLoop = Unpacked(bank.slots[8]);
  // SetSongLoop takes the length by reference and may change it, and it returns an empty text when
  // it has succeeded. The buffer is cut to the new length afterwards, because the model below is
  // built from the whole buffer.
  auto length = static_cast<std::int32_t>(withLoop.size());
  ASSERT_EQ(
      SetSongLoop(withLoop, length, ParseLoopChoice("2-4").choice, bin::FixedBarMap(bin::Division(withLoop), 3), true),
      "");
  withLoop.resize(static_cast<std::size_t>(length));
  // `beatsPerBar` is what the view counts its bars in: 4 unless the option says otherwise, also
  // for the file in 3/4. It is separate from the bars in which the loop of a MIDI file is read.
  const struct {
    std::vector<std::string> args;
    ByteBuffer sequence;  // the song the view shows
    std::int32_t beatsPerBar;
  } cases[] = {
      {{"info", dir + "song.mid", "--loop", "2-4"}, imported, 4},
      {{"info", "--input", dir + "song.mid", "--loop", "2-4"}, imported, 4},
      {{"info", dir + "song.bin", "--beats-per-bar", "3"}, imported, 3},
      {{"info", lib, "8", "--loop", "2-4", "--beats-per-bar", "3"}, withLoop, 3},
      {{"events", lib, "8", "--loop", "2-4", "--beats-per-bar", "3"}, withLoop, 3},
      {{"events", dir + "song.mid", "--loop", "2-4"}, imported, 4},
  };
  for (const auto& c : cases) {
    const std::string what = ::testing::PrintToString(c.args);
    CliResult r = Run(c.args);
    ASSERT_EQ(r.code, 0) << what << ": " << r.err;
    EXPECT_EQ(r.err, "") << what;
    const song::Song model = ModelOf(c.sequence);
    // The first argument decides which of the two views the output is compared with; both get the
    // same model and the same bars.
    EXPECT_EQ(r.out, c.args[0] == "info" ? song::FactsToText(song::ComputeFacts(model, c.beatsPerBar))
                                         : song::EventsToText(model, c.beatsPerBar))
        << what;
  }
  // The loop the view shows is the one insert stores.
  ASSERT_EQ(Run({"insert", lib, "5", dir + "song.mid", "--loop", "2-4", "-o", dir + "o.dll"}).code, 0);
  // The preview from the file and the view of the stored song are compared as whole texts, so what
  // info shows before an insert is what the library holds after it.
  EXPECT_EQ(Run({"info", dir + "o.dll", "5"}).out, Run({"info", dir + "song.mid", "--loop", "2-4"}).out);
  // suggest-loops reads a BIN file too, in the bars --beats-per-bar gives it.
  WriteBytes(dir + "plain.bin", ToBin(mid, ConversionOptions{}));
  CliResult r = Run({"suggest-loops", dir + "plain.bin", "--beats-per-bar", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  // In bars of 3 x 96 = 288 ticks the phrase fills bars 2 and 3, which is 288 to 864 and two bars
  // long. The line break in front ties the match to the beginning of a row.
  EXPECT_NE(r.out.find("\n2-4\t2\t288-864\t"), std::string::npos) << r.out;
}

// The name of a song file gives its kind; --format is for names that give none,
// and a name that says otherwise is refused before anything is written.
TEST_F(Cli, SongFilesTakeTheirKindFromTheirName) {
  const ByteBuffer bin = Unpacked(bank.slots[6]);
  const ByteBuffer mid = ToMid(bin, ConversionOptions{});
  // The ending decides, in capitals too; an ending that is neither, such as .song, leaves it to
  // --format and without that to MIDI. Naming the format that the ending already gives is
  // accepted.
  const struct {
    std::vector<std::string> args;
    const char* file;
    ByteBuffer written;
  } cases[] = {
      {{"dump", lib, "6", dir + "y.bin"}, "y.bin", bin},
      {{"dump", lib, "6", dir + "y.BIN"}, "y.BIN", bin},
      {{"dump", lib, "6", dir + "y.mid"}, "y.mid", mid},
      {{"dump", lib, "6", dir + "y.song"}, "y.song", mid},
      {{"dump", lib, "6", dir + "z.song", "--format", "bin"}, "z.song", bin},
      {{"dump", lib, "6", dir + "z.bin", "--format", "bin"}, "z.bin", bin},
  };
  for (const auto& c : cases) {
    CliResult r = Run(c.args);
    EXPECT_EQ(r.code, 0) << c.file << ": " << r.err;
    EXPECT_EQ(ReadBytes(dir + c.file), c.written) << c.file;
  }
  // Each name is paired with the format it contradicts. For x.bin and "mid" the message says that
  // the name ends in .bin, not in .mid. No status line comes before it, so the refusal comes
  // before the library is loaded.
  for (const auto& [file, format] : {std::pair{"x.bin", "mid"}, std::pair{"x.mid", "bin"}}) {
    CliResult r = Run({"dump", lib, "6", dir + file, "--format", format});
    EXPECT_EQ(r.code, 1) << file;
    EXPECT_EQ(r.err, ErrorLine(dir + file, std::string("The file name ends in .") + (format[0] == 'm' ? "bin" : "mid") +
                                               ", not in ." + format + "!"));
    EXPECT_FALSE(FileExists(dir + file));
  }
  // insert reads a BIN file by its name, and refuses the name --format contradicts.
  CliResult r = Run({"insert", lib, "3", dir + "y.bin", "-o", dir + "o.dll"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Unpacked(LoadFile(dir + "o.dll").slots[3]), bin);
  r = Run({"insert", lib, "3", dir + "y.bin", "-o", dir + "o2.dll", "--format", "mid"});
  EXPECT_EQ(r.code, 1);
  // insert was to write a library, so its refusal ends with the line about that, which dump's does
  // not have.
  EXPECT_EQ(r.err, ErrorLine(dir + "y.bin", "The file name ends in .bin, not in .mid!") + NotWritten(dir + "o2.dll"));
  EXPECT_FALSE(FileExists(dir + "o2.dll"));
}

// Given twice, an option takes its last value, as a wrapper or an alias that adds
// one before the user's expects.
TEST_F(Cli, TheLastOfARepeatedOptionWins) {
  ConversionOptions five;
  five.exportLoopCount = 5;
  // Of the two loop counts the second one must win, while a switch given twice simply stays on.
  CliResult r =
      Run({"dump", lib, "8", dir + "a.mid", "--loops", "3", "--loops", "5", "--loop-ctrl111", "--loop-ctrl111"});
  ASSERT_EQ(r.code, 0) << r.err;
  five.loopCtrl111 = true;
  EXPECT_EQ(ReadBytes(dir + "a.mid"), ToMid(Unpacked(bank.slots[8]), five));
  // The ending .song tells no format, so the outcome depends on --format alone, and the last value
  // is the one that counts. With an ending of .mid the first value would have been refused as a
  // contradiction.
  r = Run({"dump", lib, "8", dir + "a.song", "--format", "bin", "--format", "mid"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir + "a.song"), ToMid(Unpacked(bank.slots[8]), ConversionOptions{}));
  WriteBytes(dir + "song.bin", Unpacked(bank.slots[70]));
  // "smallest" comes first and "store" last, so the file has to equal the result of the store
  // packer. -q and --quiet are one switch under two names and may stand together.
  r = Run({"pack", dir + "song.bin", dir + "s.cmp", "--pack", "smallest", "--pack", "store", "-q", "--quiet"});
  ASSERT_EQ(r.code, 0) << r.err;
  ByteBuffer stored;
  CompressSong(static_cast<std::int32_t>(Unpacked(bank.slots[70]).size()), Unpacked(bank.slots[70]), stored);
  EXPECT_EQ(ReadBytes(dir + "s.cmp"), stored);
  EXPECT_EQ(r.err, "");
}

TEST_F(Cli, SetLoopRewritesOneSong) {
  const ByteBuffer original = Unpacked(bank.slots[8]);
  // One row per form of the loop or option. `beatsPerBar` and `fix` repeat what `options` says,
  // for the calculation in this process; a row whose option and value disagree would compare two
  // different loops.
  const struct {
    std::vector<std::string> options;
    const char* loop;
    std::int32_t beatsPerBar;
    bool fix;
  } cases[] = {
      {{}, "2-4", 4, true},
      {{}, "2.3-3", 4, true},
      {{"--no-fix-loops"}, "2-4", 4, false},
      {{"--beats-per-bar", "3"}, "2-4", 3, true},
      {{}, "t100-t700", 4, true},
      {{}, "whole", 4, true},
      {{}, "none", 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loop);
    std::vector<std::string> args = {"set-loop", lib, "8", c.loop, "-o", dir + "out.dll"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliResult r = Run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kLoaded + "Loop applied.\nDLL saved.\n");
    // The expected song is made with the same function and a map of equal bars from the song's own
    // division. At division 96 the loop 2-4 is 384 to 1152 in bars of four quarters and 288 to 864
    // in bars of three.
    ByteBuffer expected = original;
    auto length = static_cast<std::int32_t>(expected.size());
    ASSERT_EQ(SetSongLoop(expected, length, ParseLoopChoice(c.loop).choice,
                          bin::FixedBarMap(bin::Division(original), c.beatsPerBar), c.fix),
              "");
    const SongBank saved = LoadFile(dir + "out.dll");
    EXPECT_EQ(Unpacked(saved.slots[8]), expected);
    // "none" is the one choice that clears the loop flag; the other forms leave it at 1.
    EXPECT_EQ(bin::LoopFlag(expected), std::string(c.loop) == "none" ? 0 : 1);
    for (int id : {0, 7, 9, 111})
      EXPECT_EQ(Unpacked(saved.slots[static_cast<std::size_t>(id)]),
                Unpacked(bank.slots[static_cast<std::size_t>(id)]));
  }
  // A loop past the song's end: nothing written.
  CliResult r = Run({"set-loop", lib, "8", "2-900", "-o", dir + "late.dll"});
  EXPECT_EQ(r.code, 1);
  // The library is named as the file at fault, since the song has no file of its own. The
  // comparison stops after the bar's number, so the rest of the sentence is free.
  EXPECT_EQ(r.err.rfind(kLoaded + "tarrow-midi: error: " + lib + ": The loop end, bar 900", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(NotWritten(dir + "late.dll")), std::string::npos) << r.err;
  EXPECT_FALSE(FileExists(dir + "late.dll"));
}

TEST_F(Cli, SuggestLoopsFindsTheRepeatedPhrase) {
  // In 4/4 and in 3/4: bars 2 and 3 come again in bars 4 and 5.
  for (int beats : {4, 3}) {
    SCOPED_TRACE(beats);
    // A bar is 384 ticks for 4 beats and 288 for 3. The loop starts one bar into the song and ends
    // three bars in, hence the factors 1 and 3 below.
    const std::int64_t bar = 96 * beats;
    WriteBytes(dir + "song.mid", RepeatingMid(beats));
    CliResult r = Run({"suggest-loops", dir + "song.mid"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The file sets no tempo, so a quarter lasts half a second, the default of MIDI files. In 4/4
    // the loop has 8 quarters, 4.000 seconds, and starts after 4 quarters at 2.000. In 3/4 it has
    // 6 quarters, 3.000 seconds, and starts at 1.500.
    EXPECT_EQ(r.out, "LOOP\tBARS\tTICKS\tSECONDS\tSTARTS AT\tREPEATED BARS\n2-4\t2\t" + std::to_string(bar) + "-" +
                         std::to_string(3 * bar) + "\t" + (beats == 4 ? "4.000\t2.000" : "3.000\t1.500") +
                         "\t2 (the whole loop)\n");
    EXPECT_EQ(r.err, "");
    r = Run({"suggest-loops", dir + "song.mid", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["beatsPerBar"], beats);
    ASSERT_EQ(j["suggestions"].size(), 1u);
    EXPECT_EQ(j["suggestions"][0]["start"]["bar"], 2);
    EXPECT_EQ(j["suggestions"][0]["end"]["tick"], 3 * bar);
    EXPECT_EQ(j["suggestions"][0]["lengthBars"], 2);
  }

  // The same song in the library, where the bars are those --beats-per-bar gives.
  ASSERT_EQ(Run({"insert", lib, "5", dir + "song.mid", "-o", dir + "out.dll"}).code, 0);
  // song.mid is the one of the loop's last pass, in 3/4. In the library the bars have to be given
  // again, and with 3 beats the start is found at tick 288 as before.
  CliResult r = Run({"suggest-loops", dir + "out.dll", "5", "--beats-per-bar", "3", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_EQ(j["suggestions"].size(), 1u);
  EXPECT_EQ(j["suggestions"][0]["start"]["tick"], 288);
  r = Run({"suggest-loops", dir + "out.dll", "5"});
  // Without the option the bars have 384 ticks. The phrase repeats after 576, which is one bar and
  // a half, so it does not fall on whole bars and the loop 2-4 is not suggested.
  EXPECT_EQ(r.out.find("2-4"), std::string::npos) << r.out;

  // A song that repeats nothing.
  r = Run({"suggest-loops", lib, "0"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "No section of the song repeats: there is no loop to suggest.\n");
  r = Run({"suggest-loops", lib, "0", "--json"});
  EXPECT_EQ(nlohmann::json::parse(r.out, nullptr, false)["suggestions"], nlohmann::json::array());

  // A song past the 65,536 bars the search goes through is not said to repeat
  // nothing: it is too long to search, in the library and as a file.
  const auto longSong = [](std::int64_t bars) {
    // Two short notes with a long silence between them. The second one starts 96 + 384 x bars
    // ticks into the song and ends 96 later: for 70000 that is tick 26,880,192, which lies in bar
    // 70001, the number in the message below.
    return smf::OneTrack(smf::Track{}
                             .Ev(0, {0x90, 60, 100})
                             .Ev(96, {0x80, 60, 0})
                             .Ev(static_cast<std::uint32_t>(96 * 4 * bars), {0x90, 62, 100})
                             .Ev(96, {0x80, 62, 0})
                             .End());
  };
  WriteBytes(dir + "long.mid", longSong(70000));
  ASSERT_EQ(Run({"-q", "insert", lib, "9", dir + "long.mid", "-o", dir + "long.dll"}).code, 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"suggest-loops", dir + "long.mid"},
                                               std::vector<std::string>{"suggest-loops", dir + "long.dll", "9"}}) {
    r = Run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // Both forms give the same sentence and name what was passed first after the subcommand: the
    // MIDI file in one case, the library in the other.
    EXPECT_EQ(r.err, ErrorLine(args[1],
                               "The song is too long to search for loops: it lasts 70001 bars, and at most "
                               "65536 are searched!"));
  }
  // This song lasts 65001 bars, within the 65536, so the search runs and finds nothing. The limit
  // is seen from both sides with songs of the same shape.
  WriteBytes(dir + "long.mid", longSong(65000));
  r = Run({"suggest-loops", dir + "long.mid"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "No section of the song repeats: there is no loop to suggest.\n");

  // A file that is no MIDI file.
  WriteBytes(dir + "junk.mid", ByteBuffer{1, 2, 3});
  r = Run({"suggest-loops", dir + "junk.mid"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(dir + "junk.mid"), std::string::npos) << r.err;
}

// ---- the manual page and the bash completion the build writes ---------------------

#if defined(TARROW_CLI_MAN_PAGE) && defined(TARROW_CLI_COMPLETION)

// The subcommands `tarrow-midi --help` lists, in its order.
std::vector<std::string> ListedSubcommands(const std::string& help) {
  // Reads the names out of the help so that the tests below follow the program when a subcommand
  // is added. The list starts after its heading and ends at the first empty line; the first word
  // of each row is the name. Without the heading the result is empty.
  std::vector<std::string> names;
  std::istringstream lines(help);
  std::string line;
  bool inList = false;
  while (std::getline(lines, line)) {
    if (line == "Subcommands:") {
      inList = true;
    } else if (inList && line.empty()) {
      break;
    } else if (inList && line.rfind("   ", 0) != 0) {  // not the wrapped rest of a help line
      std::istringstream words(line);
      std::string name;
      words >> name;
      names.push_back(name);
    }
  }
  return names;
}

// Splits a text into its lines and drops the empty ones. The completion script relies on that:
// with nothing to offer, its printf still prints one empty line, which has to count as no offer.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Asks the shell whether it finds the program. The name goes into the command as it stands, so it
// has to be a plain word.
bool HaveProgram(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(Cli, ManPageRendersAndTellsEverySubcommand) {
  if (!HaveProgram("man")) GTEST_SKIP() << "man is not installed";
  const std::vector<std::string> subcommands = ListedSubcommands(Run({"--help"}).out);
  // The checks below loop over these names and would pass without testing anything if the list
  // were empty.
  ASSERT_GE(subcommands.size(), 2u);
  // man formats the page from the given file. A fixed width keeps the line breaks the same
  // wherever the test runs, and --warnings sends the formatter's complaints to stderr, which has
  // to be empty.
  CliResult page =
      Shell("env", {"MANWIDTH=100", "MAN_KEEP_FORMATTING=0", "man", "--warnings", "-l", TARROW_CLI_MAN_PAGE});
  EXPECT_EQ(page.code, 0) << page.err;
  EXPECT_EQ(page.err, "");
  // man marks bold and italics with backspaces when its output is no terminal.
  std::string text;
  // Undoes the overstriking: a bold N comes as N, backspace, N, and an underlined x as underscore,
  // backspace, x. The backspace removes the character before it and the one after it is kept.
  for (char c : page.out) {
    if (c == '\b' && !text.empty()) {
      text.pop_back();
    } else {
      text.push_back(c);
    }
  }
  EXPECT_NE(text.find("TARROW-MIDI(1)"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("tarrow-midi ") + kProgramVersion), std::string::npos);
  for (const std::string& name : subcommands) {
    // The name has to stand on a line of its own, three spaces in, which is how the page sets a
    // heading for it; the word somewhere in a sentence would not be enough.
    EXPECT_NE(text.find("\n   " + name + "\n"), std::string::npos) << name;
    EXPECT_NE(text.find("tarrow-midi " + name + " "), std::string::npos) << name;
  }
  for (const char* option : {"-o, --output PATH", "--format mid|bin", "--xg-drums", "(needs --standardize)", "--quiet",
                             "EXIT STATUS", "EXAMPLES", "SEE ALSO", "fluidsynth(1)", "OPTIONS BY SUBCOMMAND",
                             "--loop auto|none|whole|FROM-TO", "--beats-per-bar N"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
#ifdef TARROW_HAVE_PLAYBACK
  EXPECT_NE(text.find("ENVIRONMENT\n       TARROW_SOUNDFONT"), std::string::npos);
  EXPECT_NE(text.find("--rate HZ"), std::string::npos);
  EXPECT_NE(text.find("8000 to 96000"), std::string::npos);
#endif

  // The table of options by subcommand says what each subcommand's help lists:
  // every option there, and no other.
  const std::size_t table = text.find("OPTIONS BY SUBCOMMAND");
  ASSERT_NE(table, std::string::npos);
  std::map<std::string, std::set<std::string>> byTable;  // "-o, --output": the subcommands
  // Cuts the table out of the page, from its heading to the next section, so that words of other
  // sections are not read as rows.
  std::istringstream rows(text.substr(table, text.find("\nLOOPS ON IMPORT", table) - table));
  std::size_t column = std::string::npos;  // where the subcommands start
  std::string option;
  for (std::string row; std::getline(rows, row);) {
    // The first row with the heading of the second column tells where that column starts; the rows
    // after it are cut at this position. Lines before it are passed over.
    if (column == std::string::npos) {
      column = row.find("Subcommands");
      continue;
    }
    if (row.size() <= column) continue;
    std::string left = row.substr(0, column);
    // Takes the spaces off both ends. If the left part is nothing but spaces the first step
    // empties it; the second then searches in vain, and npos + 1 is 0, which erases nothing from
    // the empty text.
    left.erase(0, left.find_first_not_of(' '));
    left.erase(left.find_last_not_of(' ') + 1);
    if (!left.empty() && left[0] != '-') continue;  // the rule under the heading
    // A row whose left part is empty continues the list of subcommands of the option above it, so
    // the option is kept from the row before.
    if (!left.empty()) option = left;
    std::istringstream names(row.substr(column));
    for (std::string name; names >> name;) {
      // The names are separated by a comma and a space. The space ends the word and the comma is
      // still attached to it.
      if (name.back() == ',') name.pop_back();
      byTable[option].insert(name);
    }
  }
  // The options of each subcommand's help: the names that begin its rows.
  std::map<std::string, std::set<std::string>> byHelp;
  for (const std::string& name : subcommands) {
    std::istringstream lines(Run({"help", name}).out);
    bool inOptions = false;
    for (std::string line; std::getline(lines, line);) {
      // Once the heading has been seen it stays in force to the end of the help. Rows of options
      // start with two spaces and a dash; wrapped lines and headings do not and are passed over.
      inOptions = inOptions || line == "Options:";
      if (!inOptions || line.rfind("  -", 0) != 0) continue;
      std::istringstream words(line);
      std::string term;
      // Collects the names of one option. From "-o, --output PATH" it takes "-o," and goes on
      // because of the comma, takes "--output" and stops, so the key is "-o, --output" as in the
      // table.
      for (std::string word; words >> word && word[0] == '-';) {
        term += (term.empty() ? "" : " ") + word;
        if (word.back() != ',') break;
      }
      byHelp[term].insert(name);
    }
  }
  // The two maps are compared as a whole, so an option missing from the page and one that the page
  // invents both fail, as does a subcommand listed for the wrong option.
  EXPECT_EQ(byTable, byHelp);
}

// The help shows what a value is and its default, in the tool's words: none of
// the parser's type names, ranges or flags.
TEST_F(Cli, HelpTellsValuesInItsOwnWords) {
  // Goes through the help of each subcommand in two ways: a list of words that the parser would
  // print by itself, and a search for defaults attached to a value's name.
  const std::vector<std::string> subcommands = ListedSubcommands(Run({"--help"}).out);
  for (const std::string& name : subcommands) {
    const std::string help = Run({"help", name}).out;
    for (const char* leaked : {"REQUIRED", "TEXT", "FLOAT", "INT ", "UINT", " in [", "Needs:", "Excludes:", "(1x)",
                               ":FLOAT", "Positionals:"})
      EXPECT_EQ(help.find(leaked), std::string::npos) << name << " shows " << leaked << ":\n" << help;
    // A default glued to the value's name ("N=2", "{mid,bin}=mid", "[0 - 600]=8").
    for (std::size_t at = help.find('='); at != std::string::npos; at = help.find('=', at + 1)) {
      const char before = at > 0 ? help[at - 1] : ' ';
      // The equals sign is refused when a capital letter or a closing bracket stands before it and
      // a letter or digit after it. "N=2" is refused; "--fade=3" would pass, since a small letter
      // comes before the sign.
      EXPECT_FALSE((std::isupper(static_cast<unsigned char>(before)) || before == '}' || before == ']') &&
                   at + 1 < help.size() && std::isalnum(static_cast<unsigned char>(help[at + 1])))
          << name << ":\n"
          << help;
    }
  }
#ifdef TARROW_HAVE_PLAYBACK
  // The sound options belong to a build with playback. Their ranges and defaults are checked as
  // the help words them, such as a rate from 8000 to 96000.
  const std::string render = Run({"help", "render"}).out;
  EXPECT_NE(render.find("--rate HZ"), std::string::npos) << render;
  EXPECT_NE(render.find("8000 to 96000 (default: 44100)"), std::string::npos) << render;
  EXPECT_NE(render.find("0 to 600 (default: 10)"), std::string::npos) << render;
#endif
  // From the build folder the help says how to read the page the build wrote.
  EXPECT_NE(Run({"--help"}).out.find(std::string("'man -l ") + TARROW_CLI_MAN_PAGE + "'"), std::string::npos);
}

TEST_F(Cli, BashCompletionLoadsAndCompletes) {
  if (!HaveProgram("bash")) GTEST_SKIP() << "bash is not installed";
  // Loads the script as bash-completion would, finds the function it registered
  // for the tool, and completes the last word as if Tab had been pressed there.
  const std::string driver = dir + "complete.sh";
  // The script's own exit codes tell which step failed: 3 for loading, 4 for no registered
  // completion, 5 for the function itself. The function's name is what follows "-F " in the output
  // of complete -p, up to the next space. The arguments become the words of the command line, with
  // the cursor on the last.
  const std::string script =
      "source \"$1\" || exit 3\n"
      "shift\n"
      "spec=$(complete -p tarrow-midi) || exit 4\n"
      "function=${spec#*-F }\n"
      "function=${function%% *}\n"
      "COMP_WORDS=(\"$@\")\n"
      "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
      "\"$function\" || exit 5\n"
      "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  WriteBytes(driver, ByteBuffer(script.begin(), script.end()));
  // A folder and a file whose names start alike. Completing "songs" offers both where a file may
  // stand and the folder alone where a folder is needed, so the two kinds of argument can be told
  // apart.
  fs::create_directory(dir + "songsdir");
  WriteBytes(dir + "songsfile", {1});

  // The song ids that begin with 1, from 0 to 111: the 1 itself, 10 to 19, and 100 to 111, which
  // makes 23.
  std::vector<std::string> songIds;
  for (const char* id : {"1",   "10",  "11",  "12",  "13",  "14",  "15",  "16",  "17",  "18",  "19", "100",
                         "101", "102", "103", "104", "105", "106", "107", "108", "109", "110", "111"})
    songIds.push_back(id);
  // Each row is a command line and what Tab must offer for its last word. The row with "=" as a
  // word of its own is how bash splits "--format=b". A number such as the one after --loops gets
  // no offer.
  const struct {
    std::vector<std::string> words;  // after "tarrow-midi"; the last is the one completed
    std::vector<std::string> offered;
  } cases[] = {
      {{""}, ListedSubcommands(Run({"--help"}).out)},
      {{"du"}, {"dump", "dump-all"}},
      {{"-q", "rep"}, {"replace-all"}},
      {{"help", "sysex"}, {"sysex-dump", "sysex-insert"}},
      {{"dump", lib, "1"}, songIds},
      {{"insert", "-o", dir + "o.dll", lib, "11"}, {"11", "110", "111"}},
      {{"dump", "--format", ""}, {"mid", "bin"}},
      {{"dump", "--format", "=", "b"}, {"bin"}},
      {{"mid2bin", "--controllers", "g"}, {"gm", "gs-xg"}},
      {{"insert", "--no-"}, {"--no-fix-loops", "--no-uncommon-ctrls", "--no-bank-select-ch10"}},
      {{"list", "--j"}, {"--json"}},
      {{"dump", dir + "MIDIOUT.D"}, {dir + "MIDIOUT.DLL"}},
      {{"dump-all", lib, dir + "songs"}, {dir + "songsdir"}},
      {{"pack", dir + "songs"}, {dir + "songsdir", dir + "songsfile"}},
      {{"dump", "--loops", ""}, {}},
      {{"insert", "--loop", ""}, {"auto", "none", "whole"}},
      {{"info", "--loop", "w"}, {"whole"}},
  };
  // Both lists are sorted before they are compared, since the order of the offers is of no
  // concern. stderr has to stay empty, because whatever a completion prints there would land in
  // the user's command line.
  const auto complete = [&](const std::vector<std::string>& words, const std::vector<std::string>& wanted) {
    std::vector<std::string> args{driver, TARROW_CLI_COMPLETION, "tarrow-midi"};
    args.insert(args.end(), words.begin(), words.end());
    CliResult r = Shell("bash", args);
    const std::string what = ::testing::PrintToString(words);
    EXPECT_EQ(r.code, 0) << what << ": " << r.err;
    EXPECT_EQ(r.err, "") << what;
    std::vector<std::string> offered = Lines(r.out);
    std::vector<std::string> expected = wanted;
    std::sort(offered.begin(), offered.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(offered, expected) << what;
  };
  for (const auto& c : cases) complete(c.words, c.offered);

  // Every positional argument of every subcommand completes what it takes: a file,
  // a folder, a song id, a loop word; where the forms differ, by the first argument.
  const std::string part = dir + "songs";
  const std::vector<std::string> files = {dir + "songsdir", dir + "songsfile"}, folders = {dir + "songsdir"},
                                 ids = {"11", "110", "111"};
  // One row or more per subcommand, each completing a certain argument. For "info" and its like
  // the first argument decides: after a library a song id is offered, while the first argument
  // itself is a file.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> positionals = {
      {{"demo-library", part}, files},
      {{"list", part}, files},
      {{"dump", lib, "11"}, ids},
      {{"dump", lib, "4", part}, files},
      {{"insert", lib, "11"}, ids},
      {{"insert", lib, "4", part}, files},
      {{"info", lib, "11"}, ids},
      {{"info", part}, files},
      {{"events", lib, "11"}, ids},
      {{"check", part}, files},
      {{"sysex-dump", lib, part}, files},
      {{"sysex-insert", lib, part}, files},
      {{"pack", "a.bin", part}, files},
      {{"unpack", part}, files},
      {{"bin2mid", "a.bin", part}, files},
      {{"mid2bin", part}, files},
      {{"dump-all", lib, part}, folders},
      {{"replace-all", lib, part}, folders},
      {{"set-loop", lib, "11"}, ids},
      {{"set-loop", lib, "4", "w"}, {"whole"}},
      {{"set-loop", lib, "4", ""}, {"whole", "none"}},
      {{"suggest-loops", lib, "11"}, ids},
      {{"suggest-loops", part}, files},
      {{"pack-changes", lib, part}, files},
      {{"pack-changes", lib, lib, part}, folders},
      {{"apply-changes", lib, part}, folders},
      {{"restore", lib, "11"}, ids},
      {{"restore", lib, "4", "--from", part}, files},
      {{"diff", lib, part}, files},
#ifdef TARROW_HAVE_PLAYBACK
      {{"render", lib, "11"}, ids},
      {{"render", lib, "4", part}, files},
      {{"render", dir + "tune.mid", part}, files},
      {{"render", dir + "TUNE.BIN", part}, files},
      {{"render-all", lib, part}, folders},
      {{"render", "--format", ""}, {"wav", "flac", "ogg"}},
#endif
      {{"help", "in"}, {"info", "insert"}},
  };
  for (const auto& [words, wanted] : positionals) complete(words, wanted);
  for (const std::string& name : ListedSubcommands(Run({"--help"}).out)) {
    // A subcommand that the help lists but no row starts with fails the test, so a new one cannot
    // be added without a case for its completion.
    const bool covered =
        std::any_of(positionals.begin(), positionals.end(), [&](const auto& c) { return c.first.front() == name; });
    EXPECT_TRUE(covered) << name << " has no completion case";
  }
}

#endif

#ifdef TARROW_HAVE_PLAYBACK

// What an independent reader (python3-soundfile, on libsndfile) finds in an audio
// file: rate, channels, frames, container, loudest 16-bit sample.
struct AudioInfo {
  // The zeros and the empty format stay when the reader could not be run or failed. A test that
  // then compares the rate or the format sees a difference, so the failure does not pass
  // unnoticed.
  int rate = 0;
  int channels = 0;
  std::int64_t frames = 0;
  std::string format;
  int peak = 0;
};

// Writes a small Python script into the test folder, runs it on the file and reads its one line of
// output back. The paths are put between single quotes by hand, so they must not hold such a quote
// themselves.
AudioInfo ReadAudio(const std::string& dir, const std::string& path) {
  const std::string script = dir + "read_audio.py";
  // The stream is a temporary: it is closed at the end of this statement, so the script is
  // complete on disk before Python is started. In the script an empty file counts as a peak of 0,
  // since max fails on an empty list.
  std::ofstream(script) << "import array, sys, soundfile\n"
                           "f = soundfile.SoundFile(sys.argv[1])\n"
                           "a = array.array('h')\n"
                           "a.frombytes(bytes(f.buffer_read(dtype='int16')))\n"
                           "print(f.samplerate, f.channels, f.frames, f.format, max([abs(x) for x in a] or [0]))\n";
  const std::string out = dir + "audio_info.txt";
  std::string command = PythonWith("soundfile") + " '" + script + "' '" + path + "' > '" + out + "'";
  AudioInfo info;
  if (std::system(command.c_str()) != 0) return info;
  // The order of the fields is that of the script's print line; the two have to be changed
  // together.
  std::istringstream(Slurp(out)) >> info.rate >> info.channels >> info.frames >> info.format >> info.peak;
  return info;
}

// The frames a render lasts: intro, `loops` passes and the fade (for demo songs,
// whose later passes repeat the first).
std::int64_t LoopedFrames(const ByteBuffer& bin, int rate, int loops, double fade) {
  const song::SongResult r = song::BuildSong(bin);
  EXPECT_TRUE(r.ok() && r.song.loop) << r.error;
  // A song that cannot be built or has no loop gives -1, a length that no file has, so the
  // caller's comparison fails too.
  if (!r.ok() || !r.song.loop) return -1;
  // The intro, then passes of the loop's length on the synth's 64-frame grid.
  const std::int64_t start = FrameAt(r.song.loop->startSeconds, rate), end = FrameAt(r.song.loop->endSeconds, rate);
  // One pass is put on the grid and then multiplied, as each pass starts on it. Rounding the sum
  // of all passes instead could give a different number. The fade adds its own frames: 1.5 seconds
  // at 22050 Hz are 33075.
  return start + loops * PassOnGrid(end - start) + FrameAt(fade, rate);
}

class CliRender : public Cli {
 protected:
  // The library is prepared first, then the test is skipped if there is no SoundFont or no way to
  // read the audio back. A skip in SetUp keeps the body of the test from running.
  void SetUp() override {
    Cli::SetUp();
    if (TestSoundFont().empty()) GTEST_SKIP() << "no test SoundFont";
    if (PythonWith("soundfile").empty()) GTEST_SKIP() << "no python3-soundfile to read the files back";
  }
};

TEST_F(CliRender, SongsBecomeAudioFilesOfTheirLength) {
  // `options` is what goes on the command line; `rate`, `loops` and `fade` are what has to come
  // out of it. The first case gives no options, so its values are the defaults of the tool: 44100
  // Hz, two passes, ten seconds of fade.
  struct Case {
    const char* file;
    const char* format;
    std::vector<std::string> options;
    int rate, loops;
    double fade;
  };
  const Case cases[] = {
      {"song.wav", "WAV", {}, 44100, 2, 10.0},
      {"song.flac", "FLAC", {"--rate", "22050", "--loops", "3", "--fade", "1.5"}, 22050, 3, 1.5},
      {"song.WAV", "WAV", {"--rate", "8000", "--loops", "1", "--fade", "0"}, 8000, 1, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = {"render", lib, "60", dir + c.file, "--soundfont", TestSoundFont()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliResult r = Run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kLoaded + "Rendering ...\nSong rendered.\n");
    const AudioInfo info = ReadAudio(dir, dir + c.file);
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, c.format);
    // The length is exact to the frame. Together with the rate it shows that the number of passes
    // and the fade were both taken from the options.
    EXPECT_EQ(info.frames, LoopedFrames(Unpacked(bank.slots[60]), c.rate, c.loops, c.fade));
    EXPECT_GT(info.peak, 300);  // not silent
  }
}

// Standard output has no file name to take the format from: --format names it,
// and the status lines go to standard error.
TEST_F(CliRender, StandardOutputTakesTheFormatFromTheOption) {
  // The audio arrives on stdout and is written to a file from there for the reader. As the status
  // lines are on stderr, nothing but the file's bytes is in it, which the format and the exact
  // length confirm.
  CliResult r = Run(
      {"render", lib, "60", "-", "--format", "flac", "--soundfont", TestSoundFont(), "--loops", "1", "--fade", "0"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, kLoaded + "Rendering ...\nSong rendered.\n");
  WriteBytes(dir + "piped.flac", ByteBuffer(r.out.begin(), r.out.end()));
  const AudioInfo info = ReadAudio(dir, dir + "piped.flac");
  EXPECT_EQ(info.format, "FLAC");
  EXPECT_EQ(info.frames, LoopedFrames(Unpacked(bank.slots[60]), 44100, 1, 0.0));
}

TEST_F(CliRender, BinAndMidiFilesRenderToo) {
  // A song without a loop ends after its last note's release; a MIDI file is
  // imported first, so its loop plays as the game would play it.
  int noLoop = -1;
  // Takes the first demo song that can be built and has no loop. The check after the search is
  // needed because the id is used as an index, and -1 would be none.
  for (int id = 0; id < kSongCount && noLoop < 0; ++id) {
    const song::SongResult r = song::BuildSong(Unpacked(bank.slots[static_cast<std::size_t>(id)]));
    if (r.ok() && !r.song.loop) noLoop = id;
  }
  ASSERT_GE(noLoop, 0);
  const ByteBuffer bin = Unpacked(bank.slots[static_cast<std::size_t>(noLoop)]);
  WriteBytes(dir + "plain.bin", bin);
  CliResult r = Run({"render", "--input", dir + "plain.bin", dir + "plain.wav", "--soundfont", TestSoundFont()});
  EXPECT_EQ(r.code, 0);
  // An FM song asks for bank 8, which the General MIDI SoundFont lacks.
  EXPECT_EQ(r.err, "Rendering ...\nThe SoundFont " + TestSoundFont() +
                       " has no bank 8 (bank 0 was played instead).\nFile rendered.\n");
  EXPECT_EQ(r.out, "");
  const double seconds = song::BuildSong(bin).song.endSeconds;
  AudioInfo info = ReadAudio(dir, dir + "plain.wav");
  // Without a loop the length depends on how long the last notes ring, so it is held between two
  // limits: later than the song's last tick, and less than the longest tail the program allows
  // after it.
  EXPECT_GT(info.frames, FrameAt(seconds, 44100));
  EXPECT_LT(info.frames, FrameAt(seconds + kMaxTailSeconds, 44100));
  EXPECT_GT(info.peak, 300);

  ASSERT_EQ(Run({"dump", lib, "61", dir + "looped.mid"}).code, 0);
  r = Run({"render", "--input", dir + "looped.mid", dir + "looped.flac", "--soundfont", TestSoundFont(), "--rate",
           "16000", "--loops", "1", "--fade", "2"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "Rendering ...\nFile rendered.\n");
  info = ReadAudio(dir, dir + "looped.flac");
  EXPECT_EQ(info.rate, 16000);
  // The expected length comes from importing the file as the tool does and reading the loop of the
  // result, with one pass and two seconds of fade at 16000 Hz.
  EXPECT_EQ(info.frames, LoopedFrames(ToBin(ReadBytes(dir + "looped.mid"), ConversionOptions{}), 16000, 1, 2.0));
  EXPECT_GT(info.peak, 300);
}

// The file to render is read once, as info reads it: from standard input, and
// from a pipe that cannot be read twice (bash's <(cat FILE)).
TEST_F(CliRender, AnInputFromAStreamRendersAsTheFileDoes) {
  const std::string song = dir + "song.mid";
  ASSERT_EQ(Run({"-q", "dump", lib, "61", song}).code, 0);
  const std::vector<std::string> fast = {"--soundfont", TestSoundFont(), "--rate", "8000", "--loops",
                                         "1",           "--fade",        "0"};
  // The file rendered by its name is the pattern that the other ways of input are compared with.
  // The low rate and the single pass keep the runs short.
  std::vector<std::string> args = {"-q", "render", "--input", song, dir + "file.wav"};
  args.insert(args.end(), fast.begin(), fast.end());
  ASSERT_EQ(Run(args).code, 0);
  // Positions 3 and 4 are the input and the output in the list above. Only these two change; the
  // song now comes in on standard input, from the file that Run is given.
  args[3] = "-";
  args[4] = dir + "stdin.wav";
  CliResult r = Run(args, song);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir + "stdin.wav"), ReadBytes(dir + "file.wav"));
#ifndef _WIN32
  std::string line;
  // The command line is put together by hand: the paths are quoted, while the <( ) around cat has
  // to stay unquoted for bash to act on it. That syntax is not in plain sh, hence the call of bash
  // below.
  AppendQuoted(line, CliPath());
  line += " -q render --input <(cat ";
  AppendQuoted(line, song);
  line += ") ";
  AppendQuoted(line, dir + "pipe.wav");
  for (const std::string& option : fast) {
    line.push_back(' ');
    AppendQuoted(line, option);
  }
  r = Shell("bash", {"-c", line});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir + "pipe.wav"), ReadBytes(dir + "file.wav"));
#endif
}

TEST_F(CliRender, RenderAllWritesEverySongAsRenderDoes) {
  const std::string folder = dir + "audio";
  const std::vector<std::string> options = {"--soundfont", TestSoundFont(), "--rate", "8000", "--loops",
                                            "1",           "--fade",        "0.5"};
  // Three jobs render at once, and the results are compared with songs rendered one at a time. The
  // order in which the threads finish must not show in the files or in the messages.
  std::vector<std::string> args = {"render-all", lib, folder, "--format", "flac", "--jobs", "3"};
  args.insert(args.end(), options.begin(), options.end());
  CliResult r = Run(args);
  EXPECT_EQ(r.code, 0);
  // What the SoundFont lacked is said once for all the songs.
  EXPECT_EQ(r.err, kLoaded + "Rendering all files ...\nThe SoundFont " + TestSoundFont() +
                       " has no bank 8 (bank 0 was played instead).\nDone.\n");
  EXPECT_EQ(r.out, "");
  // Counts the files with the right ending; there has to be one for each song.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.path().extension() == ".flac" ? 1u : 0u;
  EXPECT_EQ(files, static_cast<std::size_t>(kSongCount));
  for (int id : {0, 55, 60, 111}) {
    SCOPED_TRACE(id);
    const std::string file = folder + "/" + SongFile(id, ".flac");
    const AudioInfo info = ReadAudio(dir, file);
    EXPECT_EQ(info.rate, 8000);
    EXPECT_EQ(info.format, "FLAC");
    EXPECT_GT(info.peak, 100);
    // Rendered on another thread among others, the same bytes as alone.
    std::vector<std::string> one = {"render", lib, std::to_string(id), dir + "one.flac"};
    one.insert(one.end(), options.begin(), options.end());
    ASSERT_EQ(Run(one).code, 0);
    // The same song rendered alone with the same options gives the same bytes, so the songs share
    // no state that would leak from one into another.
    EXPECT_EQ(ReadBytes(file), ReadBytes(dir + "one.flac"));
  }
}

#ifndef _WIN32
// Audio files follow the rules of every output: render-all writes only new names and
// regular files into its folder, and no render writes over the file it renders.
TEST_F(CliRender, AudioFilesNeverReplaceAnInputOrLeaveTheirFolder) {
  const std::string folder = dir + "audio/";
  fs::create_directories(folder);
  WriteBytes(dir + "victim.txt", {'v'});
  // The link stands where the file of song 0 would go and leads out of the folder: its target is
  // relative to the folder it lies in. Writing through it would change victim.txt, replacing it
  // would remove the link, and both are checked below.
  fs::create_symlink("../victim.txt", folder + SongFile(0, ".wav"));
  const std::vector<std::string> fast = {"--soundfont", TestSoundFont(), "--rate", "8000", "--loops", "1"};
  std::vector<std::string> args = {"render-all", lib, folder};
  args.insert(args.end(), fast.begin(), fast.end());
  CliResult r = Run(args);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(SongFile(0, ".wav") + " is a symbolic link, not a regular file"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(dir + "victim.txt"), ByteBuffer{'v'});
  EXPECT_TRUE(fs::is_symlink(folder + SongFile(0, ".wav")));

  // A BIN file named like audio: rendered, it would be replaced by its own sound.
  WriteBytes(dir + "song.wav", Unpacked(bank.slots[60]));
  // The output is the input under another spelling, with "./" in it. Comparing the two paths as
  // texts would not show that they are the same file.
  args = {"render", "--input", dir + "song.wav", dir + "./song.wav"};
  args.insert(args.end(), fast.begin(), fast.end());
  r = Run(args);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            ErrorLine(dir + "./song.wav", "File song.wav is an input and cannot be overwritten by this output!"));
  EXPECT_EQ(ReadBytes(dir + "song.wav"), Unpacked(bank.slots[60]));
}

#if !defined(__SANITIZE_ADDRESS__)
// Memory runs out on a worker thread: the command ends with the message, the
// files finished before are kept and nothing is left of the song in progress.
TEST_F(CliRender, RunningOutOfMemoryInRenderAllGivesItsMessage) {
  // Song 0 becomes a short song without a loop; song 1 has one of 6.6 s, which
  // 255 passes at 96 kHz make 28 minutes: more than 300 MB of address space hold.
  WriteBytes(dir + "short.bin", Unpacked(bank.slots[55]));
  // Songs 0 and 1 of the library are replaced in place, so render-all meets the short song first
  // and the one that needs too much memory next.
  WriteBytes(dir + "looped.bin", Unpacked(bank.slots[60]));
  ASSERT_EQ(Run({"insert", lib, "0", dir + "short.bin", "--format", "bin", "-o", lib, "-q"}).code, 0);
  ASSERT_EQ(Run({"insert", lib, "1", dir + "looped.bin", "--format", "bin", "-o", lib, "-q"}).code, 0);
  const std::string folder = dir + "audio/";
  // ulimit counts in units of 1024 bytes, so the limit is about 307 million bytes of address
  // space. It holds for this shell alone, and exec puts the tool in the shell's place, so the exit
  // status is the tool's own. With one job the songs are rendered one after another.
  std::string command = "ulimit -v 300000 && exec '" + CliPath() + "' render-all '" + lib + "' '" + folder +
                        "' --loops 255 --rate 96000 --jobs 1 --soundfont '" + TestSoundFont() + "'";
  command += " >'" + dir + "out.txt' 2>'" + dir + "err.txt'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ErrorAndWarningLines(Slurp(dir + "err.txt")),
            std::string("tarrow-midi: error: ") + kOutOfMemoryText + "\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // The file of song 0 is all the folder holds: song 1 left no partial file, and the songs after
  // it were not rendered.
  EXPECT_EQ(names, std::vector<std::string>{SongFile(0, ".wav")});
  // More than nine seconds at 96000 Hz, 864,000 frames, so the song that was kept is a real one
  // and not a file cut short at its beginning.
  EXPECT_GT(ReadAudio(dir, folder + SongFile(0, ".wav")).frames, 96000 * 9);
}
#endif
#endif

TEST_F(CliRender, VerboseNamesTheSoundFont) {
  CliResult r = Run({"render", lib, "60", dir + "o.wav", "--soundfont", TestSoundFont(), "--loops", "1", "--fade", "0",
                     "--rate", "8000", "-v"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The line break in front of the text shows that it is a line of its own and not a part of
  // another. The second run, without -v, must not have it.
  EXPECT_NE(r.err.find("\nSoundFont of the GM songs: " + TestSoundFont() + "\n"), std::string::npos) << r.err;
  r = Run({"render", lib, "60", dir + "o.wav", "--soundfont", TestSoundFont(), "--loops", "1", "--fade", "0", "--rate",
           "8000"});
  EXPECT_EQ(r.err.find("SoundFont of the"), std::string::npos) << r.err;
}

TEST_F(CliRender, RenderFailuresSayWhy) {
  // 17 bytes are one more than the header of a sequence has, so the file gets past the check for
  // its length and fails on what it holds. The expected reason is taken from BuildSong, so its
  // wording is not repeated here.
  WriteBytes(dir + "bad.bin", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
  // The kLoaded in front tells whether the library was loaded before the failure; the row that
  // renders a file given with --input has none. The message names the file at fault: the
  // SoundFont, the output or the input.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"render", lib, "3", dir + "o.wav", "--soundfont", dir + "none.sf2"},
       kLoaded + ErrorLine(dir + "none.sf2", "SoundFont " + dir + "none.sf2 not found!")},
      {{"render", lib, "3", dir + "o.mp3", "--soundfont", TestSoundFont()},
       kLoaded + ErrorLine(dir + "o.mp3", "Unknown audio file type! The file name must end in .wav, .flac or .ogg.")},
      {{"render", "--input", dir + "bad.bin", dir + "o.wav", "--soundfont", TestSoundFont()},
       ErrorLine(dir + "bad.bin", song::BuildSong(ReadBytes(dir + "bad.bin")).error)},
      {{"render-all", lib, dir + "all", "--soundfont", dir + "none.sf2"},
       kLoaded + ErrorLine(dir + "none.sf2", "SoundFont " + dir + "none.sf2 not found!")},
      {{"render", lib, "3", dir + "o.wav", "--format", "flac", "--soundfont", TestSoundFont()},
       kLoaded + ErrorLine(dir + "o.wav", "The file name ends in .wav, not in .flac!")},
      {{"render", lib, "3", "-", "--soundfont", TestSoundFont()},
       kLoaded + ErrorLine("-", "Unknown audio file type! The file name must end in .wav, .flac or .ogg.")},
  };
  for (const auto& c : cases) {
    CliResult r = Run(c.args);
    EXPECT_EQ(r.code, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
  EXPECT_FALSE(FileExists(dir + "o.wav"));
  EXPECT_FALSE(fs::exists(dir + "all/" + SongFile(0, ".wav")));
  // Mistakes in the command line, with code 2. The wording is left open here; that some message
  // appears is enough. The values that are not finite would slip past a plain comparison with a
  // range, as nan is neither below nor above a limit.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"render", lib, "60"},
           {"render", lib, "112", dir + "o.wav"},
           {"render", lib, "0x10", dir + "o.wav"},
           {"render", lib, "3", dir + "o.wav", "--loops", "0x2"},
           {"render", "--input", dir + "bad.bin", lib, "3", dir + "o.wav"},
           {"render", lib, "3", dir + "o.wav", "--rate", "100"},
           {"render", lib, "3", dir + "o.wav", "--fade", "-1"},
           // Every number is a finite one in its range.
           {"render", lib, "3", dir + "o.wav", "--fade", "nan"},
           {"render", lib, "3", dir + "o.wav", "--fade", "inf"},
           {"render", lib, "3", dir + "o.wav", "--fade", "1e999"},
           {"render", lib, "3", dir + "o.wav", "--gain", "nan"},
           {"render", lib, "3", dir + "o.wav", "--normalize=-inf"},
           {"render", lib, "3", dir + "o.wav", "--rate", "44100.5"},
           {"render-all", lib, dir + "all", "--jobs", "0"},
           {"render-all", lib, "-"},
           {"render-all", lib, dir, "--format", "mid"},
           {"render", lib, "3", "-", "--format", "mid"},
       }) {
    CliResult r = Run(args);
    EXPECT_EQ(r.code, 2) << ::testing::PrintToString(args);
    EXPECT_NE(r.err, "") << ::testing::PrintToString(args);
  }
}

// FluidSynth and libsndfile are loaded by the commands that need them. With one
// that cannot be loaded (a broken file found first under its soname), the render
// commands fail saying what to install, before they write anything; the other
// commands do not notice.
TEST_F(CliRender, UnloadableAudioLibrariesNameThePackageToInstall) {
  WriteBytes(dir + "plain.bin", Unpacked(bank.slots[60]));
  // The name the loader looks for, the name the message uses and the package it recommends. The
  // last one comes from the build, so the test follows the system it was built for.
  const struct {
    std::string soname, title, package;
  } libraries[] = {
      {kFluidSoname, "FluidSynth", TARROW_FLUIDSYNTH_PACKAGE},
      {kSndfileSoname, "libsndfile", TARROW_SNDFILE_PACKAGE},
  };
  const std::vector<std::string> commands[] = {
      {"render", lib, "60", dir + "o.wav", "--soundfont", TestSoundFont()},
      {"render", "--input", dir + "plain.bin", dir + "o.flac", "--soundfont", TestSoundFont()},
      {"render-all", lib, dir + "all", "--soundfont", TestSoundFont(), "--format", "ogg"},
  };
  for (const auto& library : libraries) {
    SCOPED_TRACE(library.title);
    const std::string broken = dir + "broken-" + library.title;
    fs::create_directories(broken);
    WriteBytes(broken + "/" + library.soname, {'n', 'o'});
    // Runs the tool through env with LD_LIBRARY_PATH set to the broken folder, which the loader
    // searches before the system's own. The list is taken by value because the setting and the
    // program's path are put in front of the arguments.
    const auto withBroken = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"LD_LIBRARY_PATH=" + broken, CliPath()});
      return Shell("env", args);
    };
    for (const std::vector<std::string>& args : commands) {
      CliResult r = withBroken(args);
      EXPECT_EQ(r.code, 1) << args[0];
      // FluidSynth is loaded first and itself needs libsndfile: a broken libsndfile
      // may be what FluidSynth cannot be loaded for, which the loader's reason tells.
      const std::size_t at = r.err.find("tarrow-midi: error: Cannot load ");
      ASSERT_NE(at, std::string::npos) << r.err;
      // Either the error comes first, as for a file given with --input, or the two lines about
      // loading the library come before it. Nothing else may, least of all a line saying that the
      // rendering began.
      EXPECT_TRUE(at == 0 || r.err.substr(0, at) == kLoaded) << r.err;
      EXPECT_TRUE(r.err.find(library.title + " (" + library.soname + ")! Install the Debian package " +
                             library.package + ".\n  ") != std::string::npos ||
                  r.err.find("(" + std::string(kFluidSoname) + ")! Install the Debian package " +
                             TARROW_FLUIDSYNTH_PACKAGE + ".\n  ") != std::string::npos)
          << r.err;
      // The loader's reason names the file it stumbled over, and that has to be the one placed
      // there by the test, not some other trouble with the library.
      EXPECT_NE(r.err.find(broken + "/" + library.soname + ": "), std::string::npos) << r.err;
      // One message: the loader's reason on the line under it.
      EXPECT_EQ(std::count(r.err.begin() + static_cast<std::ptrdiff_t>(at), r.err.end(), '\n'), 2) << r.err;
      EXPECT_NE(r.err.find("\n  " + broken + "/"), std::string::npos) << r.err;
    }
    // A command that makes no sound works with the same broken file in the way, so the audio
    // libraries are not needed to start the program. The help of render-all does not need them
    // either.
    CliResult r = withBroken({"list", lib});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    r = withBroken({"help", "render-all"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("wav|flac|ogg"), std::string::npos) << r.out;
  }
  // Checked once after both libraries, since the two passes use the same output names and neither
  // may have written one.
  EXPECT_FALSE(FileExists(dir + "o.wav"));
  EXPECT_FALSE(FileExists(dir + "o.flac"));
  EXPECT_FALSE(fs::exists(dir + "all/" + SongFile(0, ".ogg")));
}

#endif

}  // namespace
