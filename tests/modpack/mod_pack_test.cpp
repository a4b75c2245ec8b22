// Mod packs in the core: what a pack holds of two libraries, its manifest written
// and read back, and the manifests a hostile or damaged pack may carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank/init_data.h"
#include "codec/lzss.h"
#include "codec/lzss_smallest.h"
#include "modpack/library_diff.h"
#include "modpack/mod_pack.h"
#include "sequence/bin_sequence.h"
#include "support/records.h"
#include "support/test_support.h"

namespace {

using namespace rec;

// The checks here are EXPECT because an ASSERT cannot be used in a function that returns a value.
// After a failed load the bank is still returned and the test goes on with it.
SongBank Demo() {
  SongBank bank;
  const BankResult loaded = LoadBankImage(bank, DemoLibrary(), "MIDIOUT.DLL");
  EXPECT_TRUE(loaded.ok) << loaded.error;
  return bank;
}

// Packs a plain sequence and puts it in the slot, so tests can name songs by their unpacked bytes.
// A failed ASSERT leaves this helper only, not the test that called it.
void Store(SongBank& bank, int id, const ByteBuffer& bin) {
  ByteBuffer packed;
  const std::int32_t length = CompressSong(static_cast<std::int32_t>(bin.size()), bin, packed);
  ASSERT_GT(length, 0);
  SetSongData(bank, id, packed, length);
}

// A short looping song of its own.
ByteBuffer LoopSong() { return bin::MakeSequence(96, {Mark(0), On(0, 60), Off(96, 60), Mark(96)}, 1, 0); }

// Both conversions go through iterators, so zero bytes inside the data are kept and do not end the
// string.
std::string Text(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }
ByteBuffer Bytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

// Four changes are made to a copy of the library: song 4 gets a new sequence, song 60 gets song
// 9's, song 7 only another packing, and the SysEx block new content. Three of them must reach the
// pack.
TEST(ModPack, HoldsTheChangedSongsAndSysExAndNothingElseOfTheOriginal) {
  const SongBank original = Demo();
  SongBank modded = original;
  Store(modded, 4, LoopSong());
  Store(modded, 60, Unpacked(original.slots[9]));
  // Song 7 packed another way (a literal group more) but the same sequence: no change.
  ByteBuffer same = Unpacked(original.slots[7]);
  ByteBuffer packed;
  ASSERT_GT(CompressSong(static_cast<std::int32_t>(same.size()), same, packed), 0);
  packed.insert(packed.end(), {0, 0, 0});
  // The length stored is that of the buffer after the three zero bytes were added, not the one
  // CompressSong returned, so the slot's data really differs from the plain packing.
  SetSongData(modded, 7, packed, static_cast<std::int32_t>(packed.size()));
  // A result that tests false means the block was encoded; the same call is checked this way in
  // the LibraryDiff test.
  ASSERT_FALSE(EncodeInitDataBlock(modded.image, ByteBuffer{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}));

  const PackBuild pack = BuildModPack(original, modded, "9.9");
  ASSERT_TRUE(pack.ok()) << pack.error;
  // An ASSERT, since the lines below index two entries. Song 7 would make a third if packed bytes
  // were compared instead of sequences.
  ASSERT_EQ(pack.manifest.songs.size(), 2u);
  EXPECT_EQ(pack.manifest.songs[0].id, 4);
  EXPECT_EQ(pack.manifest.songs[1].id, 60);
  // Both hashes are taken over the unpacked sequence, so they do not depend on which packer
  // produced the slot's data.
  EXPECT_EQ(pack.manifest.songs[0].originalHash, Sha256Of(Unpacked(original.slots[4])));
  EXPECT_EQ(pack.manifest.songs[0].hash, Sha256Of(LoopSong()));
  // Hashing the slot of the modded library gives the manifest's value too, which ties the
  // library's view of a song to the pack's.
  EXPECT_EQ(*SongHash(modded.slots[4]), pack.manifest.songs[0].hash);
  EXPECT_TRUE(pack.manifest.songs[0].loop.is_object());
  ASSERT_TRUE(pack.manifest.initData);
  // The hash covers the nine message bytes from F0 to F7 as they were handed to
  // EncodeInitDataBlock.
  EXPECT_EQ(pack.manifest.initData->hash, Sha256Of(ByteBuffer{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}));
  EXPECT_EQ(pack.manifest.initData->originalHash, InitDataHash(original));

  // The files: the songs' BIN sequences exactly, the .syx, the manifest last.
  ASSERT_EQ(pack.files.size(), 4u);
  EXPECT_EQ(pack.files[0].name, "FM_04_" + SafeFileName(std::string(ShortTitleList[4])) + ".bin");
  EXPECT_EQ(pack.files[0].bytes, LoopSong());
  // Song 60 now carries what the original holds as song 9, and the pack keeps it: a sequence
  // counts as changed against its own slot, not against the whole library.
  EXPECT_EQ(pack.files[1].bytes, Unpacked(original.slots[9]));
  EXPECT_EQ(pack.files[2].name, kPackInitDataName);
  EXPECT_EQ(pack.files[3].name, kManifestName);
  // Nothing of the original's songs: no file holds an original sequence or packing.
  for (const ModPackFile& file : pack.files) {
    // Just the replaced ids are checked, because song 9's sequence is in the pack on purpose, as
    // song 60. The sequence is compared with the whole file, the packed data is searched for
    // anywhere inside it.
    for (int id : {4, 60}) {
      EXPECT_NE(file.bytes, Unpacked(original.slots[static_cast<std::size_t>(id)])) << file.name;
      EXPECT_EQ(Text(file.bytes).find(Text(original.slots[static_cast<std::size_t>(id)].data)), std::string::npos);
    }
  }

  // The manifest reads back as written.
  const ManifestResult read = ParseManifest(pack.files[3].bytes);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.manifest.toolVersion, "9.9");
  // The loop below indexes both song lists up to 2, so a lost entry has to stop the test here.
  ASSERT_EQ(read.manifest.songs.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read.manifest.songs[i].id, pack.manifest.songs[i].id);
    EXPECT_EQ(read.manifest.songs[i].originalHash, pack.manifest.songs[i].originalHash);
    EXPECT_EQ(read.manifest.songs[i].hash, pack.manifest.songs[i].hash);
  }
  ASSERT_TRUE(read.manifest.initData);
  EXPECT_EQ(read.manifest.initData->hash, pack.manifest.initData->hash);
}

