/*
 * Chooses between store-only packing and an encoder whose result counts only after a round trip
 * through DecompressSong; the trial runs in local buffers, so a rejected packing never reaches
 * `output`.
 */
#include "codec/pack_song.h"

#include <algorithm>
#include <utility>

#include "codec/lzss.h"
#include "codec/lzss_smallest.h"

std::int32_t PackSong(PackMethod method, std::int32_t length, const ByteBuffer& input, ByteBuffer& output,
                      Messages& messages) {
  if (method == PackMethod::Store) return CompressSong(length, input, output);
  return PackSongChecked(CompressSongSmallest, length, input, output, messages);
}

std::int32_t PackSongChecked(SongEncoder encoder, std::int32_t length, const ByteBuffer& input, ByteBuffer& output,
                             Messages& messages) {
  // Nothing to pack (or nothing valid to pack): the bare header, or the failure,
  // is the same whichever way.
  if (length <= 0 || static_cast<std::uint64_t>(length) > input.size()) return CompressSong(length, input, output);
  ByteBuffer packed;
  const std::int32_t packedLength = encoder(length, input, packed);
  // An encoder that returns 0, or a size beyond its buffer, ends in the same warning and
  // store-only packing as a mismatch.
  if (packedLength > 0 && static_cast<std::size_t>(packedLength) <= packed.size()) {
    ByteBuffer unpacked;
    // With both ends given, std::equal also fails when `unpacked` does not hold exactly `length`
    // bytes.
    if (DecompressSong(packedLength, packed, unpacked) == length &&
        std::equal(unpacked.begin(), unpacked.end(), input.begin(), input.begin() + length)) {
      output = std::move(packed);
      return packedLength;
    }
  }
  messages.push_back(Message{kPackCheckFailed, Icon::Warning, Buttons::Ok});
  return CompressSong(length, input, output);
}
