// Unpacking any bytes stays in its buffers and gives what the plain ring decoder gives; packing then unpacking gives
// the input back, store-only and smallest, and the smallest packing never reaches into the ring's initial zeros.
#include "codec/lzss.h"
#include "codec/lzss_smallest.h"
#include "fuzz_support.h"
#include "support/reference_lzss.h"
#include "support/stream_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteBuffer input = ToBuffer(data, size);
  ByteBuffer out;
  std::int32_t n = DecompressSong(static_cast<std::int32_t>(size), input, out);
  if (n != 0) FUZZ_CHECK(out.size() == static_cast<std::size_t>(n));
  ByteBuffer reference;
  FUZZ_CHECK(ReferenceDecompress(static_cast<std::int32_t>(size), input, reference) == n);
  if (n != 0) FUZZ_CHECK(out == reference);

  ByteBuffer packed, unpacked;
  std::int32_t p = CompressSong(static_cast<std::int32_t>(size), input, packed);
  FUZZ_CHECK(p >= 8 && packed.size() >= static_cast<std::size_t>(p));
  std::int32_t u = DecompressSong(p, packed, unpacked);
  if (size == 0) {
    FUZZ_CHECK(u == 0);
  } else {
    FUZZ_CHECK(u == static_cast<std::int32_t>(size));
    FUZZ_CHECK(unpacked == input);
  }

  ByteBuffer smallest, ring;
  std::int32_t q = CompressSongSmallest(static_cast<std::int32_t>(size), input, smallest);
  FUZZ_CHECK(q >= 8 && q <= p && smallest.size() == static_cast<std::size_t>(q));
  const StreamStats stats = WalkStream(smallest);
  FUZZ_CHECK(stats.wellFormed && stats.zeroRingReferences == 0);
  if (size != 0) {
    FUZZ_CHECK(DecompressSong(q, smallest, unpacked) == static_cast<std::int32_t>(size) && unpacked == input);
    FUZZ_CHECK(ReferenceDecompress(q, smallest, ring) == static_cast<std::int32_t>(size) && ring == input);
  }
  return 0;
}
