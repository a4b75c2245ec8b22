#pragma once
// SHA-256 (FIPS 180-4), our own: the Windows build has no crypto library to call,
// and one implementation gives every build the same hashes. Used to identify songs
// in mod packs, not to keep secrets.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"

using Sha256Digest = std::array<std::uint8_t, 32>;

// Hashes a message fed in pieces of any size. Finish() ends the message; the
// object is then spent (Reset() starts a new one).
class Sha256 {
 public:
  Sha256() { Reset(); }
  void Reset();
  void Update(const std::uint8_t* data, std::size_t size);
  void Update(const ByteBuffer& data) { Update(data.data(), data.size()); }
  Sha256Digest Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_{};
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t length_ = 0;  // bytes hashed so far
};

Sha256Digest Sha256Of(const std::uint8_t* data, std::size_t size);
inline Sha256Digest Sha256Of(const ByteBuffer& data) { return Sha256Of(data.data(), data.size()); }

// The digest as 64 lower-case hex digits, as sha256sum prints it.
std::string ToHex(const Sha256Digest& digest);
// True when `text` is 64 hex digits (either case); `out` receives the digest.
bool ParseSha256Hex(std::string_view text, Sha256Digest& out);
