// Round trips through the two converters: the demo library's songs exported and
// imported back, and every file of the shared MIDI corpus imported and exported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bank/song_bank.h"
#include "codec/lzss.h"
#include "common/file_io.h"
#include "import/merge.h"
#include "import/mid_to_bin.h"
#include "sequence/bin_sequence.h"
#include "sequence/bin_to_mid.h"
#include "support/test_support.h"

namespace {

// Type bytes as a record holds them (this test reads the records as raw bytes).
constexpr std::uint8_t Channel = static_cast<std::uint8_t>(bin::RecordType::Channel);
constexpr std::uint8_t LoopMarker = static_cast<std::uint8_t>(bin::RecordType::LoopMarker);

namespace fs = std::filesystem;

// What a song plays, record by record on absolute ticks, and where its loop is.
struct Event {
  // Ticks are absolute so that a difference in one delta does not hide in the records after it; e0
  // to e2 are the record's three message bytes.
  std::int64_t tick;
  std::uint8_t type, e0, e1, e2;
  bool operator==(const Event&) const = default;
};

// Holds all that a round trip must keep. loopStart is the index of a record, not a tick.
struct SongContent {
  std::int16_t division = 0;
  std::uint32_t loopFlag = 0, loopStart = 0;
  std::vector<Event> events;
  bool operator==(const SongContent&) const = default;
};

// GoogleTest prints a failed comparison through this operator. It gives a summary instead of
// thousands of records; the test looks up the first differing record itself.
std::ostream& operator<<(std::ostream& os, const SongContent& s) {
  os << "division " << s.division << ", loopFlag " << s.loopFlag << ", loopStart " << s.loopStart << ", "
     << s.events.size() << " records";
  return os;
}

// False when the buffer is not a complete sequence of `length` bytes.
bool ReadContent(const ByteBuffer& bin, std::int32_t length, SongContent& content) {
  // The fixed header takes 16 bytes, and the buffer may be larger than the sequence but not
  // smaller.
  if (length < 16 || static_cast<std::size_t>(length) > bin.size()) return false;
  const std::uint32_t count = GetU32LE(bin.data() + 4);
  // Records are 8 bytes each, so three of them need a length of 16 + 24 = 40 exactly. The product
  // is formed in 64 bits and cannot wrap round to a matching length.
  if (count > 0x0FFFFFFF || 16 + 8 * static_cast<std::int64_t>(count) != length) return false;
  // The low 16 bits read as a signed number, so a time-code division, which has its top bit set,
  // comes out negative.
  content.division = static_cast<std::int16_t>(GetU32LE(bin.data()) & 0xFFFF);
  content.loopFlag = GetU32LE(bin.data() + 8);
  content.loopStart = GetU32LE(bin.data() + 12);
  std::int64_t tick = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint8_t* r = bin.data() + 16 + 8 * static_cast<std::size_t>(k);
    // Each record stores its distance from the one before; the sum gives the absolute tick.
    tick += static_cast<std::int32_t>(GetU32LE(r));
    Event e{tick, r[7], r[4], r[5], r[6]};
    // Program change and channel pressure have one data byte. The byte behind it is set to 0 so
    // that whatever it holds does not count as a difference.
    if (e.type == Channel && (e.e0 & 0xF0) >= 0xC0 && (e.e0 & 0xF0) <= 0xD0) e.e2 = 0;  // not part of the message
    content.events.push_back(e);
  }
  return true;
}

