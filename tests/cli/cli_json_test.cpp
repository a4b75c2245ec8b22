// The real tarrow-midi binary and its JSON documents: valid JSON whatever bytes
// the inputs hold (a byte that is not UTF-8 is written as U+FFFD), and a
// document made before anything is saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "support/smf_builder.h"

namespace {

// A MIDI file looped by two markers whose texts are Latin-1, not UTF-8.
ByteBuffer LatinMarkedFile() {
  return smf::OneTrack(smf::Track{}
                           .Marker(0, "Start\xe9!")
                           .Ev(0, {0x90, 60, 100})
                           .Ev(96, {0x80, 60, 0})
                           .Ev(0, {0x90, 62, 100})
                           .Ev(96, {0x80, 62, 0})
                           .Marker(0, "End \xff\xfe")
                           .End());
}

// Runs python3's strict JSON reader on the bytes of `path`: true when they are
// valid UTF-8 and valid JSON.
bool PythonReadsJson(const std::string& python, const std::string& path) {
  std::string command =
      python + " -c 'import json, sys; json.loads(open(sys.argv[1], \"rb\").read().decode(\"utf-8\"))' ";
  AppendQuoted(command, path);
  return std::system(command.c_str()) == 0;
}

// Every --json command, on a MIDI file with Latin-1 marker texts and (where the
// system lets a name hold any bytes) a file name that is not UTF-8: the document
// parses, and each such text reads with U+FFFD in place of its bytes.
TEST_F(Cli, EveryJsonDocumentIsValidWhateverBytesTheInputsHold) {
  const std::string python = PythonWith("json");
  if (python.empty()) GTEST_SKIP() << "no python3 here";
#ifdef _WIN32
  const std::string name = "latin.mid";
#else
  const std::string name = "caf\xe9.mid";
#endif
  const std::string song = dir + name;
  WriteBytes(song, LatinMarkedFile());
  const std::string folder = dir + "songs/";
  ASSERT_EQ(Run({"-q", "dump-all", lib, folder}).code, 0);
  WriteBytes(folder + SongFile(7, ".mid"), LatinMarkedFile());
  const std::vector<std::vector<std::string>> commands = {
      {"list", lib, "--json"},
      {"info", "--input", song, "--json"},
      {"events", "--input", song, "--json"},
      {"check", song, "--json"},
      {"suggest-loops", song, "--json"},
      {"insert", lib, "5", song, "-o", dir + "a.dll", "--report", "--json"},
      {"replace-all", lib, folder, "-o", dir + "b.dll", "--report", "--json"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    const CliResult r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(PythonReadsJson(python, dir + "stdout.txt"));
  }
  // The texts as they read: the replacement character for each byte of no UTF-8
  // character, the rest as it was.
  const CliResult check = Run({"check", song, "--json"});
  const nlohmann::json report = nlohmann::json::parse(check.out);
  EXPECT_EQ(report["report"]["loop"]["start"]["text"], "Start\xef\xbf\xbd!");
  EXPECT_EQ(report["report"]["loop"]["end"]["text"], "End \xef\xbf\xbd\xef\xbf\xbd");
#ifndef _WIN32
  EXPECT_EQ(report["input"], dir + "caf\xef\xbf\xbd.mid");
#endif
  // The library was saved, and its report printed after.
  EXPECT_EQ(Unpacked(LoadFile(dir + "a.dll").slots[5]), ToBin(LatinMarkedFile(), ConversionOptions{}));
}

// The report of insert and replace-all is made before the save and printed after
// it: an import that fails prints none and leaves the library as it was.
TEST_F(Cli, AFailedImportPrintsNoReportAndLeavesTheLibrary) {
  WriteBytes(dir + "no-time.mid", smf::OneTrack(smf::Track{}.Ev(0, {0x90, 60, 100}).End(), 0, 0));
  const ByteBuffer before = ReadBytes(lib);
  for (const bool json : {false, true}) {
    std::vector<std::string> args = {"insert", lib, "5", dir + "no-time.mid", "-o", lib, "--report"};
    if (json) args.push_back("--json");
    const CliResult r = Run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kLoaded + ErrorLine(dir + "no-time.mid", "Error in MIDI-File!") +
                         ErrorLine(dir + "no-time.mid", "Error converting MID -> BIN!") + NotWritten(lib));
    EXPECT_EQ(ReadBytes(lib), before);
  }
}

}  // namespace
