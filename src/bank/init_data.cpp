#include "bank/init_data.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "bank/song_bank.h"

namespace {

constexpr std::size_t kBlockOffset = static_cast<std::size_t>(kInitDataOffset);
constexpr std::size_t kBlockSize = static_cast<std::size_t>(kInitDataSize);

bool HoldsBlock(const ByteBuffer& image) { return InBounds(image.size(), kInitDataOffset, kInitDataSize); }

}  // namespace

ByteBuffer DecodeInitDataBlock(const ByteBuffer& image) {
  if (!HoldsBlock(image)) return {};
  const std::uint8_t* block = image.data() + kBlockOffset;
  ByteBuffer out;
  out.reserve(kBlockSize - 1);
  // Entries: first byte, length byte L, L bytes; a first byte of 0 ends the block. A
  // length that runs past the block's end is cut there, so at most 23 bytes come out.
  std::size_t c = 0;
  while (c + 1 < kBlockSize && block[c] != 0) {
    out.push_back(block[c]);
    const std::size_t length = block[c + 1];
    const std::size_t dataStart = c + 2;
    const std::size_t dataEnd = std::min(dataStart + length, kBlockSize);
    out.insert(out.end(), block + dataStart, block + dataEnd);
    c = dataEnd;
  }
  if (out.empty()) out.push_back(0);
  return out;
}

std::string InitDataFault(const ByteBuffer& fileBytes) {
  if (fileBytes.empty() || fileBytes == ByteBuffer{0}) return {};
  const auto hex = [](std::uint8_t b) {
    static const char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[b >> 4] + kDigits[b & 0xF];
  };
  std::size_t start = 0;
  while (start < fileBytes.size()) {
    if (fileBytes[start] != 0xF0)
      return "byte " + std::to_string(start) + " is " + hex(fileBytes[start]) + ", not the 0xF0 that starts a message";
    std::size_t k = start + 1;
    while (k < fileBytes.size() && fileBytes[k] < 0x80) ++k;
    if (k == fileBytes.size()) return "the message at byte " + std::to_string(start) + " has no closing 0xF7";
    if (fileBytes[k] != 0xF7)
      return "byte " + std::to_string(k) + " is " + hex(fileBytes[k]) + " inside the message at byte " +
             std::to_string(start);
    start = k + 1;
  }
  return {};
}

std::optional<std::string> EncodeInitDataBlock(ByteBuffer& image, const ByteBuffer& fileBytes) {
  if (!HoldsBlock(image)) return std::string(kNoLibraryText);
  if (fileBytes.size() > kMaxInitDataFileSize) return std::string(kInitDataTooLongText);

  // Encode into a scratch area large enough for any 21-byte file (each byte can open
  // a message and take two places), then check that the stored form fits the block.
  std::array<std::uint8_t, 2 * kMaxInitDataFileSize + 1> stored{};
  const ByteBuffer emptyFile{0};
  const ByteBuffer& bytes = fileBytes.empty() ? emptyFile : fileBytes;
  std::size_t p = 0;
  std::size_t lengthPos = 0;
  bool inside = false;
  for (std::uint8_t b : bytes) {
    if (!inside) {
      if (b == 0) break;
      stored[p] = b;
      lengthPos = p + 1;
      p += 2;
      inside = true;
    } else {
      stored[p] = b;
      if (b == 0xF7) {
        stored[lengthPos] = static_cast<std::uint8_t>(p - lengthPos);
        inside = false;
      }
      p += 1;
    }
  }
  // p is where the terminator goes.
  if (p + 1 > kBlockSize) return std::string("The SysEx data does not fit into the DLL's 24-byte init-data block!");

  std::copy(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(kBlockSize),
            image.begin() + static_cast<std::ptrdiff_t>(kBlockOffset));
  return std::nullopt;
}