// The properties every sequence the import finishes must have.
void ExpectFinished(const SongContent& s, const std::string& what) {
  std::vector<std::size_t> markers;
  for (std::size_t k = 0; k < s.events.size(); ++k) {
    const Event& e = s.events[k];
    EXPECT_LE(e.type, 2) << what << ": record " << k;
    // A record with type and message bytes all zero is a placeholder and must not be left in a
    // finished sequence.
    EXPECT_FALSE(e.type == 0 && e.e0 == 0 && e.e1 == 0 && e.e2 == 0) << what << ": placeholder at " << k;
    if (e.type == Channel) {
      EXPECT_TRUE(e.e0 >= 0x80 && e.e0 < 0xF0) << what << ": record " << k;
    }
    if (e.type == LoopMarker) markers.push_back(k);
  }
  if (s.loopFlag != 0) {
    EXPECT_EQ(s.loopFlag, 1u) << what;
    // Ends this function, not the calling test, and keeps markers[0] below from reading an empty
    // list.
    ASSERT_FALSE(markers.empty()) << what;
    EXPECT_EQ(s.loopStart, markers[0]) << what;
    // One marker alone is allowed: the loop then has a start and no end record. A second marker
    // must be the last record, and a third is an error.
    if (markers.size() > 1) {
      EXPECT_EQ(markers.size(), 2u) << what;
      EXPECT_EQ(markers[1], s.events.size() - 1) << what << ": the list ends with its loop end";
    }
  } else {
    // Without the flag the start index must be 0; markers are not looked at in this case.
    EXPECT_EQ(s.loopStart, 0u) << what;
  }
}

using RoundTripParam = std::tuple<bool, int, bool>;  // fixLoopPoints, loop count, loopCtrl111

class DemoRoundTrip : public testing::TestWithParam<RoundTripParam> {};

// Runs each song from its sequence to a MIDI file and back, then compares the content record by
// record. The loop count must not matter: a loop written out three times has to come back as the
// single loop of the original.
TEST_P(DemoRoundTrip, EverySongComesBackUnchanged) {
  const auto [fix, loops, ctrl111] = GetParam();
  SongBank bank;
  const BankResult loaded = LoadBankImage(bank, DemoLibrary(), "MIDIOUT.DLL");
  ASSERT_TRUE(loaded.ok) << loaded.error;

  ExportOptions exportOptions;
  exportOptions.exportLoopCount = static_cast<std::uint8_t>(loops);
  exportOptions.loopCtrl111 = ctrl111;
  ImportOptions importOptions;
  importOptions.fixLoopPoints = fix;

  // Counts the songs with a loop, so that the test cannot pass on songs that never use the loop
  // code.
  int looping = 0;
  for (int id = 0; id < kSongCount; ++id) {
    SCOPED_TRACE("song " + std::to_string(id));
    const SongSlot& slot = bank.slots[static_cast<std::size_t>(id)];
    ByteBuffer bin;
    const std::int32_t binLength = DecompressSong(slot.size, slot.data, bin);
    ASSERT_GT(binLength, 0);
    SongContent original;
    ASSERT_TRUE(ReadContent(bin, binLength, original));
    if (original.loopFlag != 0) ++looping;

    // Shared by both conversions, so the check for an empty list below covers export and import
    // together.
    Messages messages;
    ByteBuffer mid;
    const std::int32_t midLength = ConvertBinToMid(binLength, bin, mid, exportOptions, messages);
    ASSERT_GT(midLength, 0);
    ByteBuffer back;
    const std::int32_t backLength = ConvertMidToBin(midLength, mid, back, importOptions, messages);
    ASSERT_GT(backLength, 0);
    EXPECT_TRUE(messages.empty());

    SongContent imported;
    ASSERT_TRUE(ReadContent(back, backLength, imported));
    EXPECT_EQ(imported, original);
    if (imported != original) {
      // Stops at the shorter list. If one is merely longer, no record is reported here and the
      // counts in the summary show the difference.
      for (std::size_t k = 0; k < std::min(imported.events.size(), original.events.size()); ++k) {
        const Event &a = imported.events[k], &b = original.events[k];
        if (a != b) {
          ADD_FAILURE() << "first difference at record " << k << ": tick " << a.tick << " type " << int{a.type}
                        << " status " << int{a.e0} << " against tick " << b.tick << " type " << int{b.type}
                        << " status " << int{b.e0};
          break;
        }
      }
    }
  }
  EXPECT_GT(looping, 0) << "the demo library has looping songs";
}

