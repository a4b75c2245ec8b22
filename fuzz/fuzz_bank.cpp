// Loading any bytes as a library either refuses them with the bank unchanged or
// loads them; a loaded library rebuilds, and the rebuilt image loads again with
// the same songs.
#include "bank/song_bank.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small inputs are patched into a valid-looking frame so the fuzzer reaches the table.
  ByteBuffer image = ToBuffer(data, size);
  if (size >= 4 && data[0] == 'F' && data[1] == 'R') {
    ByteBuffer framed(94000 + size, 0);
    framed[0] = 'M';
    framed[1] = 'Z';
    // The PE header a library has, the song section at 88576 and an empty tail at
    // the end, so that the table decides whether the library loads.
    framed[60] = 128;
    framed[128] = 'P';
    framed[129] = 'E';
    framed[134] = 6;
    framed[148] = 224;
    framed[556 + 1] = 0x5A;  // 88576 = 0x15A00
    framed[556 + 2] = 0x01;
    framed[548 + 1] = 0xB0;  // mapped at 0x1B000, where the song addresses say
    framed[548 + 2] = 0x01;
    const std::size_t end = framed.size();
    for (int k = 0; k < 4; ++k) framed[596 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(end >> (8 * k));
    framed[76864] = 'C';
    framed[76865] = 'M';
    framed[76866] = 'P';
    for (std::size_t i = 2; i < size; ++i) framed[kSongTableOffset + (i - 2) % 1792] = data[i];
    image = std::move(framed);
  }
  SongBank bank;
  BankResult loaded = LoadBankImage(bank, image, "fuzz.dll");
  if (!loaded.ok) {
    FUZZ_CHECK(bank.songCount == 0 && bank.image.empty());
    return 0;
  }
  SongBank before = bank;
  BankResult saved = SaveBank(bank);
  if (!saved.ok) {
    FUZZ_CHECK(bank.image == before.image);
    return 0;
  }
  SongBank reloaded;
  FUZZ_CHECK(LoadBankImage(reloaded, bank.image, "fuzz.dll").ok);
  for (int id = 0; id < kSongCount; ++id) {
    const SongSlot& a = before.slots[static_cast<std::size_t>(id)];
    const SongSlot& b = reloaded.slots[static_cast<std::size_t>(id)];
    FUZZ_CHECK(a.size == b.size);
    FUZZ_CHECK(std::equal(a.data.begin(), a.data.begin() + a.size, b.data.begin()));
  }
  return 0;
}
