#pragma once
// The packing option, apart from the packing itself (codec/pack_song.h) so that
// the options that name it need not see the packer.
#include <cstdint>

// How a song is packed before it is stored: store-only (literals only, as every
// decoder of the format reads), or smallest (a near-optimal parse with references).
enum class PackMethod : std::uint8_t { Store, Smallest };
