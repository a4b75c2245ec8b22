#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bank/song_bank.h"
#include "bank_fixture.h"
#include "support/test_support.h"

namespace {

// Returns the bank even when the load fails, since only EXPECT can be used in a function with a
// result; the error text then appears in the calling test.
SongBank LoadedFixtureBank(const Fixture& fx, const std::string& path = "fixture.dll") {
  SongBank bank;
  BankResult r = LoadBankImage(bank, fx.image, path);
  EXPECT_TRUE(r.ok) << r.error;
  return bank;
}

// ---------------------------------------------------------------- loading

TEST(LoadBank, FileLoadReportsChecksThenFillsSlotsFromImage) {
  const Fixture fx = BuildFixture();
  const std::string path = TestDir("bank-") + "MIDIOUT.DLL";
  WriteBytes(path, fx.image);

  SongBank bank;
  int reports = 0;
  BankResult r = LoadBank(bank, path, [&] { ++reports; });
  ASSERT_TRUE(r.ok) << r.error;
  // The callback runs once, after the checks and only for a load that goes on; the refusal tests
  // expect 0 for a file turned down.
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(bank.path, path);
  EXPECT_EQ(bank.image, fx.image);
  EXPECT_EQ(bank.songCount, 112);
  EXPECT_FALSE(AnySongModified(bank));
  for (int id = 0; id < kSongCount; ++id) {
    const auto i = static_cast<std::size_t>(id);
    const SongSlot& slot = bank.slots[i];
    EXPECT_EQ(slot.fileOffset, fx.offsets[i]);
    // The table stores addresses, 0x5600 above the file offset: song 0 at 94208 is stored as
    // 116224.
    EXPECT_EQ(bank.table[i].songAddress, static_cast<std::uint32_t>(fx.offsets[i] + 0x5600));
    EXPECT_EQ(slot.size, 40);
    EXPECT_EQ(slot.data, FixtureSongBytes(id, 40)) << "song " << id;
    // The entry's uninterpreted bytes are copied as well.
    const std::size_t at = static_cast<std::size_t>(kSongTableOffset) + i * 16 + 8;
    EXPECT_TRUE(std::equal(bank.table[i].rest.begin(), bank.table[i].rest.end(),
                           fx.image.begin() + static_cast<std::ptrdiff_t>(at)));
  }
}

struct LoadRefusal {
  const char* name;
  // Runs on a good fixture image, so each case differs from a valid library only in what it
  // damages here.
  std::function<void(ByteBuffer&)> damage;
  std::string expected;  // the error text, or its beginning when `prefixOnly`
  bool prefixOnly;
  bool checksPassed;  // whether the caller hears "checks passed" first (a refused file
                      // never shows the load as under way)
};

class LoadRefusalTest : public testing::TestWithParam<LoadRefusal> {};

// Every refusal leaves a previously loaded bank exactly as it was, from a file and
// from an image in memory.
TEST_P(LoadRefusalTest, RefusesAndKeepsBank) {
  const LoadRefusal& c = GetParam();
  const Fixture good = BuildFixture();
  ByteBuffer bad = BuildFixture().image;
  // The damage goes into a second image; the one in `good` stays valid and becomes the library
  // that is already loaded.
  c.damage(bad);

  SongBank bank = LoadedFixtureBank(good, "previous.dll");
  // Leaves an unsaved edit in the bank, so the comparison also shows that a failed load keeps
  // pending changes and their flag.
  SetSongData(bank, 7, ByteBuffer{1, 2, 3}, 3);
  const SongBank before = bank;

  BankResult r = LoadBankImage(bank, bad, "bad.dll");
  ASSERT_FALSE(r.ok);
  if (c.prefixOnly)
    EXPECT_EQ(r.error.substr(0, c.expected.size()), c.expected) << r.error;
  else
    EXPECT_EQ(r.error, c.expected);
  EXPECT_TRUE(SameBank(bank, before));

  const std::string path = TestDir("bank-") + "bad.dll";
  WriteBytes(path, bad);
  int reports = 0;
  BankResult fromFile = LoadBank(bank, path, [&] { ++reports; });
  ASSERT_FALSE(fromFile.ok);
  // Both ways of loading must give the same text, so the checks can't drift apart between a file
  // and an image.
  EXPECT_EQ(fromFile.error, r.error);
  EXPECT_EQ(reports, c.checksPassed ? 1 : 0);
  EXPECT_TRUE(SameBank(bank, before));
}

// Only ever called with a length below the image's size; a larger one would add zeros instead.
void Truncate(ByteBuffer& b, std::size_t n) { b.resize(n); }
// Turns a file offset into a table address: Addr(1000) is 23016. The cast wraps modulo 2^32, so
// the sum has to fit into 32 bits to be meaningful.
constexpr std::uint32_t Addr(std::int64_t offset) { return static_cast<std::uint32_t>(offset + 0x5600); }

const LoadRefusal kLoadRefusals[] = {
    {"Empty", [](ByteBuffer& b) { b.clear(); }, "Not a Win32 DLL!", false, false},
    {"OneByte", [](ByteBuffer& b) { Truncate(b, 1); }, "Not a Win32 DLL!", false, false},
    {"NoMz", [](ByteBuffer& b) { b[1] = 'X'; }, "Not a Win32 DLL!", false, false},
    {"OnlyMz", [](ByteBuffer& b) { Truncate(b, 2); }, "Wrong DLL!", false, false},
    {"NoCmp", [](ByteBuffer& b) { b[76866] = 'Q'; }, "Wrong DLL!", false, false},
    {"EndsInsideCmp", [](ByteBuffer& b) { Truncate(b, 76866); }, "Wrong DLL!", false, false},
    {"EndsAfterCmp", [](ByteBuffer& b) { Truncate(b, 76867); }, "The DLL is too short", true, false},
    {"OneByteShortOfTable", [](ByteBuffer& b) { Truncate(b, 93991); }, "The DLL is too short", true, false},
    {"AddressZero", [](ByteBuffer& b) { PutTableEntry(b, 3, 0, 40); },
     "The song table points outside the DLL!\r\nSong ID: 03", false, false},
    {"AddressJustBelowBias", [](ByteBuffer& b) { PutTableEntry(b, 0, 0x55FF, 0); },
     "The song table points outside the DLL!\r\nSong ID: 00", false, false},
    {"AddressMax", [](ByteBuffer& b) { PutTableEntry(b, 111, 0xFFFFFFFF, 0); },
     "The song table points outside the DLL!\r\nSong ID: 111", false, false},
    {"RangePastEnd", [](ByteBuffer& b) { PutTableEntry(b, 50, Addr(static_cast<std::int64_t>(b.size()) - 2), 4); },
     "The song table points outside the DLL!\r\nSong ID: 50", false, false},
    {"StartPastEnd", [](ByteBuffer& b) { PutTableEntry(b, 50, Addr(static_cast<std::int64_t>(b.size()) + 1), 0); },
     "The song table points outside the DLL!\r\nSong ID: 50", false, false},
    {"HugeSize", [](ByteBuffer& b) { PutTableEntry(b, 9, Addr(0x18000), 0x7FFFFFFF); },
     "The song table points outside the DLL!\r\nSong ID: 09", false, false},
    {"NegativeSize", [](ByteBuffer& b) { PutTableEntry(b, 9, Addr(0x18000), 0x80000000); },
     "The song table holds a negative song size!\r\nSong ID: 09", false, false},
    {"SizeMinusOne", [](ByteBuffer& b) { PutTableEntry(b, 9, Addr(0x18000), 0xFFFFFFFF); },
     "The song table holds a negative song size!\r\nSong ID: 09", false, false},
    {"SongBeforeSongZero", [](ByteBuffer& b) { PutTableEntry(b, 20, Addr(0x17000 - 16), 8); },
     "A song lies before song 0 in the DLL!\r\nSong ID: 20", false, false},
    {"SongZeroInHeaderArea", [](ByteBuffer& b) { PutTableEntry(b, 0, Addr(1000), 40); },
     "The song table points into the DLL's header area!\r\nSong ID: 00", false, false},
    {"SongZeroInsideTable", [](ByteBuffer& b) { PutTableEntry(b, 0, Addr(93992 - 4), 4); },
     "The song table points into the DLL's header area!\r\nSong ID: 00", false, false},
    // What the save writes into must be where it writes: a header elsewhere, or
    // sections, relocations or debug data reaching past the file's end, refuse the
    // library at load, before any edit.
    {"PeHeaderElsewhere", [](ByteBuffer& b) { WriteU32LE(b, 0x3C, 0x100); },
     "The DLL is truncated or damaged: its PE header is not laid out as a music library's!", false, false},
    {"NoPeSignature", [](ByteBuffer& b) { b[129] = 'X'; },
     "The DLL is truncated or damaged: its PE header is not laid out as a music library's!", false, false},
    {"SevenSections", [](ByteBuffer& b) { b[134] = 7; },
     "The DLL is truncated or damaged: its PE header is not laid out as a music library's!", false, false},
    {"SongSectionElsewhere", [](ByteBuffer& b) { WriteU32LE(b, 556, 88576 + 512); },
     "The DLL is truncated or damaged: its PE header is not laid out as a music library's!", false, false},
    {"SectionPastTheEnd",
     [](ByteBuffer& b) {
       WriteU32LE(b, 376 + 40 + 16, static_cast<std::uint32_t>(b.size()));
       WriteU32LE(b, 376 + 40 + 20, 1);
     },
     "The DLL is truncated or damaged: section 2 ends past the end of the file!", false, false},
    {"RelocationsPastTheEnd", [](ByteBuffer& b) { WriteU32LE(b, 592, static_cast<std::uint32_t>(b.size())); },
     "The DLL is truncated or damaged: section 6 ends past the end of the file!", false, false},
    {"ImageSizeBelowTheSections", [](ByteBuffer& b) { WriteU32LE(b, 208, 0x1000); },
     "The DLL is truncated or damaged: its image size is smaller than its sections!", false, false},
    // The rebuild keeps the sections before the songs where they are and lays the
    // song section and the relocations out anew: a layout it could not carry
    // through is refused at load.
    {"SectionDataInTheSongs",
     [](ByteBuffer& b) {
       WriteU32LE(b, 376 + 3 * 40 + 16, 0x200);
       WriteU32LE(b, 376 + 3 * 40 + 20, 88576 - 0x100);
     },
     "The DLL is truncated or damaged: section 4 overlaps its songs!", false, false},
    {"SectionMappedOverTheSongs",
     [](ByteBuffer& b) {
       WriteU32LE(b, 376 + 2 * 40 + 8, 0x2000);
       WriteU32LE(b, 376 + 2 * 40 + 12, 88576 + 0x5600 - 0x1000);
     },
     "The DLL is truncated or damaged: section 3 overlaps its songs!", false, false},
    {"SongSectionMappedElsewhere", [](ByteBuffer& b) { WriteU32LE(b, 548, 88576 + 0x5600 + 0x1000); },
     "The DLL is truncated or damaged: its song section does not lie at the address its song table assumes!", false,
     false},
    {"RelocationSectionTooLarge", [](ByteBuffer& b) { WriteU32LE(b, 584, 0x2001); },
     "The DLL is truncated or damaged: its relocation section is larger than a music library's!", false, false},
    {"TailStartZero", [](ByteBuffer& b) { WriteU32LE(b, 596, 0); },
     "The DLL is truncated or damaged: its relocation data starts before its songs!", false, false},
    {"TailStartPastTheEnd", [](ByteBuffer& b) { WriteU32LE(b, 596, static_cast<std::uint32_t>(b.size() + 1)); },
     "The DLL is truncated or damaged: section 6 ends past the end of the file!", false, false},
    {"DebugDataPastTheEnd", [](ByteBuffer& b) { WriteU32LE(b, 71752, 0x10000); },
     "The DLL is truncated or damaged: its debug data ends past the end of the file!", false, false},
    {"DebugDataBeforeTheTail",
     [](ByteBuffer& b) {
       WriteU32LE(b, 71696, 16);
       WriteU32LE(b, 71704, 0x17000);
     },
     "The DLL is truncated or damaged: its debug data lies before its relocation data!", false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadRefusalTest, testing::ValuesIn(kLoadRefusals),
                         [](const testing::TestParamInfo<LoadRefusal>& p) { return std::string(p.param.name); });

TEST(LoadBank, EdgesOfTheFileAreAccepted) {
  // A song of size 0 exactly at the end of the file, and a song that ends at the
  // last byte, lie inside the file.
  ByteBuffer image = BuildFixture().image;
  const auto size = static_cast<std::int64_t>(image.size());
  // Start and end both equal the file size. That is still allowed, while StartPastEnd above is
  // refused for one byte more.
  PutTableEntry(image, 10, Addr(size), 0);
  PutTableEntry(image, 11, Addr(size - 5), 5);
  SongBank bank;
  BankResult r = LoadBankImage(bank, image, "edge.dll");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(bank.slots[10].fileOffset, size);
  EXPECT_TRUE(bank.slots[10].data.empty());
  // The song's bytes are the last 5 of the tail: the load asks only that a song lies in the file
  // and not before song 0, not that it lies in the song area.
  EXPECT_EQ(bank.slots[11].data, ByteBuffer(image.end() - 5, image.end()));
}

TEST(LoadBank, UnreadableFileGivesSystemErrorText) {
  const std::string dir = TestDir("bank-");
  SongBank bank;
  int reports = 0;
  BankResult missing = LoadBank(bank, dir + "missing.dll", [&] { ++reports; });
  ASSERT_FALSE(missing.ok);
  // The system's text for the error number is put behind a fixed first line, so the user sees why
  // the open failed.
  EXPECT_EQ(missing.error, "Error opening file!\r\n" + SystemError(ENOENT));
#ifndef _WIN32
  BankResult folder = LoadBank(bank, dir, [&] { ++reports; });
  ASSERT_FALSE(folder.ok);
  // Finding the text at position 0 is a test for how the message starts. Which step fails on a
  // directory can differ, so only the start and the system's reason are checked.
  EXPECT_EQ(folder.error.rfind("Error ", 0), 0u) << folder.error;
  EXPECT_NE(folder.error.find(std::strerror(EISDIR)), std::string::npos) << folder.error;
#endif
  EXPECT_EQ(reports, 0);
  // The bank was never loaded, so it must still be empty after both failures.
  EXPECT_EQ(bank.songCount, 0);
  EXPECT_TRUE(bank.image.empty());
}

// A library past the 32-bit offsets is refused from its size, before it is read: a
// sparse 3 GB file with both signatures costs nothing to refuse.
TEST(LoadBank, ALibraryPastTwoGigabytesIsRefusedUnread) {
  const std::string path = TestDir("bank-") + "huge.dll";
  ByteBuffer head = BuildFixture().image;
  // Keeps the image up to and including the three signature bytes, so that neither signature check
  // can be what refuses the file.
  head.resize(static_cast<std::size_t>(kCmpSignatureOffset) + 3);
  WriteBytes(path, head);
  std::error_code ec;
  // Sets the length to 3221225472 bytes, past the 2147483647 a signed 32-bit offset can hold. The
  // 64-bit operand is needed because 3 << 30 overflows an int.
  std::filesystem::resize_file(path, std::uint64_t{3} << 30, ec);
  if (ec) GTEST_SKIP() << "no sparse 3 GB file here: " << ec.message();
  SongBank bank;
  int reports = 0;
  BankResult r = LoadBank(bank, path, [&] { ++reports; });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "The DLL is larger than 2 GB, which no music library is!");
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(bank.songCount, 0);
  EXPECT_TRUE(bank.image.empty());
}

// Every prefix of a valid library is handled without a read past its end: refused at
// load while a song or the song section is cut; a prefix that only shortens the
// tail loads and saves.
TEST(LoadBank, EveryPrefixIsRefusedWithoutHarm) {
  const Fixture fx = BuildFixture();
  // The last song starts at 94208 + 111 * 40 = 98648 and so ends at 98688.
  const std::int64_t lastSongEnd = fx.offsets[111] + 40;
  std::vector<std::int64_t> lengths = {0, 1, 2, 3, 4, 5};
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(fx.image.size()); n += 997) lengths.push_back(n);
  // Tries each edge from 4 bytes before to 3 behind, so a 4-byte field is cut at each of its
  // bytes.
  for (std::int64_t fixed : std::initializer_list<std::int64_t>{
           212, 272, 292, 548, 556, 592, 600, 71708, 71736, 71764, 76867, 76896, 92200, 93992, fx.offsets[0],
           fx.offsets[57], lastSongEnd, fx.tailStart, static_cast<std::int64_t>(fx.image.size())})
    for (std::int64_t d = -4; d < 4; ++d) lengths.push_back(fixed + d);
  for (std::int64_t n : lengths) {
    if (n >= static_cast<std::int64_t>(fx.image.size())) continue;
    ByteBuffer prefix(fx.image.begin(), fx.image.begin() + n);
    // A new bank for each length, so that a song count of 0 proves nothing was filled in.
    SongBank bank;
    BankResult r = LoadBankImage(bank, prefix, "p.dll");
    // The fixture gives section 6 and its debug entries a size of 0, so a shortened tail breaks no
    // range and loads. In the demo library these have real sizes, and there the same cuts are
    // refused.
    if (n < fx.tailStart) {
      EXPECT_FALSE(r.ok) << "length " << n;
      EXPECT_EQ(bank.songCount, 0);
      continue;
    }
    ASSERT_TRUE(r.ok) << "length " << n << ": " << r.error;
    // Only the tail is shorter: the save carries the shorter tail through.
    ASSERT_TRUE(SaveBank(bank).ok) << "length " << n;
    // Even a tail of a few bytes must come through whole and in the same place, with nothing added
    // behind it.
    EXPECT_EQ(bank.image, prefix);
  }
}

