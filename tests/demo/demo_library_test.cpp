/*
 * Checks the generated demo library at three levels: PE fields and the song table at fixed file
 * offsets, the songs after unpacking, and the whole file as pefile and objdump see it. The layout
 * test recomputes the dependent fields from the end of the packed songs, so headers, relocations
 * and debug data must all agree with the song sizes. The song tests read the sequences as
 * bin::Record lists, one looking for faults in the event order, another counting the features
 * used. The last test grows a song through SongBank, saves, and hands the result to the same
 * tools.
 */
#include "demo/demo_library.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bank/song_bank.h"
#include "codec/lzss.h"
#include "demo/demo_songs.h"
#include "sequence/bin_sequence.h"
#include "support/test_support.h"

namespace {

using enum bin::RecordType;

constexpr int kSongs = 112;
// File offset of the song table: 16 bytes per song, with the packed data's address at +0 and its
// size at +4. 112 entries take 1792 bytes, so the table ends at 93992, where the first song
// begins.
constexpr std::uint32_t kTable = 92200;

std::uint32_t U32(const ByteBuffer& b, std::uint32_t at) { return GetU32LE(b.data() + at); }
std::uint32_t U16(const ByteBuffer& b, std::uint32_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
// Rounds up to a multiple of n and leaves exact multiples alone: AlignUp(93993, 4) is 93996,
// AlignUp(93992, 4) stays 93992.
std::uint32_t AlignUp(std::uint32_t v, std::uint32_t n) { return (v + n - 1) / n * n; }

// The packed bytes of song `id` as the table places them.
ByteBuffer PackedSong(const ByteBuffer& lib, int id) {
  // The table stores virtual addresses, which lie 0x5600 above the file offsets in this section.
  // Song 0 has 116008 in the table and starts at byte 93992.
  const std::uint32_t offset = U32(lib, kTable + 16 * static_cast<std::uint32_t>(id)) - 0x5600;
  const std::uint32_t size = U32(lib, kTable + 16 * static_cast<std::uint32_t>(id) + 4);
  return ByteBuffer(lib.begin() + offset, lib.begin() + offset + size);
}

TEST(DemoLibraryTest, CarriesTheSignaturesAndThePeHeaders) {
  const ByteBuffer& lib = DemoLibrary();
  // Fatal, because U16, U32 and the iterator ranges below read fixed offsets without a bounds
  // check.
  ASSERT_GT(lib.size(), 93992u);
  EXPECT_TRUE(BytesEqual(lib, 0, "MZ"));
  EXPECT_TRUE(BytesEqual(lib, 76864, "CMP"));
  EXPECT_EQ(U32(lib, 0x3C), 0x80u);
  EXPECT_TRUE(BytesEqual(lib, 0x80, std::string_view("PE\0\0", 4)));
  EXPECT_EQ(U16(lib, 0x84), 0x14Cu);                       // i386
  EXPECT_EQ(U16(lib, 0x86), 6u);                           // sections
  EXPECT_NE(U16(lib, 0x96) & 0x2000u, 0u);                 // DLL
  EXPECT_EQ(U16(lib, 0x98), 0x10Bu);                       // PE32
  EXPECT_EQ(U32(lib, 0x98 + 92), 16u);                     // data directories
  // Section headers take 40 bytes each from 0x178 on, so index 4 is at 536. The offsets below
  // follow from that: virtual address at +12 (548), raw data pointer at +20 (556).
  EXPECT_TRUE(BytesEqual(lib, 0x178 + 4 * 40, ".songs"));  // the fifth section holds the songs
  EXPECT_EQ(U32(lib, 556), 88576u);                        // its raw data
  EXPECT_EQ(U32(lib, 548), 88576u + 0x5600);               // its virtual address
  EXPECT_EQ(U32(lib, 264), 88576u + 0x5600);               // the resource directory starts the section
  const ByteBuffer init = {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00};
  EXPECT_EQ(ByteBuffer(lib.begin() + 76872, lib.begin() + 76880), init);
  EXPECT_EQ(ByteBuffer(lib.begin() + 76880, lib.begin() + 76896), ByteBuffer(16, 0));
}

// The songs and every field that depends on them follow the rules of a save, so
// that loading and saving the untouched library gives the same bytes.
TEST(DemoLibraryTest, IsLaidOutAsASaveLaysItOut) {
  const ByteBuffer& lib = DemoLibrary();
  std::vector<bool> songByte(lib.size(), false);
  std::uint32_t pos = U32(lib, kTable) - 0x5600;
  EXPECT_EQ(pos, 93992u);
  for (int id = 0; id < kSongs; ++id) {
    const std::uint32_t entry = kTable + 16 * static_cast<std::uint32_t>(id);
    // Songs must follow one another in id order, each at the next multiple of 4. The checks are
    // fatal because pos and size then index songByte.
    pos = AlignUp(pos, 4);
    ASSERT_EQ(U32(lib, entry), pos + 0x5600) << "song " << id;
    const std::uint32_t size = U32(lib, entry + 4);
    ASSERT_GT(size, 8u);
    ASSERT_LE(pos + size, lib.size());
    for (std::uint32_t i = pos; i < pos + size; ++i) songByte[i] = true;
    pos += size;
  }
  // Pads to the next position with remainder 408 modulo 2048; the unsigned subtraction may wrap
  // and the mask still gives the distance. For pos 94000 (remainder 1840) it is 616, so end is
  // 94616.
  const std::uint32_t end = pos + ((0x998u - pos) & 0x7FFu);
  EXPECT_EQ(end % 2048, 408u);
  // Raw data is aligned to 512 in the file, sections to 4096 in memory. With end at 94616, tail is
  // 94720 and page is 98304.
  const std::uint32_t tail = AlignUp(end, 512);
  const std::uint32_t page = AlignUp(end, 4096);
  EXPECT_EQ(U32(lib, 596), tail);
  EXPECT_EQ(lib.size(), tail + static_cast<std::uint32_t>(kDemoTailSize));
  EXPECT_EQ(U32(lib, 268), end - 88576);
  EXPECT_EQ(U32(lib, 544), end - 88576);
  // Size of the image in memory: the last section starts at page + 0x5000 and takes 0x2000. That
  // start equals end + 0x5600 rounded up to 4096, because end leaves 408 modulo 2048 and the extra
  // 0x600 never crosses a page.
  EXPECT_EQ(U32(lib, 208), page + 0x7000);
  EXPECT_EQ(U32(lib, 288), page + 0x5000);
  EXPECT_EQ(U32(lib, 588), page + 0x5000);
  EXPECT_EQ(U32(lib, 552), AlignUp(end - 88576, 512));
  // Raw data pointers of three debug directory entries, 28 bytes each from 71680 on, with the
  // pointer at +24. They are file offsets, so they must move with the tail.
  EXPECT_EQ(U32(lib, 71704), tail + 0x1600);
  EXPECT_EQ(U32(lib, 71732), tail + 0x1710);
  EXPECT_EQ(U32(lib, 71760), tail + 0x1B10);
  // Bytes that no song claimed, between the songs and up to the tail, have to be zero.
  for (std::uint32_t i = 93992; i < tail; ++i) {
    if (!songByte[i]) {
      ASSERT_EQ(lib[i], 0) << "padding at " << i;
    }
  }

  // The tail: relocations first, then the debug data the directory points at.
  EXPECT_EQ(U32(lib, tail), 0x2000u);
  // A relocation block has an 8-byte header and 2 bytes per entry: 8 + 2 * 636 is 1280, and four
  // such blocks give the directory size 0x1400 checked next.
  EXPECT_EQ(U32(lib, tail + 4), 8u + 2 * 636);
  EXPECT_EQ(U32(lib, 292), 0x1400u);
  EXPECT_EQ(U32(lib, 71680 + 12), 4u);  // MISC
  EXPECT_EQ(U32(lib, tail + 0x1600 + 4), U32(lib, 71680 + 16));
  EXPECT_TRUE(BytesEqual(lib, tail + 0x1B10, "NB10"));
}

TEST(DemoLibraryTest, IsTheSameOnEveryBuild) { EXPECT_EQ(BuildDemoLibrary(), DemoLibrary()); }

// What the MIDI import could have produced: no placeholders, complete channel
// messages, loops settled as the import settles them (only note-offs before the
// loop start on its tick, no note-ons before the loop end on its tick, nothing
// after it, no note started in the loop still sounding at its end). Returns the
// first fault found, or "".
std::string ImportShapeFault(const ByteBuffer& seq) {
  const std::vector<bin::Record> r = bin::ReadRecords(seq);
  // In MIDI a note-on with velocity 0 means note-off, so it is excluded here and accepted by
  // isNoteOff.
  auto isNoteOn = [](const bin::Record& x) { return x.type == Channel && (x.e0 & 0xF0) == 0x90 && x.e2 != 0; };
  auto isNoteOff = [](const bin::Record& x) {
    return x.type == Channel && ((x.e0 & 0xF0) == 0x80 || ((x.e0 & 0xF0) == 0x90 && x.e2 == 0));
  };
  std::vector<std::size_t> marks;
  for (std::size_t k = 0; k < r.size(); ++k) {
    const bin::Record& x = r[k];
    const std::string at = " at record " + std::to_string(k);
    if (bin::IsPlaceholder(x)) return "placeholder" + at;
    if (x.deltaTime < 0) return "negative delta" + at;
    if (x.type == LoopMarker) {
      if (x.e0 != 0 || x.e1 != 0 || x.e2 != 0) return "marker with event bytes" + at;
      marks.push_back(k);
    } else if (x.type == Channel) {
      if (x.e0 < 0x80 || x.e0 > 0xEF || x.e1 > 0x7F || x.e2 > 0x7F) return "bad channel message" + at;
      if ((x.e0 & 0xF0) == 0xB0 && x.e1 == 111) return "controller 111 would read as a loop marker" + at;
      // Program change and channel pressure carry one data byte, so the second one has no meaning
      // and must stay 0.
      if (((x.e0 & 0xF0) == 0xC0 || (x.e0 & 0xF0) == 0xD0) && x.e2 != 0) return "second data byte not 0" + at;
    } else if (x.type != Tempo) {
      return "unknown record type" + at;
    }
  }
  const bool loop = bin::LoopFlag(seq) == 1;
  if (!loop) {
    if (bin::LoopFlag(seq) != 0 || bin::LoopStart(seq) != 0 || !marks.empty()) return "loop fields without a loop";
  } else {
    if (marks.size() != 2) return "a loop needs exactly two markers";
    if (static_cast<std::size_t>(bin::LoopStart(seq)) != marks[0]) return "loopStart is not the first marker";
    if (marks[1] != r.size() - 1) return "records after the loop end";
    // A delta of 0 puts record k on the tick of record k - 1, so the walk goes back to the first
    // record of the tick. With a note-off at delta 96 and the marker at delta 0, the note-off is
    // checked and the walk stops there.
    for (std::size_t k = marks[0]; k > 0 && r[k].deltaTime == 0; --k)
      if (!isNoteOff(r[k - 1])) return "loop-start tick has other events before the marker";
    for (std::size_t k = marks[1]; k > 0 && r[k].deltaTime == 0; --k)
      if (isNoteOn(r[k - 1])) return "loop-end tick has a note-on before the marker";
  }
  // Every note ends, and none started inside the loop sounds at the loop end.
  std::multiset<int> held;
  // One pass covers both conditions: in a looped song the end marker is the last record, so what
  // is held after the pass is what sounds at the loop end.
  for (std::size_t k = 0; k < r.size(); ++k) {
    // Channel and key in one number: channel 9, key 36 gives 9 * 128 + 36 = 1188. For records that
    // are not notes the value goes unused.
    const int key = (r[k].e0 & 0x0F) * 128 + r[k].e1;
    if (isNoteOn(r[k])) held.insert(key);
    // Erasing through find removes one entry; erase(key) would drop every overlapping note of that
    // key. A note-off with no held note is ignored.
    if (isNoteOff(r[k]) && held.count(key) > 0) held.erase(held.find(key));
  }
  if (!held.empty()) return "a note is still sounding at the end";
  return "";
}

TEST(DemoSongsTest, EverySongUnpacksToAnImportShapedSequence) {
  const ByteBuffer& lib = DemoLibrary();
  for (int id = 0; id < kSongs; ++id) {
    const ByteBuffer packed = PackedSong(lib, id);
    ByteBuffer song;
    const std::int32_t n = DecompressSong(static_cast<std::int32_t>(packed.size()), packed, song);
    ASSERT_GT(n, 0) << "song " << id;
    EXPECT_EQ(song, DemoSong(id)) << "song " << id;
    EXPECT_TRUE(IsValidBinSequence(song, n)) << "song " << id;
    // A song is a 16-byte header and 8 bytes per record, with nothing after the last one.
    EXPECT_EQ(n, 16 + 8 * bin::RecordCount(song)) << "song " << id;
    EXPECT_EQ(ImportShapeFault(song), "") << "song " << id;
  }
  EXPECT_TRUE(DemoSong(-1).empty());
  EXPECT_TRUE(DemoSong(112).empty());
}

// What each song uses, so the library exercises the export, the import and the
// standardizer.
struct Features {
  bool tempoChange = false;
  bool bankSelect = false, program = false, volume = false, pan = false, reverb = false, bend = false;
  bool drums = false, bankSelectOnDrums = false, sustain = false, pressure = false;
  bool offAs8n = false, offAs9n = false;
};

Features FeaturesOf(const ByteBuffer& seq) {
  Features f;
  // A set keeps distinct values, so the same tempo sent twice is not a change.
  std::set<std::uint32_t> tempos;
  for (const bin::Record& r : bin::ReadRecords(seq)) {
    if (r.type == Tempo) tempos.insert(bin::TempoValue(r));
    if (r.type != Channel) continue;
    const int kind = r.e0 & 0xF0;
    const int channel = r.e0 & 0x0F;
    // The conditional yields the flag itself, which is then assigned. Channels count from 0 here,
    // so 9 is MIDI channel 10.
    if (kind == 0xB0 && r.e1 == 0) (channel == 9 ? f.bankSelectOnDrums : f.bankSelect) = true;
    f.volume |= kind == 0xB0 && r.e1 == 7;
    f.pan |= kind == 0xB0 && r.e1 == 10;
    f.reverb |= kind == 0xB0 && r.e1 == 91;
    f.program |= kind == 0xC0;
    f.bend |= kind == 0xE0;
    f.sustain |= kind == 0xB0 && r.e1 == 64;
    f.pressure |= kind == 0xD0;
    f.drums |= kind == 0x90 && channel == 9 && r.e2 != 0;
    f.offAs8n |= kind == 0x80;
    f.offAs9n |= kind == 0x90 && r.e2 == 0;
  }
  f.tempoChange = tempos.size() > 1;
  return f;
}

TEST(DemoSongsTest, SongsUseTheWholeFormat) {
  int loops = 0, noLoops = 0, tempoChanges = 0, bends = 0, offAs8n = 0, offAs9n = 0, sustain = 0, pressure = 0;
  for (int id = 0; id < kSongs; ++id) {
    const ByteBuffer song = DemoSong(id);
    const Features f = FeaturesOf(song);
    EXPECT_TRUE(f.bankSelect && f.program && f.volume && f.pan && f.reverb) << "song " << id;
    EXPECT_TRUE(f.drums && f.bankSelectOnDrums) << "song " << id << ": drums on channel 10";
    (bin::LoopFlag(song) == 1 ? loops : noLoops) += 1;
    tempoChanges += f.tempoChange ? 1 : 0;
    bends += f.bend ? 1 : 0;
    offAs8n += f.offAs8n ? 1 : 0;
    offAs9n += f.offAs9n ? 1 : 0;
    sustain += f.sustain ? 1 : 0;
    pressure += f.pressure ? 1 : 0;
  }
  EXPECT_GE(loops, 90) << "most songs loop";
  EXPECT_GE(noLoops, 4) << "a few songs do not";
  // The counters count songs, not events, so 56 means half of the library.
  EXPECT_GE(tempoChanges, 56);
  EXPECT_GE(bends, 56);
  EXPECT_GT(offAs8n, 0);
  EXPECT_GT(offAs9n, 0);
  EXPECT_GT(sustain, 0);
  EXPECT_GT(pressure, 0);
}

TEST(DemoSongsTest, FmAndGmRenderingsOfAPieceDiffer) {
  // Each piece is compared with the song 56 ids higher: piece 3 with song 59.
  for (int piece = 0; piece < 56; ++piece) {
    const ByteBuffer fm = DemoSong(piece);
    const ByteBuffer gm = DemoSong(piece + 56);
    EXPECT_NE(fm, gm) << "piece " << piece;
    EXPECT_EQ(bin::Division(fm), bin::Division(gm)) << "piece " << piece << ": one piece, one division";
    EXPECT_EQ(bin::LoopFlag(fm), bin::LoopFlag(gm)) << "piece " << piece;
  }
}

// Runs a command; false when it could not run or failed.
bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string WriteLibrary(const std::string& folder, const ByteBuffer& lib) {
  const std::string path = TempDir(folder) + "MIDIOUT.DLL";
  WriteBytes(path, lib);
  return path;
}

// A failed assert makes Python exit with a non-zero status, which RunCommand turns into false.
bool PefileAccepts(const std::string& python, const std::string& path) {
  const std::string script =
      "import pefile, sys\n"
      "pe = pefile.PE(sys.argv[1])\n"
      "assert pe.is_dll()\n"
      "assert not pe.get_warnings(), pe.get_warnings()\n"
      "assert [s.Name.rstrip(b'\\0') for s in pe.sections][4] == b'.songs'\n"
      "assert len(pe.DIRECTORY_ENTRY_DEBUG) == 3\n"
      "assert sum(len(b.entries) for b in pe.DIRECTORY_ENTRY_BASERELOC) == 4 * 636\n"
      "assert pe.DIRECTORY_ENTRY_RESOURCE.entries\n";
  const std::string scriptPath = path + ".py";
  // The temporary stream is destroyed at the end of this statement, so the script is flushed and
  // closed before Python opens it.
  std::ofstream(scriptPath) << script;
  return RunCommand(python + " '" + scriptPath + "' '" + path + "'");
}

// objdump's report of the file, or "" when objdump failed.
std::string ObjdumpReport(const std::string& path) {
  const std::string report = path + ".txt";
  // Error output goes into the report as well, so warnings printed there are found by the text
  // search.
  if (!RunCommand("objdump -x '" + path + "' >'" + report + "' 2>&1")) return {};
  std::ifstream in(report);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ExpectObjdumpAccepts(const std::string& path) {
  const std::string text = ObjdumpReport(path);
  // An empty report from a failed objdump is caught here; the searches for unwanted words would
  // pass on it.
  EXPECT_NE(text.find("pei-i386"), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("DLL"), std::string::npos);
  EXPECT_EQ(text.find("WARNING"), std::string::npos) << text.substr(0, 2000);
  EXPECT_EQ(text.find("orrupt"), std::string::npos);
}

bool HaveObjdump() { return RunCommand("objdump --version >/dev/null 2>&1"); }

TEST(DemoLibraryTest, PefileReadsItWithoutWarnings) {
  const std::string python = PythonWith("pefile");
  if (python.empty()) GTEST_SKIP() << "python3 with pefile is not installed";
  EXPECT_TRUE(PefileAccepts(python, WriteLibrary("demo-pefile", DemoLibrary())));
}

TEST(DemoLibraryTest, ObjdumpReadsItAsAPe32Dll) {
  if (!HaveObjdump()) GTEST_SKIP() << "objdump is not installed";
  ExpectObjdumpAccepts(WriteLibrary("demo-objdump", DemoLibrary()));
}

// A save that grows the song area moves the tail; the tools must still read the
// library as before.
TEST(DemoLibraryTest, StaysReadableAfterASaveGrowsASong) {
  const std::string python = PythonWith("pefile");
  if (python.empty() && !HaveObjdump()) GTEST_SKIP() << "neither pefile nor objdump is installed";
  SongBank bank;
  ASSERT_TRUE(LoadBankImage(bank, DemoLibrary(), "MIDIOUT.DLL").ok);
  ByteBuffer song = DemoSong(7);
  song.resize(song.size() + 12000, 0);  // the bank treats songs as opaque bytes
  // The 16 header bytes stay and the rest becomes a byte pattern, so this song is no longer a
  // valid sequence, only a load for the bank.
  for (std::size_t i = 16; i < song.size(); ++i) song[i] = static_cast<std::uint8_t>(i * 7);
  ByteBuffer packed;
  const std::int32_t n = CompressSong(static_cast<std::int32_t>(song.size()), song, packed);
  SetSongData(bank, 7, packed, n);
  ASSERT_TRUE(SaveBank(bank).ok);
  // SaveBank leaves the new file in bank.image. Without real growth the tail could stay where it
  // was and the tools would prove nothing new.
  ASSERT_GT(bank.image.size(), DemoLibrary().size() + 12000);
  const std::string path = WriteLibrary("demo-grown", bank.image);
  if (!python.empty()) {
    EXPECT_TRUE(PefileAccepts(python, path));
  }
  if (HaveObjdump()) ExpectObjdumpAccepts(path);
}

}  // namespace
