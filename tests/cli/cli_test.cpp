// End-to-end tests of the real tarrow-midi binary on the demo library.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "app/commands.h"
#include "bank/init_data.h"
#include "bank/song_bank.h"
#include "cli_fixture.h"
#include "codec/lzss.h"
#include "common/file_io.h"
#include "import/mid_to_bin.h"
#include "sequence/bin_sequence.h"
#include "sequence/bin_to_mid.h"
#include "standardize/settings.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kLoaded = "Loading ...\nDLL loaded.\n";

TEST_F(Cli, ListsEverySongOnOneLine) {
  for (bool longTitles : {false, true}) {
    std::vector<std::string> args{"list", lib};
    if (longTitles) args.push_back("--long-titles");
    CliResult r = Run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    std::string expected;
    for (int id = 0; id < kSongCount; ++id) {
      const SongSlot& slot = bank.slots[static_cast<std::size_t>(id)];
      ByteBuffer bin = Unpacked(slot);
      std::uint32_t loopFlag = 0;
      ASSERT_TRUE(ReadU32LE(bin, 8, loopFlag));
      expected += std::to_string(id) + "\t" + SongName(id, longTitles) + "\t" + std::to_string(slot.size) + "\t" +
                  std::to_string(bin.size()) + "\t" + (loopFlag ? "yes" : "no") + "\n";
    }
    EXPECT_EQ(r.out, expected);
  }
}

struct SongFormat {
  const char* name;
  const char* format;
};

class CliSong : public Cli, public ::testing::WithParamInterface<SongFormat> {};

TEST_P(CliSong, DumpAndInsertOneSong) {
  const bool asMid = std::string(GetParam().format) == "mid";
  const std::string file = dir + "song." + GetParam().format;
  CliResult r = Run({"dump", lib, "60", file, "--format", GetParam().format});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, kLoaded + "Song dumped.\n");
  EXPECT_EQ(r.err, "");
  ByteBuffer bin = Unpacked(bank.slots[60]);
  ConversionOptions options;
  EXPECT_EQ(ReadBytes(file), asMid ? ToMid(bin, options) : bin);

  const std::string out = dir + "out.dll";
  r = Run({"insert", lib, "3", file, "--output", out, "--format", GetParam().format});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, kLoaded + "Song replaced.\nDLL saved.\n");
  EXPECT_EQ(r.err, "");
  SongBank saved = LoadFile(out);
  EXPECT_EQ(Unpacked(saved.slots[3]), asMid ? ToBin(ToMid(bin, options), options) : bin);
  for (int id : {0, 2, 4, 60, 111}) {
    EXPECT_EQ(Unpacked(saved.slots[static_cast<std::size_t>(id)]), Unpacked(bank.slots[static_cast<std::size_t>(id)]))
        << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CliSong, ::testing::Values(SongFormat{"Bin", "bin"}, SongFormat{"Mid", "mid"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Cli, MidIsTheDefaultFormatAndOptionsReachTheConverters) {
  ConversionOptions exportOptions;
  exportOptions.exportLoopCount = 3;
  exportOptions.loopCtrl111 = true;
  CliResult r = Run({"dump", lib, "8", dir + "a.mid", "--loops", "3", "--loop-ctrl111"});
  EXPECT_EQ(r.code, 0);
  const ByteBuffer mid = ToMid(Unpacked(bank.slots[8]), exportOptions);
  EXPECT_EQ(ReadBytes(dir + "a.mid"), mid);

  ConversionOptions importOptions;
  importOptions.fixLoopPoints = false;
  importOptions.standardizeMidis = true;
  importOptions.xgDrums = true;
  importOptions.noUncommonCtrls = true;
  importOptions.noBankSelectCh10 = true;
  WriteBoxesToTable(PresetBoxes(ControllerPreset::GM), importOptions.ControllerKeepTable);
  r = Run({"mid2bin", dir + "a.mid", dir + "a.bin", "--no-fix-loops", "--standardize", "--xg-drums",
           "--no-uncommon-ctrls", "--no-bank-select-ch10", "--controllers", "gm"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "File converted.\n");
  EXPECT_EQ(ReadBytes(dir + "a.bin"), ToBin(mid, importOptions));
}

TEST_F(Cli, InsertMayReplaceTheInputLibrary) {
  const ByteBuffer sequence = bin::MakeSequence(96, {bin::Record{0, 0x90, 60, 100, bin::RecordType::Channel}});
  WriteBytes(dir + "x.bin", sequence);
  CliResult r = Run({"insert", lib, "0", dir + "x.bin", "--format", "bin", "--output", lib});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(Unpacked(LoadFile(lib).slots[0]), sequence);
}

struct BatchFormat {
  const char* name;
  const char* format;
  const char* extension;
};

class CliBatch : public Cli, public ::testing::WithParamInterface<BatchFormat> {
 protected:
  std::string Songs() const { return dir + "songs"; }
  void DumpAll() {
    CliResult r = Run({"dump-all", lib, Songs(), "--format", GetParam().format});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, kLoaded + "Dumping all files ...\nDone.\n");
    EXPECT_EQ(r.err, "");
  }
};

TEST_P(CliBatch, DumpAllThenReplaceAll) {
  DumpAll();
  for (int id = 0; id < kSongCount; ++id) {
    EXPECT_TRUE(FileExists(Songs() + "/" + SongFile(id, GetParam().extension)));
  }
  const std::string out = dir + "out.dll";
  CliResult r = Run({"replace-all", lib, Songs() + "/", "--output", out, "--format", GetParam().format});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, kLoaded + "Checking for availablility ...\nReplacing all files ...\nDone.\nDLL saved.\n");
  EXPECT_EQ(r.err, "");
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
    EXPECT_EQ(saved.slots[i].size, n + (n + 7) / 8 + 8) << id;
  }
}

