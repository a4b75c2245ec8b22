// Every file of the shared MIDI corpus, imported without standardizing and then
// standardized under several settings: nothing breaks and the rules hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/messages.h"
#include "import/mid_to_bin.h"
#include "sequence/bin_sequence.h"
#include "standardize/settings.h"
#include "standardize/standardizer.h"
#include "support/records.h"
#include "support/test_support.h"

namespace {

using enum bin::RecordType;

namespace fs = std::filesystem;
using bin::Record;

// One combination to run. The name only labels failures through SCOPED_TRACE; OptionsFor turns the
// other fields into ImportOptions.
struct Setting {
  const char* name;
  ControllerPreset preset;
  bool noUncommonCtrls, noBankSelectCh10, xgDrums;
};

// Starts from the default ImportOptions, so table entries that no box controls and switches not
// set here keep their defaults.
ImportOptions OptionsFor(const Setting& s) {
  ImportOptions o;
  WriteBoxesToTable(PresetBoxes(s.preset), o.ControllerKeepTable);
  o.noUncommonCtrls = s.noUncommonCtrls;
  o.noBankSelectCh10 = s.noBankSelectCh10;
  o.xgDrums = s.xgDrums;
  return o;
}

// Data entry (6, 38, 96, 97) and the parameter selects (98 to 101) are exempt from the keep-table
// check: whether they stay depends on the parameter selected, not simply on their own entry.
bool IsParameterController(int c) { return c == 6 || c == 38 || (c >= 96 && c <= 101); }

// Times are zeroed in the copies because retiming before the first note can change them; type,
// bytes and order remain to be compared.
std::vector<Record> NonChannel(const std::vector<Record>& records) {
  std::vector<Record> out;
  for (const Record& r : records)
    if (r.type != Channel) out.push_back(Record{0, r.e0, r.e1, r.e2, r.type});
  return out;
}

// A failed ASSERT leaves only this function; the caller goes on with the next setting.
void CheckOne(const std::vector<Record>& before, const ByteBuffer& seq, std::int32_t length, const ImportOptions& o) {
  ASSERT_EQ(static_cast<std::size_t>(length), seq.size());
  const std::vector<Record> after = bin::ReadRecords(seq);
  ASSERT_EQ(bin::SequenceLength(static_cast<std::int64_t>(after.size())), length);

  // Tempo and loop records are neither removed nor added, and keep their order.
  EXPECT_EQ(NonChannel(after), NonChannel(before));

  // Counted in the input, since these three go whatever the settings. With 100 records before, 3
  // of them removed, and 120 after, 120 + 3 - 100 = 23 were inserted.
  std::size_t removed = 0;
  for (const Record& r : before) {
    if (r.type != Channel || (r.e0 & 0xF0) != 0xB0) continue;
    const int c = r.e1;
    if (c == 120 || c == 121 || c == 123) ++removed;
  }
  // The sizes are unsigned, so the comparison comes first: where other removals outnumber the
  // insertions, the difference would wrap to a huge number.
  const std::size_t inserted = after.size() + removed >= before.size() ? after.size() + removed - before.size() : 0;
  if (!o.noUncommonCtrls && !o.noBankSelectCh10) {
    // Only the mode messages go: the rest is insertions, at most 23 per channel.
    ASSERT_GE(after.size() + removed, before.size());
    EXPECT_LE(inserted, 368u);
  }
  for (const Record& r : after) {
    if (r.type != Channel || (r.e0 & 0xF0) != 0xB0) continue;
    const int c = r.e1;
    const int channel = r.e0 & 0x0F;
    EXPECT_TRUE(c != 120 && c != 121 && c != 123);
    if (o.noUncommonCtrls && !IsParameterController(c)) {
      // Testing c < 128 first keeps the index inside the table.
      EXPECT_TRUE(c < 128 && o.ControllerKeepTable[static_cast<std::size_t>(c)]) << "controller " << c;
    }
    // Index 9 is MIDI channel 10. With noBankSelectCh10 a bank select found here is a failure;
    // otherwise it must carry the rewritten value, not the song's own.
    if (channel == 9 && (c == 0 || c == 32)) {
      EXPECT_FALSE(o.noBankSelectCh10);
      EXPECT_EQ(r.e2, (c == 0 && o.xgDrums) ? 127 : 0);
    }
  }
}

TEST(StandardizeCorpus, EveryImportedFileStandardizesCleanly) {
  const std::vector<CorpusFile> corpus = CorpusFiles();
  if (corpus.empty()) GTEST_SKIP() << kNoCorpus;

  // Only the first and last settings have both removal switches off, so only they reach the
  // insertion limit in CheckOne.
  const Setting settings[] = {
      {"start-up", ControllerPreset::GM, false, false, false},
      {"fm strict", ControllerPreset::FM, true, true, false},
      {"xg", ControllerPreset::GsXg, true, false, true},
      {"xg loose", ControllerPreset::GsXg, false, false, true},
  };

  int files = 0, imported = 0;
  for (const CorpusFile& entry : corpus) {
    std::string ext = fs::path(entry.path).extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for most negative values,
    // which a plain char can hold in a non-ASCII name.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (ext != ".mid" && ext != ".midi" && ext != ".smf" && ext != ".kar" && ext != ".rmi") continue;
    ByteBuffer mid;
    if (!ReadWholeFile(entry.path, mid) || mid.size() > 0x1FFFFFFF) continue;
    ++files;
    SCOPED_TRACE(entry.name);

    ImportOptions plain;
    plain.fixLoopPoints = false;
    ByteBuffer base;
    Messages messages;
    const std::int32_t baseLength = ConvertMidToBin(static_cast<std::int32_t>(mid.size()), mid, base, plain, messages);
    if (baseLength == 0) continue;
    ++imported;
    // Cut to the returned length, so that the buffer and baseLength agree on where the song ends.
    base.resize(static_cast<std::size_t>(baseLength));
    const std::vector<Record> before = bin::ReadRecords(base);

    for (const Setting& s : settings) {
      SCOPED_TRACE(s.name);
      const ImportOptions o = OptionsFor(s);
      // StandardizeSong works in place, so each setting needs its own copy of the import.
      ByteBuffer seq = base;
      std::int32_t length = baseLength;
      if (!StandardizeSong(seq, length, o)) continue;  // a carried time too large
      CheckOne(before, seq, length, o);

      // The whole import with standardizing on runs through as well.
      ImportOptions full = o;
      full.standardizeMidis = true;
      ByteBuffer out;
      Messages fullMessages;
      ConvertMidToBin(static_cast<std::int32_t>(mid.size()), mid, out, full, fullMessages);
    }
  }
  if (files == 0) GTEST_SKIP() << "no MIDI files in the corpus";
  EXPECT_GT(imported, 0);
}

}  // namespace