// ---------------------------------------------------------------- saving

TEST(SaveBank, UntouchedBankIsRebuiltByteForByte) {
  // Besides the default, this covers empty songs without a tail, where all offsets coincide, and
  // songs of 1001 bytes, each of which needs 3 bytes of padding. The latter start at 93992, the
  // first byte behind the table.
  for (const FixtureLayout& layout :
       {FixtureLayout{}, FixtureLayout{std::vector<std::int32_t>(kSongCount, 0), 0x17000, 0},
        FixtureLayout{std::vector<std::int32_t>(kSongCount, 1001), 93992, 100}}) {
    const Fixture fx = BuildFixture(layout);
    SongBank bank = LoadedFixtureBank(fx);
    ASSERT_TRUE(SaveBank(bank).ok);
    EXPECT_EQ(bank.image, fx.image);
  }
}

// A hand-made layout whose songs are not in canonical places is laid out again: songs
// packed in id order on 4-byte boundaries from song 0's offset.
TEST(SaveBank, LaysSongsOutInIdOrderFromSongZero) {
  // Empty songs make the offsets in this layout irrelevant; it supplies a valid header and an
  // image of 95420 bytes to place the songs in by hand.
  const Fixture fx = BuildFixture(FixtureLayout{std::vector<std::int32_t>(kSongCount, 0), 0x17000, 700});
  ByteBuffer image = fx.image;
  // Songs of 5 bytes in reverse order behind song 0, which stays at 0x17000.
  const std::int64_t base = 0x17000;
  for (int id = 0; id < kSongCount; ++id) {
    // Song 111 comes first, at base + 8, and song 1 last, at base + 888. That one ends at 95101,
    // past the tail start of 94720 but still inside the image, so the load accepts it.
    const std::int64_t at = id == 0 ? base : base + 8 * (kSongCount - id);
    PutTableEntry(image, id, Addr(at), 5);
    const ByteBuffer song = FixtureSongBytes(id, 5);
    std::copy(song.begin(), song.end(), image.begin() + at);
  }
  SongBank bank;
  ASSERT_TRUE(LoadBankImage(bank, image, "x.dll").ok);
  ASSERT_TRUE(SaveBank(bank).ok);
  for (int id = 0; id < kSongCount; ++id) {
    const auto i = static_cast<std::size_t>(id);
    const std::int64_t expected = base + 8 * id;  // 5 bytes, aligned up to 4
    EXPECT_EQ(bank.slots[i].fileOffset, expected);
    // The table must follow the new order as well, or the addresses would still lead to the
    // reversed places.
    EXPECT_EQ(U32At(bank.image, kSongTableOffset + 16 * id), Addr(expected));
    EXPECT_TRUE(std::equal(bank.slots[i].data.begin(), bank.slots[i].data.end(), bank.image.begin() + expected));
  }
  // The gaps after each song are zero.
  EXPECT_EQ(bank.image[static_cast<std::size_t>(base) + 5], 0);
  EXPECT_EQ(bank.image[static_cast<std::size_t>(base) + 7], 0);
}

