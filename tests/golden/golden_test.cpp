// Outputs recorded once and compared byte for byte ever after: the demo library,
// its load and save, every demo song exported in six modes and stored back, and
// every corpus file imported under five option sets. A change that keeps the
// behaviour keeps every line of tests/golden/expected.tsv.
//
// To record the file anew (after a change meant to alter outputs):
//   TARROW_GOLDEN_RECORD=1 ./build/tests/test_golden
// writes tests/golden/expected.tsv in the source folder; review its diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/conversion_options.h"
#include "bank/song_bank.h"
#include "codec/lzss.h"
#include "common/file_io.h"
#include "import/mid_to_bin.h"
#include "sequence/bin_to_mid.h"
#include "standardize/settings.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// FNV-1a, 64 bits: enough to tell two outputs apart in a regression check.
struct Hash {
  std::uint64_t h = 1469598103934665603ull;
  void Add(const std::uint8_t* p, std::size_t n) {
    // Each byte is mixed in before the multiplication, so the result depends on the order of the
    // bytes as well as on their values. Unsigned overflow simply wraps.
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  // Clamped to the buffer, so a length larger than what the buffer holds reads nothing past its
  // end.
  void Add(const ByteBuffer& b, std::size_t n) { Add(b.data(), std::min(n, b.size())); }
  void Add(const std::string& s) { Add(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }
  // Numbers are hashed as decimal text, which keeps the recorded values independent of the
  // machine's byte order.
  void Add(std::int64_t v) { Add(std::to_string(v)); }
  std::string Hex() const {
    // Sixteen hex digits, zero-padded, and the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
  }
};

// One converter result: its length, its bytes and its messages, in order.
std::string ResultHash(std::int32_t length, const ByteBuffer& out, const Messages& messages) {
  // The length is hashed first and also put in front of the result, so a changed length shows in
  // the recorded line itself. A length of 0 or below adds no output bytes: with length 0 and no
  // messages, only the text "0|" is hashed.
  Hash h;
  h.Add(std::int64_t{length});
  h.Add(std::string("|"));
  if (length > 0) h.Add(out, static_cast<std::size_t>(length));
  for (const Message& m : messages) {
    // Icon and buttons go in as their enum numbers, so renumbering those enums changes the
    // recorded hashes even when the texts stay the same.
    h.Add("|" + m.text + "|" + std::to_string(static_cast<int>(m.icon)) + std::to_string(static_cast<int>(m.buttons)));
  }
  return std::to_string(length) + ":" + h.Hex();
}

// For plain images that come without messages; a 3-byte buffer gives "3:" and 16 hex digits.
std::string BytesHash(const ByteBuffer& b) {
  Hash h;
  h.Add(b, b.size());
  return std::to_string(b.size()) + ":" + h.Hex();
}

// The name becomes part of a key in the expected file, so renaming a mode makes its old entries
// count as no longer produced and its new ones as not recorded.
struct ExportMode {
  const char* name;
  std::uint8_t loops;
  bool ctrl111;
};
constexpr ExportMode kExportModes[] = {
    {"loops1", 1, false}, {"loops2", 2, false}, {"loops255", 255, false},
    {"loops1c", 1, true}, {"loops2c", 2, true}, {"loops255c", 255, true},
};

struct ImportMode {
  const char* name;
  ConversionOptions options;
};
// Each set starts from the default options or from a copy of an earlier set, so a change to stdz
// carries over to stdzall and stdzgsxg as well.
std::vector<ImportMode> ImportModes() {
  std::vector<ImportMode> modes;
  modes.push_back({"default", {}});
  ConversionOptions noFix;
  noFix.fixLoopPoints = false;
  modes.push_back({"nofix", noFix});
  ConversionOptions stdz;
  stdz.standardizeMidis = true;
  modes.push_back({"stdz", stdz});
  ConversionOptions all = stdz;
  all.xgDrums = true;
  all.noUncommonCtrls = true;
  all.noBankSelectCh10 = true;
  modes.push_back({"stdzall", all});
  // Starts from stdz and not from all, so the three switches set just above stay out of this mode.
  ConversionOptions gsxg = stdz;
  WriteBoxesToTable(PresetBoxes(ControllerPreset::GsXg), gsxg.ControllerKeepTable);
  gsxg.fixLoopPoints = false;
  modes.push_back({"stdzgsxg", gsxg});
  return modes;
}

using Table = std::map<std::string, std::string>;

// Returns void because the ASSERT macros leave the function with a plain return; the results go
// out through the table instead.
void ComputeDemo(Table& out) {
  const ByteBuffer& library = DemoLibrary();
  out["demo/library"] = BytesHash(library);
  SongBank bank;
  ASSERT_TRUE(LoadBankImage(bank, library, "MIDIOUT.DLL").ok);
  // Saved from a copy, because the loop below still reads its songs from bank.
  SongBank saved = bank;
  ASSERT_TRUE(SaveBank(saved).ok);
  out["demo/saved-unchanged"] = BytesHash(saved.image);

  // Collects the reimported songs while bank stays the source, so no song is read from a slot that
  // an earlier round has replaced.
  SongBank replaced = bank;
  for (int id = 0; id < kSongCount; ++id) {
    const SongSlot& slot = bank.slots[static_cast<std::size_t>(id)];
    ByteBuffer bin;
    const std::int32_t binLength = DecompressSong(slot.size, slot.data, bin);
    const std::string key = "demo/song" + std::to_string(id);
    out[key + "/bin"] = ResultHash(binLength, bin, {});
    for (const ExportMode& mode : kExportModes) {
      ConversionOptions options;
      options.exportLoopCount = mode.loops;
      options.loopCtrl111 = mode.ctrl111;
      ByteBuffer mid;
      Messages messages;
      const std::int32_t midLength = ConvertBinToMid(binLength, bin, mid, options, messages);
      out[key + "/export-" + mode.name] = ResultHash(midLength, mid, messages);
      // True for one mode, loops2, so each song is reimported and stored once.
      if (mode.loops == 2 && !mode.ctrl111) {
        // The dump imported back and stored, as Replace all does with its own dumps.
        ByteBuffer back;
        Messages importMessages;
        // Default options here, not the export's, so this step does not depend on the mode being
        // looped over.
        const std::int32_t backLength = ConvertMidToBin(midLength, mid, back, ConversionOptions{}, importMessages);
        out[key + "/reimport"] = ResultHash(backLength, back, importMessages);
        ByteBuffer packed;
        const std::int32_t packedLength = CompressSong(backLength, back, packed);
        out[key + "/packed"] = ResultHash(packedLength, packed, {});
        // A song that did not pack keeps its original data in replaced; its failing length is
        // still recorded under the packed key.
        if (packedLength > 0) SetSongData(replaced, id, packed, packedLength);
      }
    }
  }
  ASSERT_TRUE(SaveBank(replaced).ok);
  out["demo/saved-replaced"] = BytesHash(replaced.image);
}

void ComputeCorpus(const std::vector<CorpusFile>& files, Table& out) {
  // Built once, since every file goes through the same sets; a file adds one key per set, such as
  // corpus/NAME/default.
  const std::vector<ImportMode> modes = ImportModes();
  for (const CorpusFile& file : files) {
    ByteBuffer mid;
    ASSERT_TRUE(ReadWholeFile(file.path, mid));
    const std::string key = "corpus/" + file.name;
    for (const ImportMode& mode : modes) {
      ByteBuffer bin;
      Messages messages;
      const std::int32_t length =
          ConvertMidToBin(static_cast<std::int32_t>(mid.size()), mid, bin, mode.options, messages);
      out[key + "/" + mode.name] = ResultHash(length, bin, messages);
    }
  }
}

std::string ExpectedPath() { return SourceDir() + "/tests/golden/expected.tsv"; }

// A file that cannot be opened gives an empty table, which the test reports as missing.
Table ReadExpected() {
  Table table;
  std::ifstream in(ExpectedPath());
  std::string line;
  while (std::getline(in, line)) {
    // The heading written by WriteExpected contains a tab too, so without this check it would be
    // read as an entry.
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) table[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return table;
}

// The map iterates in key order, so recording the same outputs again gives the same file and a
// diff shows just the changed lines. Binary mode keeps the line ends as plain LF on every
// platform.
void WriteExpected(const Table& table) {
  std::ofstream out(ExpectedPath(), std::ios::binary);
  out << "# key\tlength:fnv1a64 of the output and its messages (see golden_test.cpp)\n";
  for (const auto& [key, value] : table) out << key << '\t' << value << '\n';
}

TEST(Golden, OutputsAreByteIdenticalToTheRecordedOnes) {
  Table actual;
  ComputeDemo(actual);
  const std::vector<CorpusFile> corpus = CorpusFiles();
  ComputeCorpus(corpus, actual);
  // Being set is enough, whatever the value. The run then ends as skipped, since comparing outputs
  // with a file just written from them would prove nothing.
  if (std::getenv("TARROW_GOLDEN_RECORD") != nullptr) {
    WriteExpected(actual);
    GTEST_SKIP() << "recorded " << actual.size() << " outputs to " << ExpectedPath();
  }
  const Table expected = ReadExpected();
  ASSERT_FALSE(expected.empty()) << ExpectedPath() << " is missing";
  int differing = 0;
  for (const auto& [key, value] : expected) {
    auto it = actual.find(key);
    if (it == actual.end()) {
      // A corpus entry without the corpus at hand is skipped, not failed.
      if (key.rfind("corpus/", 0) == 0 && corpus.empty()) continue;
      ADD_FAILURE() << key << ": no longer produced";
      ++differing;
      continue;
    }
    // The counter moves only on a mismatch, and goes on past 40 while the messages stop, so the
    // final check still shows the full number.
    if (it->second != value && ++differing <= 40)
      ADD_FAILURE() << key << ": expected " << value << ", got " << it->second;
  }
  // The other direction: a new song, mode or corpus file fails until it is recorded. These are not
  // added to differing, but each one fails the test by itself.
  for (const auto& [key, value] : actual) {
    if (!expected.count(key)) ADD_FAILURE() << key << ": produced but not recorded";
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
