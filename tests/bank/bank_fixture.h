#pragma once
// Hand-made library images for the bank tests.
#include <cstdint>
#include <vector>

#include "bank/song_bank.h"
#include "common/bytes.h"

// A library laid out the way a save lays it out: "MZ", the PE header's offset,
// signature, section count and song section, "CMP", a SysEx block, the table at 92200, the songs from `first` on 4-byte boundaries with the padding of a
// save, the header fields a save writes, and a tail of `tailLength` patterned bytes.
struct FixtureLayout {
  std::vector<std::int32_t> sizes = std::vector<std::int32_t>(kSongCount, 40);
  std::int64_t first = 0x17000;
  std::int64_t tailLength = 6000;
};

struct Fixture {
  ByteBuffer image;
  std::vector<std::int64_t> offsets;  // per song
  std::int64_t end = 0;               // end of the song area (with padding)
  std::int64_t tailStart = 0;
};

Fixture BuildFixture(const FixtureLayout& layout = {});

// The packed bytes the fixture stores for a song: a pattern of its own per id.
ByteBuffer FixtureSongBytes(int id, std::int32_t size);
// The fixture's tail bytes.
ByteBuffer FixtureTail(std::int64_t length);

// Writes one table entry of an image.
void PutTableEntry(ByteBuffer& image, int id, std::uint32_t songAddress, std::uint32_t packedSize);
std::uint32_t U32At(const ByteBuffer& image, std::int64_t offset);

// Everything of a bank that a refused operation must leave as it was.
bool SameBank(const SongBank& a, const SongBank& b);