TEST_P(CliBatch, MissingFileStopsBeforeAnything) {
  DumpAll();
  const std::string missing = SongFile(57, GetParam().extension);
  fs::remove(Songs() + "/" + missing);
  const std::string out = dir + "out.dll";
  CliResult r = Run({"replace-all", lib, Songs(), "--output", out, "--format", GetParam().format});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "File " + missing + " not available!\n");
  EXPECT_EQ(r.out, kLoaded + "Checking for availablility ...\n");
  EXPECT_FALSE(FileExists(out));
}

TEST_P(CliBatch, LongTitlesNameTheFiles) {
  CliResult r = Run({"dump-all", lib, Songs(), "--format", GetParam().format, "--long-titles"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(FileExists(Songs() + "/" + SongFile(0, GetParam().extension, true)));
  r = Run({"replace-all", lib, Songs(), "--output", dir + "out.dll", "--format", GetParam().format});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "File " + SongFile(0, GetParam().extension) + " not available!\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, CliBatch,
                         ::testing::Values(BatchFormat{"Bin", "bin", ".bin"}, BatchFormat{"Mid", "mid", ".mid"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Cli, FailingMidiAtSongFive) {
  CliResult r = Run({"dump-all", lib, dir + "songs"});
  ASSERT_EQ(r.code, 0);
  WriteBytes(dir + "songs/" + SongFile(5, ".mid"), {'n', 'o', 'p', 'e'});
  const std::string out = dir + "out.dll";
  r = Run({"replace-all", lib, dir + "songs", "--output", out});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "This is no MIDI-File!\nError converting MID -> BIN!\nSong ID: 05\n");
  EXPECT_EQ(r.out, kLoaded + "Checking for availablility ...\nReplacing all files ...\n");
  EXPECT_FALSE(FileExists(out));
}

TEST_F(Cli, SysExOutAndIn) {
  CliResult r = Run({"sysex-dump", lib, dir + "init.syx"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, kLoaded + "SysEx-Data dumped.\n");
  EXPECT_EQ(ReadBytes(dir + "init.syx"), DecodeInitDataBlock(bank.image));

  const ByteBuffer message{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  WriteBytes(dir + "new.syx", message);
  r = Run({"sysex-insert", lib, dir + "new.syx", "--output", dir + "out.dll"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, kLoaded + "SysEx-Data replaced.\nDLL saved.\n");
  SongBank saved = LoadFile(dir + "out.dll");
  EXPECT_EQ(DecodeInitDataBlock(saved.image), message);
  EXPECT_EQ(saved.image[kInitDataOffset + 1], 8);  // the stored length byte

  WriteBytes(dir + "long.syx", ByteBuffer(22, 0x7F));
  r = Run({"sysex-insert", lib, dir + "long.syx", "--output", dir + "out2.dll"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "You can't insert more than 21 bytes!\n");
  EXPECT_FALSE(FileExists(dir + "out2.dll"));
}

TEST_F(Cli, SingleFileConversions) {
  const SongSlot& slot = bank.slots[20];
  const ByteBuffer packed(slot.data.begin(), slot.data.begin() + slot.size);
  const ByteBuffer bin = Unpacked(slot);
  ConversionOptions options;
  const ByteBuffer mid = ToMid(bin, options);
  ByteBuffer repacked;
  CompressSong(static_cast<std::int32_t>(bin.size()), bin, repacked);
  WriteBytes(dir + "song.cmp", packed);
  WriteBytes(dir + "song.bin", bin);
  WriteBytes(dir + "song.mid", mid);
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
    EXPECT_EQ(r.out, c.status) << c.command;
    EXPECT_EQ(r.err, "") << c.command;
    EXPECT_EQ(ReadBytes(out), c.expected) << c.command;
  }
}

TEST_F(Cli, FailedCommandsExitWithOne) {
  WriteBytes(dir + "short.bin", {1, 2, 3});
  WriteBytes(dir + "empty.bin", {});
  WriteBytes(dir + "text.dll", {'h', 'e', 'l', 'l', 'o'});
  const struct {
    std::vector<std::string> args;
    std::string err;
    const char* unwritten;
  } cases[] = {
      {{"bin2mid", dir + "short.bin", dir + "o.mid"}, "Error in BIN-File!\nError converting BIN -> MID!\n", "o.mid"},
      {{"unpack", dir + "short.bin", dir + "o.bin"}, "Error decompressing data!\n", "o.bin"},
      {{"pack", dir + "empty.bin", dir + "o.cmp"}, "File empty.bin is empty!\n", "o.cmp"},
      {{"insert", lib, "1", dir + "empty.bin", "--format", "bin", "--output", dir + "o.dll"},
       "File empty.bin is empty!\n",
       "o.dll"},
      {{"list", dir + "text.dll"}, "Not a Win32 DLL!\n", ""},
      {{"dump", dir + "text.dll", "1", dir + "o.mid"}, "Not a Win32 DLL!\n", "o.mid"},
      // The output cannot be created: the Retry/Cancel box is answered with Cancel.
      {{"dump", lib, "1", dir + "missing/o.mid"}, "Error saving file!\n" + SystemError(ENOENT) + "\n", ""},
  };
  for (const auto& c : cases) {
    CliResult r = Run(c.args);
    EXPECT_EQ(r.code, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    if (*c.unwritten) {
      EXPECT_FALSE(FileExists(dir + c.unwritten)) << c.args[0];
    }
  }
}

TEST_F(Cli, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"list"},
      {"dump", lib, "112", dir + "o.mid"},
      {"dump", lib, "-1", dir + "o.mid"},
      {"dump", lib, "x", dir + "o.mid"},
      {"dump", lib, "3", dir + "o.mid", "--format", "wav"},
      {"dump", lib, "3", dir + "o.mid", "--loops", "0"},
      {"bin2mid", dir + "a", dir + "o.mid", "--loops", "256"},
      {"mid2bin", dir + "a", dir + "o.bin", "--controllers", "xx"},
      {"insert", lib, "3", dir + "a.mid"},
      {"replace-all", lib, dir},
      {"pack", "", dir + "o.cmp"},
  };
  for (const auto& args : cases) {
    CliResult r = Run(args);
    EXPECT_EQ(r.code, 2) << ::testing::PrintToString(args);
    EXPECT_NE(r.err, "") << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
  }
  EXPECT_FALSE(FileExists(dir + "o.mid"));
  CliResult help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("replace-all"), std::string::npos);
}

TEST_F(Cli, DemoLibraryIsWritten) {
  CliResult r = Run({"demo-library", dir + "demo.dll"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Demo library written.\n");
  EXPECT_EQ(ReadBytes(dir + "demo.dll"), DemoLibrary());
}

}  // namespace