// Two settings, three loop counts and two loop styles give 12 runs over the whole library.
INSTANTIATE_TEST_SUITE_P(Import, DemoRoundTrip,
                         testing::Combine(testing::Bool(), testing::Values(1, 2, 3), testing::Bool()),
                         [](const testing::TestParamInfo<RoundTripParam>& p) {
                           // Gives names such as FixLoops1Ctrl111 or NoFixLoops3Markers.
                           return std::string(std::get<0>(p.param) ? "Fix" : "NoFix") + "Loops" +
                                  std::to_string(std::get<1>(p.param)) + (std::get<2>(p.param) ? "Ctrl111" : "Markers");
                         });

// Runs mido over every .mid file of `folder`; returns the lines "name: error" of those it refuses.
std::vector<std::string> MidoRefusals(const std::string& python, const std::string& folder) {
  // `folder` must end with a separator, as the file name is simply added to it. The script lies
  // among the files it checks, which does no harm because it takes just the names ending in .mid.
  const std::string script = folder + "check.py";
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    // Trouble with the check itself is returned like a refusal, so the callers report it as a
    // failure and need no second way to signal errors.
    if (f == nullptr) return {"cannot write the check script"};
    // Line breaks inside an error text are replaced by spaces, which keeps each refusal on one
    // line for the parser below. The closing "done" shows that the loop got through all files.
    std::fputs(
        "import mido, os, sys\n"
        "folder = sys.argv[1]\n"
        "for name in sorted(os.listdir(folder)):\n"
        "    if not name.endswith('.mid'):\n"
        "        continue\n"
        "    try:\n"
        "        mido.MidiFile(os.path.join(folder, name))\n"
        "    except Exception as e:\n"
        "        print(name + ': ' + str(e).replace('\\n', ' '))\n"
        "print('done')\n",
        f);
    // Closing writes out the buffered text, which must happen before Python opens the script.
    std::fclose(f);
  }
  // The quotes keep paths with spaces in one piece. Standard error is joined to the output so that
  // a Python traceback ends up in the report too.
  const std::string command = python + " '" + script + "' '" + folder + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {"cannot run " + python};
  std::string text;
  // Lines longer than the buffer arrive in pieces and are joined again in `text`, so the size sets
  // no limit.
  char chunk[4096];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) text += chunk;
  pclose(pipe);
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool done = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "done")
      done = true;
    else
      lines.push_back(line);
  }
  // A script that broke off early, for example because an import failed, has printed no "done".
  // Without this line an empty output would look like success.
  if (!done) lines.push_back("the check did not finish: " + text);
  return lines;
}

// The demo songs with their loops written out three times, in both styles, read back by mido.
TEST(DemoExport, RepeatedLoopsReadInMido) {
  // Looked up first: the files are written for mido alone, so without it there is nothing to test.
  const std::string python = PythonWith("mido");
  if (python.empty()) GTEST_SKIP() << "python3 with mido is not installed";
  SongBank bank;
  ASSERT_TRUE(LoadBankImage(bank, DemoLibrary(), "MIDIOUT.DLL").ok);
  const std::string out = TempDir("roundtrip-demo");
  for (bool ctrl111 : {false, true}) {
    ExportOptions options;
    options.exportLoopCount = 3;
    options.loopCtrl111 = ctrl111;
    for (int id = 0; id < kSongCount; ++id) {
      const SongSlot& slot = bank.slots[static_cast<std::size_t>(id)];
      ByteBuffer bin, mid;
      Messages messages;
      const std::int32_t binLength = DecompressSong(slot.size, slot.data, bin);
      ASSERT_GT(ConvertBinToMid(binLength, bin, mid, options, messages), 0) << id;
      // The style is part of the name; otherwise the second round would overwrite the files of the
      // first.
      ASSERT_TRUE(WriteFileAtomic(out + std::to_string(id) + (ctrl111 ? "-ctrl111" : "-markers") + ".mid", mid));
    }
  }
  for (const std::string& line : MidoRefusals(python, out)) ADD_FAILURE() << "mido refuses " << line;
}

