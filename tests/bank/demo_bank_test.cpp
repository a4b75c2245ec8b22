/*
 * Runs the demo library through load, edit, save and reload, and through damaged copies of it.
 * LoadedDemo gives each test a good bank; a test then either changes songs and saves, or loads a
 * damaged image over a bank. After a save the checks compare table entries, song bytes and header
 * fields with values worked out here by FieldsAfter and ExpectHeaderFollows. After a refused load
 * the bank must equal a copy taken before the call. File offsets are kept apart from the addresses
 * in the song table, which are 0x5600 higher.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bank/song_bank.h"
#include "bank_fixture.h"
#include "demo/demo_rng.h"
#include "support/test_support.h"

namespace {

// Rounds up to a multiple of n by integer division, for v of 0 or more and n above 0. A multiple
// stays as it is: 4096 gives 4096 and 4097 gives 8192 for n = 4096. n need not be a power of two.
std::int64_t AlignUp(std::int64_t v, std::int64_t n) { return (v + n - 1) / n * n; }

// The header fields that follow from where the song area ends.
struct LayoutFields {
  std::int64_t end, tail;
};

void ExpectHeaderFollows(const ByteBuffer& img, const LayoutFields& f) {
  // Song addresses are 0x5600 above file offsets, yet the fields below add only 0x5000 to the
  // rounded end. That works because end % 2048 is 408, so end % 4096 is 408 or 2456, and the
  // remaining 0x600 never carries it into the next page. For an end of 100760 the page is 102400,
  // and field 288 holds 122880, the same as 100760 + 0x5600 rounded up to 4096.
  const std::int64_t page = AlignUp(f.end, 4096);
  EXPECT_EQ(U32At(img, 268), f.end - 88576);
  EXPECT_EQ(U32At(img, 544), f.end - 88576);
  // The same length as in the two fields above, rounded up to 512: an end of 100760 gives 12184
  // there and 12288 here.
  EXPECT_EQ(U32At(img, 552), AlignUp(f.end - 88576, 512));
  EXPECT_EQ(U32At(img, 208), page + 0x7000);
  EXPECT_EQ(U32At(img, 288), page + 0x5000);
  EXPECT_EQ(U32At(img, 588), page + 0x5000);
  EXPECT_EQ(U32At(img, 596), f.tail);
  // These three fields hold file offsets of debug data inside the tail, so they must move by the
  // same amount as the tail does.
  EXPECT_EQ(U32At(img, 71704), f.tail + 0x1600);
  EXPECT_EQ(U32At(img, 71732), f.tail + 0x1710);
  EXPECT_EQ(U32At(img, 71760), f.tail + 0x1B10);
}

// Pads the song area until its end leaves 408 over a multiple of 2048, then rounds up to 512 for
// the tail, which therefore starts 104 bytes after the end. A last song ending at 100000 gives an
// end of 100760 and a tail at 100864. The tail thus moves in steps of 2048 however little a song
// grows.
LayoutFields FieldsAfter(std::int64_t lastSongEnd) {
  std::int64_t end = lastSongEnd;
  while (end % 2048 != 408) ++end;
  return {end, AlignUp(end, 512)};
}

// Parses the file with the PE parser and checks what the rebuild touches: the image
// size, the sections' raw data inside the file, the relocations and the three debug
// entries with their data inside the file. Returns the parser's exit status.
int ParseWithPeParser(const std::string& python, const std::string& path) {
  // A failed assert ends Python with a non-zero status, which is how each check reaches the
  // caller. The parser's own warnings count as failures too.
  const std::string script =
      "import pefile, sys, os\n"
      "pe = pefile.PE(sys.argv[1])\n"
      "size = os.path.getsize(sys.argv[1])\n"
      "assert pe.is_dll()\n"
      "assert len(pe.sections) == 6, len(pe.sections)\n"
      "for s in pe.sections:\n"
      "    assert s.PointerToRawData + s.SizeOfRawData <= size, s\n"
      "last = pe.sections[-1]\n"
      "assert pe.OPTIONAL_HEADER.SizeOfImage >= last.VirtualAddress + last.Misc_VirtualSize\n"
      "assert hasattr(pe, 'DIRECTORY_ENTRY_BASERELOC')\n"
      "dbg = pe.DIRECTORY_ENTRY_DEBUG\n"
      "assert len(dbg) == 3, len(dbg)\n"
      "for d in dbg:\n"
      "    assert d.struct.PointerToRawData + d.struct.SizeOfData <= size\n"
      "w = pe.get_warnings()\n"
      "assert not w, w\n";
  const std::string scriptPath = path + ".py";
  WriteBytes(scriptPath, ByteBuffer(script.begin(), script.end()));
  // The parts are joined without quotes, so neither the interpreter nor the path may contain
  // spaces.
  const std::string command = python + " " + scriptPath + " " + path;
  return std::system(command.c_str());
}

SongBank LoadedDemo() {
  SongBank bank;
  BankResult r = LoadBankImage(bank, DemoLibrary(), "MIDIOUT.DLL");
  // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
  // returns a bank.
  EXPECT_TRUE(r.ok) << r.error;
  return bank;
}

TEST(DemoLibrary, LoadAndSaveGiveBackTheSameBytes) {
  const ByteBuffer& demo = DemoLibrary();
  SongBank bank = LoadedDemo();
  for (std::size_t i = 0; i < bank.slots.size(); ++i) {
    const SongSlot& slot = bank.slots[i];
    ASSERT_GT(slot.size, 0) << i;
    EXPECT_TRUE(std::equal(slot.data.begin(), slot.data.end(), demo.begin() + slot.fileOffset)) << i;
  }
  ASSERT_TRUE(SaveBank(bank).ok);
  // The save must lay out an untouched bank exactly as the demo library already is, padding and
  // header fields included.
  EXPECT_EQ(bank.image, demo);
  const SongSlot& last = bank.slots[111];
  ExpectHeaderFollows(demo, FieldsAfter(last.fileOffset + last.size));
}

TEST(DemoLibrary, GrownSongMovesEverythingAfterIt) {
  const ByteBuffer& demo = DemoLibrary();
  SongBank bank = LoadedDemo();
  // The offsets before the edit are needed after the save, which gives the slots new ones.
  const SongBank loaded = bank;
  const std::int64_t oldTail = U32At(demo, 596);
  const ByteBuffer tail(demo.begin() + oldTail, demo.end());

  const int grownId = 40;
  ByteBuffer grown = bank.slots[grownId].data;
  // The growth is a multiple of 4, so songs kept on 4-byte boundaries move by exactly 10000 and
  // need no different padding. Another amount would break the simple offset sum in the loop below.
  for (int k = 0; k < 10000; ++k) grown.push_back(static_cast<std::uint8_t>(k * 3));
  SetSongData(bank, grownId, grown, static_cast<std::int32_t>(grown.size()));
  ASSERT_TRUE(SaveBank(bank).ok);

  const ByteBuffer& img = bank.image;
  for (int id = 0; id < kSongCount; ++id) {
    const auto i = static_cast<std::size_t>(id);
    const std::int64_t expected = loaded.slots[i].fileOffset + (id > grownId ? 10000 : 0);
    EXPECT_EQ(bank.slots[i].fileOffset, expected) << id;
    // A table entry takes 16 bytes: the song's address, then its packed size four bytes later.
    EXPECT_EQ(U32At(img, kSongTableOffset + 16 * id), expected + 0x5600) << id;
    EXPECT_EQ(U32At(img, kSongTableOffset + 16 * id + 4), static_cast<std::uint32_t>(bank.slots[i].size));
    EXPECT_TRUE(std::equal(bank.slots[i].data.begin(), bank.slots[i].data.end(), img.begin() + expected)) << id;
  }
  const SongSlot& last = bank.slots[111];
  const LayoutFields fields = FieldsAfter(last.fileOffset + last.size);
  ExpectHeaderFollows(img, fields);
  // The file grows by the tail's move, not by 10000. As the tail moves in steps of 2048, that is
  // either 8192 or 10240 bytes.
  ASSERT_EQ(img.size(), static_cast<std::size_t>(fields.tail) + tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), img.begin() + fields.tail));
  // The SysEx block and everything else before the songs stay.
  EXPECT_TRUE(std::equal(demo.begin() + 76864, demo.begin() + 76896, img.begin() + 76864));

  const std::string python = PythonWith("pefile");
  // The byte checks have already run by now, so without the parser only the outside opinion on the
  // two files is skipped.
  if (python.empty()) GTEST_SKIP() << "no PE parser (python3-pefile) here";
  const std::string dir = TestDir("bank-");
  WriteBytes(dir + "demo.dll", demo);
  WriteBytes(dir + "grown.dll", img);
  EXPECT_EQ(ParseWithPeParser(python, dir + "demo.dll"), 0);
  EXPECT_EQ(ParseWithPeParser(python, dir + "grown.dll"), 0);
}

// Prefixes of the demo library: every one is refused at load, past the song area as
// a truncated library (its sections, relocations or debug data end past the file's
// end), so no edit is ever made to a library that cannot be saved; never a read
// past the image.
TEST(DemoLibrary, EveryPrefixIsHandled) {
  const ByteBuffer& demo = DemoLibrary();
  const SongBank full = LoadedDemo();
  const std::int64_t size = static_cast<std::int64_t>(demo.size());
  const std::int64_t lastSongEnd = full.slots[111].fileOffset + full.slots[111].size;
  const std::int64_t tailStart = U32At(demo, 596);

  std::vector<std::int64_t> lengths;
  for (std::int64_t n = 0; n < size; n += 331) lengths.push_back(n);
  // Many of these lengths end just past something the load reads: 212 is the field at 208 plus its
  // four bytes, and 93992 is the table at 92200 plus 112 entries of 16. Going five bytes either
  // way cuts before, through and after it.
  for (std::int64_t fixed : std::initializer_list<std::int64_t>{0,
                                                                2,
                                                                212,
                                                                272,
                                                                292,
                                                                548,
                                                                556,
                                                                592,
                                                                600,
                                                                71680,
                                                                71708,
                                                                71736,
                                                                71764,
                                                                76864,
                                                                76867,
                                                                76872,
                                                                76896,
                                                                92200,
                                                                93992,
                                                                full.slots[0].fileOffset + full.slots[0].size,
                                                                full.slots[60].fileOffset,
                                                                lastSongEnd,
                                                                tailStart,
                                                                size})
    for (std::int64_t d = -5; d <= 5; ++d) lengths.push_back(fixed + d);

  // Cut by 6.7 KB, inside the relocations, and one byte short.
  for (std::int64_t cut : {std::int64_t{6700}, size - tailStart - 100, std::int64_t{1}}) lengths.push_back(size - cut);
  const std::string dir = TestDir("bank-");
  for (std::int64_t n : lengths) {
    // The offsets around 0 and around the full size also produce negative lengths and lengths that
    // are no real prefix.
    if (n < 0 || n >= size) continue;
    const ByteBuffer prefix(demo.begin(), demo.begin() + n);
    // The bank starts out loaded, so a refused load that had already overwritten part of it would
    // show up in SameBank.
    SongBank bank = LoadedDemo();
    const SongBank before = bank;
    BankResult r = LoadBankImage(bank, prefix, "cut.dll");
    EXPECT_FALSE(r.ok) << n;
    EXPECT_TRUE(SameBank(bank, before)) << n;
    // Below the end of the last song other errors are possible, so the exact wording is checked
    // only from there on.
    if (n < lastSongEnd) continue;
    EXPECT_EQ(r.error.rfind("The DLL is truncated or damaged: ", 0), 0u) << n << ": " << r.error;
    // Writing a file for each length is slow, so beyond the first few bytes after the songs only
    // multiples of 7 are also tried from disk.
    if (n > lastSongEnd + 2 && n % 7 != 0) continue;
    // From a file the refusal comes before the load is shown as under way.
    WriteBytes(dir + "cut.dll", prefix);
    int reports = 0;
    BankResult fromFile = LoadBank(bank, dir + "cut.dll", [&] { ++reports; });
    EXPECT_EQ(fromFile.error, r.error) << n;
    EXPECT_EQ(reports, 0) << n;
    EXPECT_TRUE(SameBank(bank, before)) << n;
  }
}

TEST(DemoLibrary, BadTailStartsAreRefusedAtLoad) {
  const ByteBuffer& demo = DemoLibrary();
  const auto size = static_cast<std::uint32_t>(demo.size());
  // The largest value must count as far past the end of the file. Read as a signed number it would
  // be -1 and give the message for data before the songs instead.
  const struct {
    std::uint32_t tail;
    const char* error;
  } cases[] = {
      {0, "The DLL is truncated or damaged: its relocation data starts before its songs!"},
      {1000, "The DLL is truncated or damaged: its relocation data starts before its songs!"},
      {size + 512, "The DLL is truncated or damaged: section 6 ends past the end of the file!"},
      {0xFFFFFFFFu, "The DLL is truncated or damaged: section 6 ends past the end of the file!"},
  };
  const std::string dir = TestDir("bank-");
  for (const auto& c : cases) {
    ByteBuffer image = demo;
    WriteU32LE(image, 596, c.tail);
    SongBank bank = LoadedDemo();
    const SongBank before = bank;
    EXPECT_EQ(LoadBankImage(bank, image, "tail.dll").error, c.error) << c.tail;
    WriteBytes(dir + "tail.dll", image);
    EXPECT_EQ(LoadBank(bank, dir + "tail.dll").error, c.error) << c.tail;
    EXPECT_TRUE(SameBank(bank, before)) << c.tail;
  }
}

struct DemoDamage {
  const char* name;
  std::function<void(ByteBuffer&)> damage;
  bool loads;  // handled (load and save work) rather than refused at load
};

TEST(DemoLibrary, DamagedTablesAreRefusedOrHandled) {
  const ByteBuffer& demo = DemoLibrary();
  // File offset of a song's table entry; its size field is four bytes further on.
  const auto entry = [](int id) { return kSongTableOffset + 16 * id; };
  const DemoDamage cases[] = {
      {"EntryBeforeTheFile", [&](ByteBuffer& b) { WriteU32LE(b, entry(5), 0x100); }, false},
      {"EntryInTheHeaders", [&](ByteBuffer& b) { WriteU32LE(b, entry(5), 0x5600 + 1000); }, false},
      {"EntryPastTheEnd",
       [&](ByteBuffer& b) { WriteU32LE(b, entry(5), static_cast<std::uint32_t>(b.size() + 0x5600)); }, false},
      {"SizePastTheEnd", [&](ByteBuffer& b) { WriteU32LE(b, entry(111) + 4, static_cast<std::uint32_t>(b.size())); },
       false},
      {"NegativeSize", [&](ByteBuffer& b) { WriteU32LE(b, entry(70) + 4, 0xFFFFFF00u); }, false},
      {"SongZeroNotLowest", [&](ByteBuffer& b) { WriteU32LE(b, entry(0), U32At(b, entry(2))); }, false},
      {"SongZeroMovedInsideTable", [&](ByteBuffer& b) { WriteU32LE(b, entry(0), 92200 + 0x5600); }, false},
      // Entries pointing elsewhere inside the file: the save lays the songs out anew.
      {"EntryInsideTheTail",
       [&](ByteBuffer& b) {
         // The tail's file offset becomes a table address by adding 0x5600. The size is cut to 16
         // so that the song stays inside the file.
         WriteU32LE(b, entry(30), U32At(b, 596) + 0x5600);
         WriteU32LE(b, entry(30) + 4, 16);
       },
       true},
      {"SizeZero", [&](ByteBuffer& b) { WriteU32LE(b, entry(12) + 4, 0); }, true},
      {"TwoSongsShareBytes", [&](ByteBuffer& b) { WriteU32LE(b, entry(9), U32At(b, entry(8))); }, true},
  };
  for (const DemoDamage& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer image = demo;
    c.damage(image);
    SongBank bank = LoadedDemo();
    const SongBank before = bank;
    BankResult r = LoadBankImage(bank, image, "damaged.dll");
    EXPECT_EQ(r.ok, c.loads) << r.error;
    if (!r.ok) {
      EXPECT_FALSE(r.error.empty());
      EXPECT_TRUE(SameBank(bank, before));
      continue;
    }
    // Songs that shared bytes or lay in the tail are compared by what was loaded, since their
    // places in the damaged image no longer hold after the save.
    const SongBank loaded = bank;
    ASSERT_TRUE(SaveBank(bank).ok);
    // Every song keeps the bytes it was loaded with, in its new place.
    SongBank reloaded;
    ASSERT_TRUE(LoadBankImage(reloaded, bank.image, "again.dll").ok);
    for (std::size_t i = 0; i < reloaded.slots.size(); ++i)
      EXPECT_EQ(reloaded.slots[i].data, loaded.slots[i].data) << i;
  }
}

// Two layouts met in the field: relocations said to start 48 bytes late (their
// debug data then lies elsewhere than the game's library has it) rebuild with each
// debug block moved with the tail; a section mapped over the song section, which
// the rebuild could not keep clear of the songs, is refused at load.
TEST(DemoLibrary, UnusualLayoutsRebuildOrAreRefusedAtLoad) {
  const ByteBuffer& demo = DemoLibrary();
  const struct {
    const char* name;
    std::int64_t field;
    std::uint32_t value;
    const char* refusal;  // nullptr: loads and saves
  } cases[] = {
      {"RelocationsStartLate", 596, 0x2C230, nullptr},
      {"DataSectionMappedOverTheSongs", 508, 187696, "The DLL is truncated or damaged: section 4 overlaps its songs!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer image = demo;
    // Moving only field 596 leaves the debug offsets alone, so in the first case the debug data
    // begins 48 bytes closer to the stated tail. A save that wrote the usual fixed distances, such
    // as 0x1600, would then point at the wrong bytes.
    WriteU32LE(image, c.field, c.value);
    SongBank bank;
    const BankResult loaded = LoadBankImage(bank, image, "odd.dll");
    if (c.refusal) {
      EXPECT_EQ(loaded.error, c.refusal);
      continue;
    }
    ASSERT_TRUE(loaded.ok) << loaded.error;
    const std::int64_t tail = U32At(image, 596);
    std::vector<ByteBuffer> debugData;
    for (std::int64_t field : {71704, 71732, 71760}) {
      const auto at = static_cast<std::ptrdiff_t>(U32At(image, field));
      // The length of each debug block stands eight bytes before its offset field.
      debugData.emplace_back(image.begin() + at, image.begin() + at + U32At(image, field - 8));
    }
    // Both sizes go through the same bank, so the second save shrinks the song area starting from
    // the result of the first.
    for (std::int32_t size : {20000, 4}) {
      SetSongData(bank, 4, ByteBuffer(static_cast<std::size_t>(size), 3), size);
      ASSERT_TRUE(SaveBank(bank).ok);
      SongBank again;
      ASSERT_TRUE(LoadBankImage(again, bank.image, "saved.dll").ok);
      const std::int64_t newTail = U32At(bank.image, 596);
      // The tail must keep its length whichever way it moves.
      EXPECT_EQ(bank.image.size() - static_cast<std::size_t>(newTail), image.size() - static_cast<std::size_t>(tail));
      std::size_t k = 0;
      for (std::int64_t field : {71704, 71732, 71760}) {
        const auto at = static_cast<std::ptrdiff_t>(U32At(bank.image, field));
        EXPECT_EQ(ByteBuffer(bank.image.begin() + at, bank.image.begin() + at + U32At(bank.image, field - 8)),
                  debugData[k++]);
      }
    }
  }
}

// Random edits of the PE fields of the demo library (the headers, the section
// table, the debug directory): every library the load takes is saved, with its
// songs grown or shrunk, as a library that loads again with the same songs. A
// layout the rebuild could not carry through is refused at load, with its reason.
TEST(DemoLibrary, RandomPeFieldEditsThatLoadAlsoSaveAndLoadAgain) {
  const ByteBuffer& demo = DemoLibrary();
  // Together these are 144 fields: one at 0x3C, 122 from 128 up to 616 and 21 from 71680 up to
  // 71764.
  std::vector<std::int64_t> fields = {0x3C};
  for (std::int64_t at = 128; at < 616; at += 4) fields.push_back(at);
  for (std::int64_t at = 71680; at < 71764; at += 4) fields.push_back(at);
  DemoRng rng(19);
  int loaded = 0;
  const int kEdits = 4000;
  for (int round = 0; round < kEdits; ++round) {
    ByteBuffer image = demo;
    std::string edits;
    for (int n = rng.Range(1, 3); n > 0; --n) {
      const std::int64_t at = fields[static_cast<std::size_t>(rng.Range(0, static_cast<int>(fields.size()) - 1))];
      // Read from the edited image, so when a round picks the same field twice the second edit
      // builds on the first.
      const std::uint32_t old = U32At(image, at);
      std::uint32_t value = old;
      switch (rng.Range(0, 5)) {
        // Negative steps work through unsigned wrap-around. The next two cases use steps of 512
        // and 4096, the units the layout is rounded to, so their results stay aligned and have a
        // better chance of passing the load.
        case 0: value = old + static_cast<std::uint32_t>(rng.Range(-64, 64)); break;
        case 1: value = old + static_cast<std::uint32_t>(rng.Range(-16, 16) * 0x200); break;
        case 2: value = old + static_cast<std::uint32_t>(rng.Range(-16, 16) * 0x1000); break;
        // The range is twice the file size, so about half of these values point past the end.
        case 3: value = static_cast<std::uint32_t>(rng.Range(0, static_cast<int>(2 * demo.size()))); break;
        case 4: value = 0; break;
        default: value = rng.Next(); break;
      }
      WriteU32LE(image, at, value);
      // The trace lists each edit as offset=value, enough to rebuild a failing image by hand.
      edits += " " + std::to_string(at) + "=" + std::to_string(value);
    }
    SCOPED_TRACE("edits:" + edits);
    SongBank bank;
    if (!LoadBankImage(bank, image, "edited.dll").ok) continue;
    // Refused images prove nothing about saving, so the accepted ones are counted: more than 1000
    // of the 4000 rounds must get this far.
    ++loaded;
    // A song grown, and one shrunk as packing smallest shrinks them.
    const int grown = rng.Range(0, kSongCount - 1);
    const int shrunk = rng.Range(0, kSongCount - 1);
    // The stated size is far larger than the data, which has at most 60000 bytes. The comparison
    // at the end takes slot.size bytes from slot.data, so it depends on the stored size being no
    // larger than the data.
    SetSongData(bank, grown, ByteBuffer(static_cast<std::size_t>(rng.Range(1, 60000)), 7), 0x7FFFFFFF);
    const std::int32_t small = rng.Range(1, 16);
    // If both picks name the same song, this later call wins and the round only has a small song.
    SetSongData(bank, shrunk, ByteBuffer(static_cast<std::size_t>(small), 9), small);
    if (rng.Chance(30))
      for (SongSlot& slot : bank.slots)
        SetSongData(bank, static_cast<int>(&slot - bank.slots.data()), ByteBuffer(8, 1), 8);
    // The expected songs are copied before the save, so the comparison does not depend on what the
    // save leaves in the bank.
    const SongBank edited = bank;
    const BankResult saved = SaveBank(bank);
    ASSERT_TRUE(saved.ok) << saved.error;
    SongBank again;
    const BankResult reloaded = LoadBankImage(again, bank.image, "saved.dll");
    ASSERT_TRUE(reloaded.ok) << reloaded.error;
    for (std::size_t i = 0; i < again.slots.size(); ++i)
      ASSERT_EQ(again.slots[i].data,
                ByteBuffer(edited.slots[i].data.begin(), edited.slots[i].data.begin() + edited.slots[i].size))
          << i;
  }
  // Enough of them load to mean something.
  EXPECT_GT(loaded, kEdits / 4);
}

}  // namespace