TEST(ModPack, RefusesWhatItCannotCarry) {
  const SongBank original = Demo();
  struct Case {
    const char* what;
    // Gets both libraries by reference, so that a case can damage either side; the error expected
    // depends on which side it is.
    std::function<void(SongBank& original, SongBank& modded)> change;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"a modded song that does not unpack",
       [](SongBank&, SongBank& m) {
         SetSongData(m, 5, ByteBuffer{1, 2, 3}, 3);
       },
       "Error decompressing data!"},
      {"an original song that does not unpack",
       [](SongBank& o, SongBank&) {
         SetSongData(o, 6, ByteBuffer{1, 2, 3}, 3);
       },
       "A song of the original library cannot be unpacked!"},
      {"a SysEx message without its end, which no .syx file gives back",
       [](SongBank&, SongBank& m) {
         // Copied straight into the image instead of going through EncodeInitDataBlock. None of
         // the five bytes is F7, the byte that ends a SysEx message.
         const ByteBuffer block{0xF0, 0x02, 0x41, 0x42, 0x00};
         std::copy(block.begin(), block.end(), m.image.begin() + kInitDataOffset);
       },
       "The library's SysEx init-data cannot be stored as a .syx file that gives it back!"},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, so the damage done by one does not carry over into the next.
    SongBank o = original;
    SongBank m = original;
    c.change(o, m);
    const PackBuild pack = BuildModPack(o, m, "1");
    // Compares only as many characters as the expected text has, so a longer message with details
    // after it passes too. An empty error gives an empty prefix and fails the check.
    EXPECT_EQ(pack.error.substr(0, std::string(c.error).size()), c.error) << c.what;
    EXPECT_TRUE(pack.files.empty()) << c.what;
  }
  // Two equal libraries make an empty pack, not an error.
  const PackBuild none = BuildModPack(original, original, "1");
  EXPECT_TRUE(none.ok());
  EXPECT_TRUE(none.manifest.songs.empty());
  EXPECT_FALSE(none.manifest.initData);
}

