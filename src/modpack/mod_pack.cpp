/*
 * Turns the differences between two song libraries into named in-memory files, and reads the
 * manifest among them back with checks. Building compares the libraries, collects hashes and bytes
 * for the changed songs and the SysEx block, then writes the manifest last, since it lists what
 * was collected. Parsing goes from checks on the raw text to the JSON tree to single fields, and
 * stops at the first fault. Both directions take a song's file name from its id through one
 * function.
 */
#include "modpack/mod_pack.h"

#include <algorithm>
#include <set>
#include <utility>

#include "bank/init_data.h"
#include "codec/lzss.h"
#include "common/messages.h"
#include "modpack/library_diff.h"
#include "song/song.h"
#include "views/json_text.h"
#include "views/song_json.h"

namespace {

using Json = nlohmann::ordered_json;

PackBuild Refuse(std::string text) {
  PackBuild build;
  build.error = std::move(text);
  return build;
}

// Null, or the loop's start and end as the song views give positions.
Json LoopJson(const ByteBuffer& sequence) {
  const song::SongResult built = song::BuildSong(sequence);
  // A sequence that does not build gives null just as one without a loop does, so it does not stop
  // the pack from being made.
  if (!built.ok() || !built.song.loop) return nullptr;
  const song::Loop& loop = *built.song.loop;
  const std::int32_t division = built.song.division;
  Json j;
  j["start"] = song::PositionToJson(loop.startTick, loop.startSeconds, division, song::kDefaultBeatsPerBar);
  j["end"] = song::PositionToJson(loop.endTick, loop.endSeconds, division, song::kDefaultBeatsPerBar);
  return j;
}

// The deepest nesting of arrays and objects in the text (strings skipped), or
// more than `limit` as soon as it is passed.
int NestingDepth(const ByteBuffer& text, int limit) {
  // Brackets are counted without matching their kinds; malformed text is left to Json::parse. The
  // text {"songs":[{"id":1}]} gives 3, and with a limit of 16 the scan stops at the seventeenth
  // level and returns 17.
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (std::uint8_t c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

bool HashOf(const Json& object, const char* key, Sha256Digest& out) {
  const auto it = object.find(key);
  // The type test must come before get_ref, which throws on a value that is not a string.
  return it != object.end() && it->is_string() && ParseSha256Hex(it->get_ref<const std::string&>(), out);
}

bool SongIdOf(const Json& value, int& id) {
  // The JSON parser stores integers without a minus sign as unsigned and negative ones as signed,
  // hence two branches. Each compares at 64 bits before narrowing: 4294967296 cast to int first
  // would become 0, a valid id. A number such as 5.0 is a float and is refused.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v >= static_cast<std::uint64_t>(kSongCount)) return false;
    id = static_cast<int>(v);
    return true;
  }
  if (!value.is_number_integer()) return false;
  const auto v = value.get<std::int64_t>();
  if (v < 0 || v >= kSongCount) return false;
  id = static_cast<int>(v);
  return true;
}

// A "file" key, where there is one, must name the file the pack has for it.
bool FileMatches(const Json& object, const std::string& expected) {
  const auto it = object.find("file");
  return it == object.end() || (it->is_string() && it->get_ref<const std::string&>() == expected);
}

ManifestResult Damaged(const std::string& reason) {
  ManifestResult result;
  result.error = "The mod pack's manifest is damaged: " + reason;
  return result;
}

}  // namespace

std::string PackSongFileName(int id) { return SafeFileName(SongName(id, false)) + ".bin"; }

std::optional<ByteBuffer> SongSequence(const SongSlot& slot) {
  ByteBuffer bin;
  // Zero counts as failure too, so a returned sequence has at least one byte. The resize sets the
  // buffer to exactly the reported length, which the hash then covers.
  const std::int32_t length = DecompressSong(slot.size, slot.data, bin);
  if (length <= 0) return std::nullopt;
  bin.resize(static_cast<std::size_t>(length));
  return bin;
}

std::optional<Sha256Digest> SongHash(const SongSlot& slot) {
  std::optional<ByteBuffer> sequence = SongSequence(slot);
  if (!sequence) return std::nullopt;
  return Sha256Of(*sequence);
}

Sha256Digest InitDataHash(const SongBank& bank) { return Sha256Of(DecodeInitDataBlock(bank.image)); }

PackBuild BuildModPack(const SongBank& original, const SongBank& modded, const std::string& toolVersion) {
  if (!IsLoaded(original) || !IsLoaded(modded)) return Refuse(kNoLibraryText);
  PackBuild build;
  build.manifest.toolVersion = toolVersion;
  // Libraries without differences still give a pack: the manifest alone, with an empty song list
  // and a null sysex.
  LibraryDifference diff = DiffLibraries(original, modded);
  for (SongDifference& song : diff.songs) {
    const int id = song.id;
    // Here a is the original's sequence and b the edited one's. Each refusal returns a fresh
    // PackBuild, so songs gathered before it do not reach the caller.
    if (!song.a) return Refuse("A song of the original library cannot be unpacked!" + SongIdSuffix(id));
    if (!song.b) return Refuse("Error decompressing data!" + SongIdSuffix(id));
    if (song.b->size() > kMaxPackSongSize) return Refuse("The song is too large for a mod pack!" + SongIdSuffix(id));
    // The hashes and the loop must be taken before the next line moves the bytes out of song.b.
    build.manifest.songs.push_back(PackSong{id, Sha256Of(*song.a), Sha256Of(*song.b), LoopJson(*song.b)});
    build.files.push_back(ModPackFile{PackSongFileName(id), std::move(*song.b)});
  }

  if (diff.initData) {
    const ByteBuffer originalInit = DecodeInitDataBlock(original.image);
    const ByteBuffer moddedInit = DecodeInitDataBlock(modded.image);
    // Applying stores the .syx file as Insert Sys-Ex Init-Data does; the pack holds
    // the block only when that gives its messages back.
    ByteBuffer probe = modded.image;
    // A true result from EncodeInitDataBlock counts as a refusal. The trial runs on a copy because
    // encoding changes the image it is given.
    if (EncodeInitDataBlock(probe, moddedInit) || DecodeInitDataBlock(probe) != moddedInit)
      return Refuse("The library's SysEx init-data cannot be stored as a .syx file that gives it back!");
    build.manifest.initData = PackInitData{Sha256Of(originalInit), Sha256Of(moddedInit)};
    build.files.push_back(ModPackFile{kPackInitDataName, moddedInit});
  }

  const std::string manifest = ManifestToJson(build.manifest);
  build.files.push_back(ModPackFile{kManifestName, ByteBuffer(manifest.begin(), manifest.end())});
  return build;
}

std::string ManifestToJson(const PackManifest& manifest) {
  Json j;
  j["format"] = kPackFormat;
  j["formatVersion"] = kPackFormatVersion;
  j["toolVersion"] = manifest.toolVersion;
  j["songs"] = Json::array();
  for (const PackSong& s : manifest.songs) {
    Json song;
    song["id"] = s.id;
    song["name"] = SongName(s.id, false);
    song["file"] = PackSongFileName(s.id);
    song["originalHash"] = ToHex(s.originalHash);
    song["hash"] = ToHex(s.hash);
    song["loop"] = s.loop.is_object() ? s.loop : Json(nullptr);
    j["songs"].push_back(std::move(song));
  }
  if (manifest.initData) {
    // A braced list of pairs that each start with a string becomes a JSON object, not an array.
    j["sysex"] = {{"file", kPackInitDataName},
                  {"originalHash", ToHex(manifest.initData->originalHash)},
                  {"hash", ToHex(manifest.initData->hash)}};
  } else {
    j["sysex"] = nullptr;
  }
  return song::JsonText(j) + "\n";
}

ManifestResult ParseManifest(const ByteBuffer& text) {
  if (text.size() > kMaxManifestSize) return Damaged("it is too large.");
  if (NestingDepth(text, kMaxManifestDepth) > kMaxManifestDepth) return Damaged("it is nested too deeply.");
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value.
  const Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return Damaged("it is not JSON.");
  if (!j.is_object()) return Damaged("it is not a JSON object.");
  const auto format = j.find("format");
  if (format == j.end() || !format->is_string() || format->get_ref<const std::string&>() != kPackFormat)
    return Damaged("it is not the manifest of a mod pack.");
  const auto version = j.find("formatVersion");
  if (version == j.end() || !version->is_number_integer()) return Damaged("it has no format version.");
  // A whole number other than 1 is reported as another version, not as damage: 2 and -1 both end
  // here, while 1.0 or "1" was already refused above.
  if (!version->is_number_unsigned() ||
      version->get<std::uint64_t>() != static_cast<std::uint64_t>(kPackFormatVersion)) {
    ManifestResult result;
    result.error = "The mod pack was made by another version of the tool, which this one cannot read.";
    return result;
  }

  ManifestResult result;
  const auto tool = j.find("toolVersion");
  if (tool != j.end() && tool->is_string()) result.manifest.toolVersion = tool->get<std::string>();

  const auto songs = j.find("songs");
  if (songs == j.end() || !songs->is_array()) return Damaged("it has no list of songs.");
  if (songs->size() > static_cast<std::size_t>(kSongCount)) return Damaged("it lists more songs than a library has.");
  std::set<int> seen;
  for (const Json& entry : *songs) {
    PackSong song;
    if (!entry.is_object()) return Damaged("a song is not a JSON object.");
    const auto id = entry.find("id");
    if (id == entry.end() || !SongIdOf(*id, song.id)) return Damaged("a song has no id from 0 to 111.");
    const std::string which = " (song " + std::to_string(song.id) + ").";
    // The second member is false for an id already in the set, so each song has one entry at most,
    // as PackManifest states.
    if (!seen.insert(song.id).second) return Damaged("a song is listed twice" + which);
    if (!HashOf(entry, "originalHash", song.originalHash) || !HashOf(entry, "hash", song.hash))
      return Damaged("a song lacks its hashes" + which);
    if (!FileMatches(entry, PackSongFileName(song.id))) return Damaged("a song names a file of another name" + which);
    const auto loop = entry.find("loop");
    // The loop's contents are kept unchecked; a missing loop or one that is not an object stays
    // null and is no fault.
    if (loop != entry.end() && loop->is_object()) song.loop = *loop;
    result.manifest.songs.push_back(std::move(song));
  }
  // Entries may come in any order; sorting gives the id order that PackManifest states. Ids are
  // unique by now, so there are no ties.
  std::sort(result.manifest.songs.begin(), result.manifest.songs.end(),
            [](const PackSong& a, const PackSong& b) { return a.id < b.id; });

  const auto sysex = j.find("sysex");
  // A missing key and a null both mean that the pack has no SysEx block; anything else must be an
  // object with both hashes.
  if (sysex != j.end() && !sysex->is_null()) {
    PackInitData init;
    if (!sysex->is_object() || !HashOf(*sysex, "originalHash", init.originalHash) || !HashOf(*sysex, "hash", init.hash))
      return Damaged("the SysEx init-data lacks its hashes.");
    if (!FileMatches(*sysex, kPackInitDataName)) return Damaged("the SysEx init-data names a file of another name.");
    result.manifest.initData = init;
  }
  return result;
}
