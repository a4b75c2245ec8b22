// Exporting any bytes as a BIN sequence, over the export options, stays in its bounds.
#include "fuzz_support.h"
#include "sequence/bin_to_mid.h"

// Spends the first two input bytes on the options and exports the rest as the sequence.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  ExportOptions options;
  // The count must be at least one pass, so 0 and 1 both give 1.
  options.exportLoopCount = static_cast<std::uint8_t>(data[0] == 0 ? 1 : data[0]);
  options.loopCtrl111 = (data[1] & 1) != 0;
  ByteBuffer bin = ToBuffer(data + 2, size - 2);
  ByteBuffer mid;
  Messages messages;
  std::int32_t n = ConvertBinToMid(static_cast<std::int32_t>(bin.size()), bin, mid, options, messages);
  if (n == 0) {
    FUZZ_CHECK(!messages.empty());
  } else {
    FUZZ_CHECK(mid.size() == static_cast<std::size_t>(n));
    // In 64 bits, so the product cannot wrap: 100 bytes and 3 passes allow 556.
    FUZZ_CHECK(static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(bin.size()) * options.exportLoopCount + 256);
    FUZZ_CHECK(n >= 26 && BytesEqual(mid, 0, "MThd") && BytesEqual(mid, 14, "MTrk"));
  }
  return 0;
}
