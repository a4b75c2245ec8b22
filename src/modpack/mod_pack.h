#pragma once
// Mod packs: the songs and the SysEx init-data in which an edited library differs
// from the original it was made from, as files in a folder with a manifest, so
// that a modder's work travels without the game's own file. docs/json.md gives the
// manifest's shape.
//
// Of the original library a pack holds nothing but hashes. A song's hash is the
// SHA-256 of its BIN sequence as it unpacks, so two packings of one sequence are
// one song; a song that does not unpack has no hash. The SysEx hash is the SHA-256
// of the block's messages as "Dump Sys-Ex Init-Data" writes them. A pack's file
// names follow from the song ids alone (the name a dump gives the song with the
// short titles), never from the manifest, so no manifest can point outside its
// folder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bank/song_bank.h"
#include "common/bytes.h"
#include "common/sha256.h"

inline constexpr const char* kManifestName = "manifest.json";
inline constexpr const char* kPackInitDataName = "init-data.syx";
inline constexpr const char* kPackFormat = "tarrow-midi-pack";
inline constexpr int kPackFormatVersion = 1;
// What a pack's files may hold at most; a larger file is refused before it is read
// whole.
inline constexpr std::uint64_t kMaxManifestSize = 1u << 20;
inline constexpr std::uint64_t kMaxPackSongSize = 64u << 20;
// Nesting deeper than this is no manifest of ours: refused before it is parsed.
inline constexpr int kMaxManifestDepth = 16;

struct PackSong {
  int id = 0;
  Sha256Digest originalHash{};  // of the song in the library the pack was made from
  Sha256Digest hash{};          // of the song's BIN file in the pack
  nlohmann::ordered_json loop;  // for readers: null, or the loop's start and end positions
};

struct PackInitData {
  Sha256Digest originalHash{};
  Sha256Digest hash{};  // of the pack's .syx file
};

struct PackManifest {
  std::string toolVersion;
  std::vector<PackSong> songs;  // in id order, each id once
  std::optional<PackInitData> initData;
};

struct ModPackFile {
  std::string name;  // inside the pack folder
  ByteBuffer bytes;
};

// A pack made from two libraries: its files, the manifest last.
struct PackBuild {
  PackManifest manifest;
  std::vector<ModPackFile> files;
  std::string error;  // why no pack can be made; empty when it was
  bool ok() const { return error.empty(); }
};

// The file of song `id` in a pack.
std::string PackSongFileName(int id);

// The song's BIN sequence as it unpacks; none when it does not.
std::optional<ByteBuffer> SongSequence(const SongSlot& slot);
std::optional<Sha256Digest> SongHash(const SongSlot& slot);
// The hash of the bank's SysEx block (its messages as a .syx file holds them).
Sha256Digest InitDataHash(const SongBank& bank);

// The pack of what `modded` changes against `original`: every song whose BIN
// sequence differs, and the SysEx block when its messages differ. Refused: a song
// of either library that does not unpack, a sequence past kMaxPackSongSize, and a
// SysEx block that a .syx file cannot give back exactly.
PackBuild BuildModPack(const SongBank& original, const SongBank& modded, const std::string& toolVersion);

std::string ManifestToJson(const PackManifest& manifest);

struct ManifestResult {
  PackManifest manifest;
  std::string error;  // why the manifest was refused; empty when it was read
  bool ok() const { return error.empty(); }
};
// Reads a manifest defensively: the text is checked for depth before it is
// parsed, every field for its type and range; unknown keys are ignored, so that a
// later version may add some.
ManifestResult ParseManifest(const ByteBuffer& text);
