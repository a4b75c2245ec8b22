#pragma once
// Packing a song before it is stored, in the library or in a packed file.
#include <cstdint>

#include "codec/pack_method.h"
#include "common/bytes.h"
#include "common/messages.h"

// Shown when a smallest packing does not unpack to the song it was made from.
inline const char* const kPackCheckFailed =
    "The smallest packing did not unpack to the same song. The song is stored uncompressed instead.";

// An encoder with CompressSong's conventions.
using SongEncoder = std::int32_t (*)(std::int32_t length, const ByteBuffer& input, ByteBuffer& output);

// Packs `length` bytes of `input` into `output` the way `method` asks and returns
// the packed size (header included); 0 on failure, as CompressSong. Store is
// CompressSong itself. Smallest packs with CompressSongSmallest, unpacks the
// result with DecompressSong and compares it with the input; when they differ the
// song is packed store-only instead and `messages` gets a warning (kPackCheckFailed).
std::int32_t PackSong(PackMethod method, std::int32_t length, const ByteBuffer& input, ByteBuffer& output,
                      Messages& messages);

// The checked packing with the encoder given: what PackSong does for Smallest.
std::int32_t PackSongChecked(SongEncoder encoder, std::int32_t length, const ByteBuffer& input, ByteBuffer& output,
                             Messages& messages);
