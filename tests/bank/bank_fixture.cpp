/*
 * Builds complete library images in memory, so that tests know where the songs and the tail belong
 * without needing a real library. BuildFixture first walks the song sizes to fix the offsets, the
 * padded end and the tail start. It then fills the image in layers: a pattern, the PE fields over
 * it, the table and songs, the tail, and last the fields that depend on the end. Later layers
 * overwrite earlier ones, so their order matters. SameBank compares two banks field by field for
 * tests of refused operations.
 */
#include "bank_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Steps up one at a time and returns the value itself when it already fits. It needs 0 <=
// remainder < modulus to end: NextWith(98688, 2048, 408) gives 98712.
std::int64_t NextWith(std::int64_t value, std::int64_t modulus, std::int64_t remainder) {
  while (value % modulus != remainder) ++value;
  return value;
}

}  // namespace

ByteBuffer FixtureSongBytes(int id, std::int32_t size) {
  ByteBuffer bytes(static_cast<std::size_t>(size));
  // Since 7 is odd, ids below 256 all start with a different byte (id 0 with 1, id 1 with 8), so a
  // song that lands in another's place shows.
  for (std::size_t k = 0; k < bytes.size(); ++k)
    bytes[k] = static_cast<std::uint8_t>(static_cast<std::size_t>(id) * 7 + k * 13 + 1);
  return bytes;
}

ByteBuffer FixtureTail(std::int64_t length) {
  ByteBuffer bytes(static_cast<std::size_t>(length));
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(0xA5 ^ (k * 31));
  return bytes;
}

void PutTableEntry(ByteBuffer& image, int id, std::uint32_t songAddress, std::uint32_t packedSize) {
  const std::int64_t at = kSongTableOffset + static_cast<std::int64_t>(id) * kSongTableEntrySize;
  WriteU32LE(image, at, songAddress);
  WriteU32LE(image, at + 4, packedSize);
}

std::uint32_t U32At(const ByteBuffer& image, std::int64_t offset) {
  std::uint32_t v = 0xDEADBEEF;
  ReadU32LE(image, offset, v);
  return v;
}

Fixture BuildFixture(const FixtureLayout& layout) {
  Fixture fx;
  std::int64_t pos = layout.first;
  for (std::int32_t size : layout.sizes) {
    pos = NextWith(pos, 4, 0);
    fx.offsets.push_back(pos);
    pos += size;
  }
  fx.end = NextWith(pos, 2048, 408);
  fx.tailStart = NextWith(fx.end, 512, 0);

  ByteBuffer& image = fx.image;
  image.assign(static_cast<std::size_t>(fx.tailStart + layout.tailLength), 0);
  // Bytes before the song area carry a pattern, so that a save that touches them shows.
  for (std::size_t k = 0; k < static_cast<std::size_t>(layout.first); ++k)
    image[k] = static_cast<std::uint8_t>(k * 5 + 3);
  image[0] = 'M';
  image[1] = 'Z';
  // The PE header where a music library has it: six sections, the songs' fifth one
  // at its raw offset 88576 and its address; the fields below fill in the rest.
  WriteU32LE(image, 0x3C, 128);
  std::copy_n("PE\0\0", 4, image.begin() + 128);
  image[134] = 6;
  image[135] = 0;
  image[148] = 224;
  image[149] = 0;
  // Clears the section table, bytes 376 to 616, because the pattern would otherwise read as raw
  // offsets and sizes far beyond the file. Section 6 keeps a raw size of 0 from this.
  std::fill(image.begin() + 376, image.begin() + 376 + 6 * 40, std::uint8_t{0});
  WriteU32LE(image, 548, 88576 + 0x5600);
  WriteU32LE(image, 556, 88576);
  // Debug entries whose data the tail would hold, of no size.
  for (std::int64_t at : {71696, 71724, 71752}) WriteU32LE(image, at, 0);
  std::copy_n("CMP", 3, image.begin() + kCmpSignatureOffset);
  for (int id = 0; id < kSongCount; ++id) {
    const auto i = static_cast<std::size_t>(id);
    PutTableEntry(image, id, static_cast<std::uint32_t>(fx.offsets[i] + kSongAddressBias),
                  static_cast<std::uint32_t>(layout.sizes[i]));
    const ByteBuffer song = FixtureSongBytes(id, layout.sizes[i]);
    std::copy(song.begin(), song.end(), image.begin() + fx.offsets[i]);
  }
  const ByteBuffer tail = FixtureTail(layout.tailLength);
  std::copy(tail.begin(), tail.end(), image.begin() + fx.tailStart);

  // With the default layout the songs end at 98688, which makes end 98712, area 10136, page 102400
  // and the tail start 98816.
  const std::int64_t area = fx.end - 88576;
  const std::int64_t page = NextWith(fx.end, 4096, 0);
  const auto put = [&](std::int64_t at, std::int64_t v) { WriteU32LE(image, at, static_cast<std::uint32_t>(v)); };
  put(268, area);
  put(544, area);
  put(208, page + 0x7000);
  put(288, page + 0x5000);
  put(588, page + 0x5000);
  put(552, NextWith(area, 512, 0));
  put(596, fx.tailStart);
  put(71704, fx.tailStart + 0x1600);
  put(71732, fx.tailStart + 0x1710);
  put(71760, fx.tailStart + 0x1B10);
  return fx;
}

bool SameBank(const SongBank& a, const SongBank& b) {
  if (a.path != b.path || a.image != b.image || a.songCount != b.songCount) return false;
  for (std::size_t i = 0; i < a.table.size(); ++i) {
    const SongTableEntry &x = a.table[i], &y = b.table[i];
    if (x.songAddress != y.songAddress || x.packedSize != y.packedSize || x.rest != y.rest) return false;
    const SongSlot &s = a.slots[i], &t = b.slots[i];
    if (s.fileOffset != t.fileOffset || s.size != t.size || s.data != t.data || s.modified != t.modified) return false;
  }
  return true;
}
