// Reading any bytes as a mod pack's manifest either refuses them with a reason or
// gives songs in id order, each id once and in range; what was read writes out and
// reads back as the same manifest.
#include "fuzz_support.h"
#include "modpack/mod_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ManifestResult r = ParseManifest(ToBuffer(data, size));
  if (!r.ok()) return 0;
  const PackManifest& m = r.manifest;
  FUZZ_CHECK(m.songs.size() <= static_cast<std::size_t>(kSongCount));
  for (std::size_t i = 0; i < m.songs.size(); ++i) {
    FUZZ_CHECK(m.songs[i].id >= 0 && m.songs[i].id < kSongCount);
    if (i > 0) FUZZ_CHECK(m.songs[i - 1].id < m.songs[i].id);
  }
  const std::string text = ManifestToJson(m);
  const ManifestResult again = ParseManifest(ByteBuffer(text.begin(), text.end()));
  FUZZ_CHECK(again.ok() && again.manifest.songs.size() == m.songs.size());
  for (std::size_t i = 0; i < m.songs.size(); ++i) {
    FUZZ_CHECK(again.manifest.songs[i].id == m.songs[i].id);
    FUZZ_CHECK(again.manifest.songs[i].hash == m.songs[i].hash);
    FUZZ_CHECK(again.manifest.songs[i].originalHash == m.songs[i].originalHash);
  }
  FUZZ_CHECK(again.manifest.initData.has_value() == m.initData.has_value());
  return 0;
}