struct PaddingCase {
  std::int64_t areaEnd;  // where the last song ends
  std::int64_t end;      // the padded end of the song area
  std::int64_t tail;     // where the tail starts
};

class PaddingTest : public testing::TestWithParam<PaddingCase> {};

// Song 0 alone fills the area up to areaEnd, as all the others are empty. Those are still aligned
// to 4, but 408 and 2048 are multiples of 4, so this never skips a valid end: from 0x20199 the
// empty songs sit at 0x2019C and the end is 0x20998 either way.
TEST_P(PaddingTest, SongAreaAndHeaderFields) {
  const PaddingCase& c = GetParam();
  const std::int64_t first = 0x17000;
  FixtureLayout layout{std::vector<std::int32_t>(kSongCount, 0), first, 1234};
  SongBank bank = LoadedFixtureBank(BuildFixture(layout));
  // Copied before the save, which replaces the image and moves the tail; the layout made it
  // exactly 1234 bytes long.
  const ByteBuffer oldTail(bank.image.end() - 1234, bank.image.end());
  // For an area end of 0x20000 this is 131072 - 94208 = 36864 bytes.
  const auto size = static_cast<std::int32_t>(c.areaEnd - first);
  SetSongData(bank, 0, FixtureSongBytes(0, size), size);
  ASSERT_TRUE(SaveBank(bank).ok);

  const ByteBuffer& img = bank.image;
  // For an end of 0x20198 the page is 0x21000. The field at 208 is then 0x28000, and those at 288
  // and 588 are 0x26000.
  const std::int64_t page = (c.end + 4095) / 4096 * 4096;
  EXPECT_EQ(U32At(img, 596), c.tail);
  EXPECT_EQ(U32At(img, 268), c.end - 88576);
  EXPECT_EQ(U32At(img, 544), c.end - 88576);
  EXPECT_EQ(U32At(img, 552), (c.end - 88576 + 511) / 512 * 512);
  EXPECT_EQ(U32At(img, 208), page + 0x7000);
  EXPECT_EQ(U32At(img, 288), page + 0x5000);
  EXPECT_EQ(U32At(img, 588), page + 0x5000);
  EXPECT_EQ(U32At(img, 71704), c.tail + 0x1600);
  EXPECT_EQ(U32At(img, 71732), c.tail + 0x1710);
  EXPECT_EQ(U32At(img, 71760), c.tail + 0x1B10);
  // The next two checks read up to the tail's end, so a wrong size has to stop the test here.
  ASSERT_EQ(static_cast<std::int64_t>(img.size()), c.tail + 1234);
  EXPECT_TRUE(std::equal(oldTail.begin(), oldTail.end(), img.begin() + c.tail));
  // Both gaps, up to the padded end and from there to the tail, must be zeros and not remains of
  // the old tail.
  EXPECT_TRUE(std::all_of(img.begin() + c.areaEnd, img.begin() + c.tail, [](std::uint8_t b) { return b == 0; }));
}