// A refused file is no failure by itself, but it must come with a reason. An imported one must
// meet the rules of a finished sequence and, given a usable division, export to a file that mido
// can read.
TEST(CorpusRoundTrip, EveryFileImportsAndItsSequenceExportsReadably) {
  const std::vector<CorpusFile> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << kNoCorpus;

  const std::string out = TempDir("roundtrip-corpus");
  const ImportOptions importOptions;
  ExportOptions exportOptions;
  exportOptions.exportLoopCount = 1;
  int imported = 0, refused = 0, exported = 0;
  std::map<std::string, std::string> written;  // exported file name -> corpus file
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i].path;
    const std::string& what = files[i].name;
    ByteBuffer file;
    ASSERT_TRUE(ReadWholeFile(path, file)) << what;
    Messages messages;
    ByteBuffer bin;
    const std::int32_t length =
        ConvertMidToBin(static_cast<std::int32_t>(file.size()), file, bin, importOptions, messages);
    if (length == 0) {
      ++refused;
      for (const Message& m : messages) EXPECT_FALSE(m.text.empty()) << what;
      if (messages.empty()) {
        // Only a chunk that is not a track stops the merge without a message of its own
        // (the command then shows its own).
        ByteBuffer merged;
        Messages mergeMessages;
        // The merge is run again just for its code, since the import returns no more than a length
        // of 0.
        EXPECT_EQ(MergeTracks(file, static_cast<std::int32_t>(file.size()), merged, mergeMessages),
                  MergeResult::BadTrack)
            << what << ": refused without a message";
      }
      continue;
    }
    ++imported;
    SongContent content;
    ASSERT_TRUE(ReadContent(bin, length, content)) << what << ": length " << length;
    ExpectFinished(content, what);

    Messages exportMessages;
    ByteBuffer mid;
    const std::int32_t midLength = ConvertBinToMid(length, bin, mid, exportOptions, exportMessages);
    if (content.division <= 0) {
      // A time-code or zero division imports as it stands but cannot be exported.
      EXPECT_EQ(midLength, 0) << what;
      // Such a file counts as imported but not as exported, so the two totals may differ.
      continue;
    }
    ASSERT_GT(midLength, 0) << what;
    char name[32];
    // The index serves as name because corpus names need not suit a file in this folder; `written`
    // leads back from it to the corpus file.
    std::snprintf(name, sizeof name, "%03zu.mid", i);
    ASSERT_TRUE(WriteFileAtomic(out + name, mid)) << what;
    written[name] = what;
    ++exported;
  }
  std::printf("corpus: %zu files, %d imported (%d exported), %d refused\n", files.size(), imported, exported, refused);
  // Guards against a run in which all files were refused and nothing was exported.
  EXPECT_GT(exported, 0);

  const std::string python = PythonWith("mido");
  // Comes after the checks above, so these have already run and would have reported their failures
  // even where Python is missing.
  if (python.empty()) GTEST_SKIP() << "python3 with mido is not installed; the exports were not read back";
  for (const std::string& line : MidoRefusals(python, out)) {
    // Refusals read "name: error", for example "007.mid: ...". A line without a colon is taken
    // whole.
    const std::string name = line.substr(0, line.find(':'));
    // A line about the check itself matches no exported file. count() is asked first, because
    // operator[] would add an empty entry and the report would lose the text.
    ADD_FAILURE() << "mido refuses the export of " << (written.count(name) ? written[name] : name) << ": " << line;
  }
}

}  // namespace