// Manifests of a damaged or hostile pack: each refused with its reason, none read
// past its bounds, none naming a file outside the pack.
TEST(ModPack, ManifestsThatAreRefused) {
  // 64 hex digits are the 32 bytes of a SHA-256, so the hashes are well formed and a refusal comes
  // from the field a case is about.
  const std::string hash(64, 'a');
  // Wraps the fields of one song in an otherwise valid manifest.
  const auto song = [&](const std::string& fields) {
    return "{\"format\":\"tarrow-midi-pack\",\"formatVersion\":1,\"songs\":[{" + fields + "}]}";
  };
  const std::string ok = "\"originalHash\":\"" + hash + "\",\"hash\":\"" + hash + "\"";
  std::string deep = "{\"format\":\"tarrow-midi-pack\",\"formatVersion\":1,\"songs\":[],\"x\":";
  // The brackets are never closed, so the text is not valid JSON either. The reason expected is
  // the nesting, which means the depth has to be noticed before the missing ends.
  for (int i = 0; i < 100000; ++i) deep += '[';
  std::string tooMany = "{\"format\":\"tarrow-midi-pack\",\"formatVersion\":1,\"songs\":[";
  // The ids run from 0 to 111 and the last entry, i = 112, is id 0 again. The reason expected is
  // the number of songs, so the count must be judged before the duplicate is.
  for (int i = 0; i < 113; ++i)
    tooMany += std::string(i ? "," : "") + "{\"id\":" + std::to_string(i % 112) + "," + ok + "}";
  tooMany += "]}";
  struct Case {
    std::string text;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"", "it is not JSON."},
      {"{\"format\":", "it is not JSON."},
      {"\xff\xfe{}", "it is not JSON."},
      {"[]", "it is not a JSON object."},
      {"{\"format\":\"zip\",\"formatVersion\":1,\"songs\":[]}", "it is not the manifest of a mod pack."},
      {"{\"format\":\"tarrow-midi-pack\",\"songs\":[]}", "it has no format version."},
      {"{\"format\":\"tarrow-midi-pack\",\"formatVersion\":1.5,\"songs\":[]}", "it has no format version."},
      {"{\"format\":\"tarrow-midi-pack\",\"formatVersion\":1,\"songs\":{}}", "it has no list of songs."},
      {song("\"id\":-1," + ok), "a song has no id from 0 to 111."},
      {song("\"id\":112," + ok), "a song has no id from 0 to 111."},
      {song("\"id\":18446744073709551615," + ok), "a song has no id from 0 to 111."},
      {song("\"id\":4.0," + ok), "a song has no id from 0 to 111."},
      {song("\"id\":\"4\"," + ok), "a song has no id from 0 to 111."},
      {song(ok), "a song has no id from 0 to 111."},
      {song("\"id\":4,\"hash\":\"" + hash + "\""), "a song lacks its hashes (song 4)."},
      {song("\"id\":4,\"originalHash\":\"" + hash.substr(1) + "\",\"hash\":\"" + hash + "\""),
       "a song lacks its hashes (song 4)."},
      {song("\"id\":4,\"originalHash\":\"" + std::string(64, 'g') + "\",\"hash\":\"" + hash + "\""),
       "a song lacks its hashes (song 4)."},
      {song("\"id\":4,\"file\":\"../../.bashrc\"," + ok), "a song names a file of another name (song 4)."},
      {song("\"id\":4,\"file\":\"/etc/passwd\"," + ok), "a song names a file of another name (song 4)."},
      {song("\"id\":4,\"file\":\"" + PackSongFileName(5) + "\"," + ok),
       "a song names a file of another name (song 4)."},
      {song("\"id\":4,\"file\":7," + ok), "a song names a file of another name (song 4)."},
      {"{\"format\":\"tarrow-midi-pack\",\"formatVersion\":1,\"songs\":[{\"id\":4," + ok + "},{\"id\":4," + ok + "}]}",
       "a song is listed twice (song 4)."},
      {tooMany, "it lists more songs than a library has."},
      {"{\"format\":\"tarrow-midi-pack\",\"formatVersion\":1,\"songs\":[],\"sysex\":{\"hash\":\"" + hash + "\"}}",
       "the SysEx init-data lacks its hashes."},
      {"{\"format\":\"tarrow-midi-pack\",\"formatVersion\":1,\"songs\":[],\"sysex\":{" + ok + ",\"file\":\"..\"}}",
       "the SysEx init-data names a file of another name."},
      {deep, "it is nested too deeply."},
      {std::string(kMaxManifestSize + 1, ' '), "it is too large."},
  };
  // The whole message is compared, not a prefix. Only 200 characters of the input are printed on
  // failure, as some cases are 100,000 characters or longer.
  for (const Case& c : cases) {
    const ManifestResult read = ParseManifest(Bytes(c.text));
    EXPECT_EQ(read.error, std::string("The mod pack's manifest is damaged: ") + c.reason) << c.text.substr(0, 200);
  }
  // A later format version is named as such.
  const ManifestResult later =
      ParseManifest(Bytes("{\"format\":\"tarrow-midi-pack\",\"formatVersion\":2,\"songs\":[]}"));
  // This message lacks the "damaged" prefix of the cases above: a version of 2 is a well-formed
  // number, unlike the missing one and 1.5, which are refused as having no version.
  EXPECT_EQ(later.error, "The mod pack was made by another version of the tool, which this one cannot read.");
}

