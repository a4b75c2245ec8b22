#include "cli/listing.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace {

// The columns of the table, in order. A song that does not unpack shows "-" where
// its unpacked facts would be.
struct Column {
  const char* heading;
  std::string (*cell)(const SongListing&);
};

const Column kColumns[] = {
    {"ID", [](const SongListing& s) { return std::to_string(s.id); }},
    {"NAME", [](const SongListing& s) { return s.name; }},
    {"PACKED", [](const SongListing& s) { return std::to_string(s.packedSize); }},
    {"UNPACKED", [](const SongListing& s) { return s.unpacks ? std::to_string(s.unpackedLength) : std::string("-"); }},
    {"LOOP", [](const SongListing& s) { return std::string(s.unpacks ? (s.loops ? "yes" : "no") : "-"); }},
    // Packed size over unpacked length: how well the song is packed.
    {"RATIO",
     [](const SongListing& s) {
       if (!s.unpacks || s.unpackedLength <= 0) return std::string("-");
       char ratio[32];
       std::snprintf(ratio, sizeof ratio, "%.3f",
                     static_cast<double>(s.packedSize) / static_cast<double>(s.unpackedLength));
       return std::string(ratio);
     }},
};

std::string Row(const auto& cell) {
  std::string row;
  for (const Column& column : kColumns) {
    if (!row.empty()) row += '\t';
    row += cell(column);
  }
  return row + '\n';
}

}  // namespace

std::string ListingTable(const std::vector<SongListing>& songs) {
  std::string out = Row([](const Column& c) { return std::string(c.heading); });
  for (const SongListing& song : songs) out += Row([&song](const Column& c) { return c.cell(song); });
  return out;
}

std::string ListingJson(const std::vector<SongListing>& songs) {
  // One song per line inside the array: valid JSON, and still a line per song for
  // line-based tools.
  std::string out = "[";
  for (const SongListing& song : songs) {
    nlohmann::ordered_json entry;
    entry["id"] = song.id;
    entry["name"] = song.name;
    entry["packedSize"] = song.packedSize;
    entry["unpackedLength"] = song.unpacks ? nlohmann::ordered_json(song.unpackedLength) : nullptr;
    entry["loop"] = song.unpacks ? nlohmann::ordered_json(song.loops) : nullptr;
    out += out.size() == 1 ? "\n" : ",\n";
    out += entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  return out + "\n]\n";
}