// 0x20000 is a multiple of 2048, so 408 is added: 0x20198, and the next multiple of 512 is
// 0x20200. An end already on the mark stays, while one byte more moves it a full 2048 on, to
// 0x20998.
INSTANTIATE_TEST_SUITE_P(Cases, PaddingTest,
                         testing::Values(PaddingCase{0x20000, 0x20198, 0x20200},  // the worked example
                                         PaddingCase{0x20198, 0x20198, 0x20200},  // already on 408 mod 2048
                                         PaddingCase{0x20199, 0x20998, 0x20A00},  // one past: a full turn
                                         PaddingCase{0x20197, 0x20198, 0x20200},
                                         PaddingCase{0x17000, 0x17198, 0x17200},  // empty songs
                                         PaddingCase{0x20FFF, 0x21198, 0x21200}));

TEST(SaveBank, GrownSongMovesLaterSongsAndTail) {
  const Fixture fx = BuildFixture();
  SongBank bank = LoadedFixtureBank(fx);
  const ByteBuffer tail(fx.image.begin() + fx.tailStart, fx.image.end());
  // Uses id 200, which no song in the library has, so the new bytes can't be mistaken for an
  // existing song. The growth is a multiple of 4 and keeps the alignment gaps as they are.
  ByteBuffer grown = FixtureSongBytes(200, 40 + 10000);
  SetSongData(bank, 30, grown, static_cast<std::int32_t>(grown.size()));
  ASSERT_TRUE(AnySongModified(bank));
  ASSERT_TRUE(SaveBank(bank).ok);

  // The saved image now holds the edited song, so the slot no longer differs from it and its flag
  // is cleared.
  EXPECT_FALSE(AnySongModified(bank));
  const ByteBuffer& img = bank.image;
  for (int id = 0; id < kSongCount; ++id) {
    const auto i = static_cast<std::size_t>(id);
    const std::int64_t expected = fx.offsets[i] + (id > 30 ? 10000 : 0);
    EXPECT_EQ(bank.slots[i].fileOffset, expected) << id;
    EXPECT_EQ(U32At(img, kSongTableOffset + 16 * id), Addr(expected));
    EXPECT_EQ(U32At(img, kSongTableOffset + 16 * id + 4), id == 30 ? 10040u : 40u);
    const ByteBuffer song = id == 30 ? grown : FixtureSongBytes(id, 40);
    EXPECT_TRUE(std::equal(song.begin(), song.end(), img.begin() + expected)) << id;
  }
  const std::int64_t lastEnd = fx.offsets[111] + 40 + 10000;
  // Computes the padding in one step instead of searching. C++ keeps the sign of the dividend, so
  // the inner remainder is negative and 2048 is added: from 108688 it is -1784, which becomes 264
  // and gives an end of 108952.
  const std::int64_t end = lastEnd + ((2456 - lastEnd) % 2048 + 2048) % 2048;
  // Rounds 108952 up to 109056, where the tail now has to start.
  const std::int64_t newTail = (end + 511) / 512 * 512;
  EXPECT_EQ(U32At(img, 596), newTail);
  EXPECT_EQ(U32At(img, 268), end - 88576);
  EXPECT_EQ(U32At(img, 71760), newTail + 0x1B10);
  ASSERT_EQ(img.size(), static_cast<std::size_t>(newTail) + tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), img.begin() + newTail));
  // Everything before song 0 stands as it was, apart from the rewritten fields.
  for (std::int64_t k = 0; k < fx.offsets[0]; ++k) {
    // Ten header fields of 4 bytes, and the first 8 of the 16 bytes in each table entry. Byte
    // 92208 is thus compared, as the first one the save must carry over unread.
    const bool rewritten = (k >= 208 && k < 212) || (k >= 268 && k < 272) || (k >= 288 && k < 292) ||
                           (k >= 544 && k < 548) || (k >= 552 && k < 556) || (k >= 588 && k < 592) ||
                           (k >= 596 && k < 600) || (k >= 71704 && k < 71708) || (k >= 71732 && k < 71736) ||
                           (k >= 71760 && k < 71764) || (k >= 92200 && k < 93992 && (k - 92200) % 16 < 8);
    if (!rewritten) {
      // An ASSERT stops at the first wrong byte; a shifted area would otherwise report thousands.
      ASSERT_EQ(img[static_cast<std::size_t>(k)], fx.image[static_cast<std::size_t>(k)]) << k;
    }
  }

  // Shrinking it again gives back the original library.
  SetSongData(bank, 30, FixtureSongBytes(30, 40), 40);
  // The second save works on the image the first one wrote, so equality also shows that no padding
  // or stale bytes pile up from save to save.
  ASSERT_TRUE(SaveBank(bank).ok);
  EXPECT_EQ(bank.image, fx.image);
}