TEST(ModPack, ManifestsThatAreRead) {
  // Capital hex digits, to show that hashes are read in either case; the refused manifests above
  // use small ones.
  const std::string hash(64, 'B');
  // Unknown keys are left alone, the file name may be left out, songs come in id
  // order whatever order the manifest lists them in, and the loop is anything.
  const std::string text =
      "{\"format\":\"tarrow-midi-pack\",\"formatVersion\":1,\"future\":[1,2],\"songs\":["
      "{\"id\":60,\"originalHash\":\"" +
      hash + "\",\"hash\":\"" + hash +
      "\",\"loop\":null},"
      "{\"id\":4,\"file\":\"" +
      PackSongFileName(4) + "\",\"originalHash\":\"" + hash + "\",\"hash\":\"" + hash +
      "\",\"extra\":{}}],\"sysex\":null}";
  const ManifestResult read = ParseManifest(Bytes(text));
  ASSERT_TRUE(read.ok()) << read.error;
  ASSERT_EQ(read.manifest.songs.size(), 2u);
  // The text lists 60 first, so this holds only if reading sorts the songs.
  EXPECT_EQ(read.manifest.songs[0].id, 4);
  EXPECT_EQ(read.manifest.songs[1].id, 60);
  Sha256Digest expected{};
  // Each pair of digits "BB" is one byte, 11 * 16 + 11 = 187 or 0xBB, and 64 digits give 32 such
  // bytes.
  expected.fill(0xBB);
  EXPECT_EQ(read.manifest.songs[0].hash, expected);
  // A "sysex" of null counts as no init-data and is not an error, whereas an object without its
  // hashes is refused.
  EXPECT_FALSE(read.manifest.initData);
}

// Two libraries differ in the songs whose sequences differ, whatever their packing,
// and in the SysEx messages.
TEST(LibraryDiff, SongsDifferByTheirSequencesNotByTheirPacking) {
  const SongBank original = Demo();
  EXPECT_TRUE(DiffLibraries(original, original).Empty());
  SongBank other = original;
  Store(other, 8, LoopSong());
  // Song 9 packed anew (smallest, other bytes): the same song.
  const ByteBuffer nine = *SongSequence(original.slots[9]);
  ByteBuffer packed;
  const std::int32_t length = CompressSongSmallest(static_cast<std::int32_t>(nine.size()), nine, packed);
  SetSongData(other, 9, packed, length);
  // Guards the test itself: if the two packers gave equal bytes, song 9 would prove nothing about
  // packing being ignored.
  ASSERT_NE(other.slots[9].data, original.slots[9].data);
  SetSongData(other, 20, ByteBuffer{1, 2, 3}, 3);  // does not unpack
  const LibraryDifference diff = DiffLibraries(original, other);
  // Songs 8 and 20 only; song 9 differs in its packed data but not in its sequence.
  ASSERT_EQ(diff.songs.size(), 2u);
  EXPECT_EQ(diff.songs[0].id, 8);
  EXPECT_EQ(diff.songs[0].a, SongSequence(original.slots[8]));
  EXPECT_EQ(diff.songs[0].b, LoopSong());
  EXPECT_EQ(diff.songs[1].id, 20);
  EXPECT_TRUE(diff.songs[1].a.has_value());
  // A song that cannot be unpacked has no sequence on its side. It is still listed as a
  // difference, with the other side's sequence present.
  EXPECT_FALSE(diff.songs[1].b.has_value());
  EXPECT_FALSE(diff.initData);
  const ByteBuffer block{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  // Done after the first comparison, so initData is seen false with only songs changed and true
  // once the block is changed as well.
  ASSERT_FALSE(EncodeInitDataBlock(other.image, block));
  EXPECT_TRUE(DiffLibraries(original, other).initData);
}

}  // namespace
