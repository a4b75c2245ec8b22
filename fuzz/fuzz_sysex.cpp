// Inserting any bytes as a SysEx file keeps the block inside its 24 bytes; a file
// of complete messages dumps back as the same messages.
#include "bank/init_data.h"
#include "bank/song_bank.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteBuffer image(static_cast<std::size_t>(kInitDataOffset + kInitDataSize + 64), 0xAA);
  ByteBuffer before = image;
  ByteBuffer file = ToBuffer(data, size);
  auto error = EncodeInitDataBlock(image, file);
  for (std::size_t i = static_cast<std::size_t>(kInitDataOffset) - 64; i < image.size(); ++i) {
    bool inBlock =
        i >= static_cast<std::size_t>(kInitDataOffset) && i < static_cast<std::size_t>(kInitDataOffset + kInitDataSize);
    if (!inBlock || error) FUZZ_CHECK(image[i] == before[i]);
  }
  ByteBuffer dumped = DecodeInitDataBlock(image);
  FUZZ_CHECK(!dumped.empty() && dumped.size() <= 23);
  if (error) return 0;

  // What the file holds up to the 0 that ends it, when every message is closed.
  std::size_t end = 0;
  bool inside = false;
  while (end < file.size()) {
    if (!inside && file[end] == 0) break;
    if (!inside)
      inside = true;
    else if (file[end] == 0xF7)
      inside = false;
    ++end;
  }
  if (inside) return 0;  // an unclosed message keeps a length byte of 0
  ByteBuffer expected(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(end));
  if (expected.empty()) expected.push_back(0);
  FUZZ_CHECK(dumped == expected);
  return 0;
}