struct SaveRefusal {
  const char* name;
  // Changes a bank that has already passed the load checks, because the save has to refuse a bad
  // state on its own account.
  std::function<void(SongBank&)> damage;
};

class SaveRefusalTest : public testing::TestWithParam<SaveRefusal> {};

TEST_P(SaveRefusalTest, RefusesAndKeepsBank) {
  SongBank bank = LoadedFixtureBank(BuildFixture());
  SetSongData(bank, 4, ByteBuffer(100, 9), 100);
  GetParam().damage(bank);
  // Copied after the damage: the refused save must leave even the damaged bank, with its pending
  // edit, exactly as it found it.
  const SongBank before = bank;
  BankResult r = SaveBank(bank);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_TRUE(SameBank(bank, before));
}

// Read as signed 32-bit numbers, 0x80000000 is the lowest value and 0xFFFFFFFF is -1; read as
// unsigned, both lie far past the image. 0x17000 - 1 is one byte before song 0, the nearest start
// that must fail. The slot cases break the rule that a size lies between 0 and the number of bytes
// held.
const SaveRefusal kSaveRefusals[] = {
    {"NothingLoaded", [](SongBank& b) { b = SongBank{}; }},
    {"TailStartPastEnd", [](SongBank& b) { WriteU32LE(b.image, 596, static_cast<std::uint32_t>(b.image.size() + 1)); }},
    {"TailStartNegative", [](SongBank& b) { WriteU32LE(b.image, 596, 0x80000000u); }},
    {"TailStartMax", [](SongBank& b) { WriteU32LE(b.image, 596, 0xFFFFFFFFu); }},
    {"TailStartBeforeSongZero", [](SongBank& b) { WriteU32LE(b.image, 596, 0x17000 - 1); }},
    {"TailStartZero", [](SongBank& b) { WriteU32LE(b.image, 596, 0); }},
    {"SlotClaimsMoreThanItHolds",
     [](SongBank& b) { b.slots[60].size = static_cast<std::int32_t>(b.slots[60].data.size() + 1); }},
    {"SlotNegativeSize", [](SongBank& b) { b.slots[60].size = -1; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SaveRefusalTest, testing::ValuesIn(kSaveRefusals),
                         [](const testing::TestParamInfo<SaveRefusal>& p) { return std::string(p.param.name); });

// The rebuilt image is checked as a load checks a file, before the save gives it
// out: a bank whose image was changed after its load under a field the rebuild
// keeps is refused with the load's reason, and stays as it was.
TEST(SaveBank, RebuiltImageThatWouldNotLoadIsRefused) {
  SongBank bank = LoadedFixtureBank(BuildFixture());
  WriteU32LE(bank.image, 376 + 5 * 40 + 8, 0x3000);  // the relocations' virtual size
  const SongBank before = bank;
  const BankResult r = SaveBank(bank);
  EXPECT_EQ(r.error,
            "The DLL cannot be saved: the library it would write does not load again.\r\n"
            "The DLL is truncated or damaged: its relocation section is larger than a music library's!");
  EXPECT_TRUE(SameBank(bank, before));
}

TEST(SaveBank, TailStartAtEndOfFileMeansEmptyTail) {
  const Fixture fx = BuildFixture();
  // Cuts the image right at the tail start, so the field at 596 equals the file size. That counts
  // as a tail of 0 bytes, while one more is refused above.
  ByteBuffer image(fx.image.begin(), fx.image.begin() + fx.tailStart);
  SongBank bank;
  ASSERT_TRUE(LoadBankImage(bank, image, "x.dll").ok);
  ASSERT_TRUE(SaveBank(bank).ok);
  EXPECT_EQ(bank.image.size(), static_cast<std::size_t>(fx.tailStart));
}

// ---------------------------------------------------------------- slot operations

TEST(SongSlots, ReplaceRestoreAndModifiedFlag) {
  const Fixture fx = BuildFixture();
  SongBank bank;
  // Before a load nothing counts as modified.
  SetSongData(bank, 5, ByteBuffer{1}, 1);
  EXPECT_FALSE(AnySongModified(bank));

  bank = LoadedFixtureBank(fx);
  // Uses the last id, where a range check that is off by one would fail.
  SetSongData(bank, 111, ByteBuffer{1, 2, 3, 4}, 4);
  EXPECT_TRUE(AnySongModified(bank));
  EXPECT_TRUE(bank.slots[111].modified);
  EXPECT_EQ(bank.slots[111].size, 4);
  EXPECT_EQ(bank.slots[111].fileOffset, fx.offsets[111]);  // renewed by the next save only
  EXPECT_EQ(bank.image, fx.image);                         // the image waits for the save

  // Reads the song again from the image, which the edit above did not touch, and clears the flag.
  RestoreSong(bank, 111);
  EXPECT_FALSE(AnySongModified(bank));
  EXPECT_EQ(bank.slots[111].data, FixtureSongBytes(111, 40));
  EXPECT_EQ(bank.slots[111].size, 40);

  // After a save, restore brings back the saved song.
  SetSongData(bank, 2, ByteBuffer(77, 0x42), 77);
  // The save makes the 77 bytes the new original, so the restore below must bring back those and
  // not the 40 bytes of the fixture.
  ASSERT_TRUE(SaveBank(bank).ok);
  SetSongData(bank, 2, ByteBuffer{9}, 1);
  RestoreSong(bank, 2);
  EXPECT_EQ(bank.slots[2].data, ByteBuffer(77, 0x42));
  EXPECT_FALSE(bank.slots[2].modified);
}

// A replaced song's original stays in the image until the next save, and is read
// from there without touching the slot.
TEST(SongSlots, OriginalSongIsTheImagesWhileTheSlotIsReplaced) {
  const Fixture fx = BuildFixture();
  SongBank bank;
  SongSlot original;
  EXPECT_FALSE(OriginalSong(bank, 0, original));  // no library yet

  bank = LoadedFixtureBank(fx);
  SetSongData(bank, 7, ByteBuffer{1, 2, 3}, 3);
  // Locates the song by its table entry, not by the slot, whose size of 3 now belongs to the
  // replacement.
  ASSERT_TRUE(OriginalSong(bank, 7, original));
  EXPECT_EQ(original.data, FixtureSongBytes(7, 40));
  EXPECT_EQ(original.size, 40);
  EXPECT_EQ(original.fileOffset, fx.offsets[7]);
  EXPECT_FALSE(original.modified);
  EXPECT_EQ(bank.slots[7].data, (ByteBuffer{1, 2, 3}));  // the slot keeps its replacement

  // One below and one above the valid ids; both are refused before an entry could be looked up.
  for (int id : {-1, 112}) EXPECT_FALSE(OriginalSong(bank, id, original)) << id;
  // A table entry that points past the image has no original; the slot is kept on restore.
  bank.table[7].packedSize = static_cast<std::uint32_t>(bank.image.size());
  EXPECT_FALSE(OriginalSong(bank, 7, original));
  RestoreSong(bank, 7);
  // With no original to read, the restore does nothing, and the edit stays in place and marked as
  // unsaved.
  EXPECT_TRUE(bank.slots[7].modified);
  // Stands for -1 as a signed size, which must be refused and not pass as a short range.
  bank.table[7].packedSize = 0xFFFFFFFFu;
  EXPECT_FALSE(OriginalSong(bank, 7, original));
}

// The stored size is the given count limited to the range from 0 to the number of bytes: 10 with
// two bytes becomes 2, and -5 becomes 0. The save refuses slots that break this rule, so edits
// must not produce them.
TEST(SongSlots, SetSongDataNeverClaimsMoreThanItHolds) {
  SongBank bank = LoadedFixtureBank(BuildFixture());
  SetSongData(bank, 3, ByteBuffer{1, 2}, 10);
  EXPECT_EQ(bank.slots[3].size, 2);
  SetSongData(bank, 3, ByteBuffer{1, 2}, -5);
  EXPECT_EQ(bank.slots[3].size, 0);
  SetSongData(bank, 3, ByteBuffer{1, 2, 3, 4}, 3);  // a shorter count is kept
  EXPECT_EQ(bank.slots[3].size, 3);
  // The three calls below use ids just outside the range; they must do nothing at all, not even
  // set a flag.
  const SongBank before = bank;
  SetSongData(bank, 112, ByteBuffer{1}, 1);
  SetSongData(bank, -1, ByteBuffer{1}, 1);
  RestoreSong(bank, 112);
  EXPECT_TRUE(SameBank(bank, before));
  // Only `size` bytes reach the library.
  ASSERT_TRUE(SaveBank(bank).ok);
  // The slot was given four bytes with a count of 3, and the count is what reaches the table.
  EXPECT_EQ(U32At(bank.image, kSongTableOffset + 16 * 3 + 4), 3u);
}

}  // namespace
