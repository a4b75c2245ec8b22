// The song listing as a table and as JSON, for songs that unpack and songs that
// do not.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/listing.h"

namespace {

std::vector<SongListing> TwoSongs() {
  SongListing good;
  good.id = 3;
  good.name = "FM 03 \"Quoted\" A\\B";
  good.packedSize = 811;
  good.unpacks = true;
  good.unpackedLength = 2704;
  good.loops = true;
  SongListing broken;
  broken.id = 60;
  broken.name = "GM 04 Broken";
  broken.packedSize = 9;
  return {good, broken};
}

TEST(Listing, TableHasAHeaderAndDashesForWhatIsNotKnown) {
  EXPECT_EQ(ListingTable(TwoSongs()),
            "ID\tNAME\tPACKED\tUNPACKED\tLOOP\tRATIO\n"
            "3\tFM 03 \"Quoted\" A\\B\t811\t2704\tyes\t0.300\n"
            "60\tGM 04 Broken\t9\t-\t-\t-\n");
  EXPECT_EQ(ListingTable({}), "ID\tNAME\tPACKED\tUNPACKED\tLOOP\tRATIO\n");
}

TEST(Listing, JsonIsOneObjectPerSongWithNullsForWhatIsNotKnown) {
  const std::string text = ListingJson(TwoSongs());
  const nlohmann::json parsed = nlohmann::json::parse(text);
  EXPECT_EQ(parsed, nlohmann::json::parse(R"([
    {"id": 3, "name": "FM 03 \"Quoted\" A\\B", "packedSize": 811, "unpackedLength": 2704, "loop": true},
    {"id": 60, "name": "GM 04 Broken", "packedSize": 9, "unpackedLength": null, "loop": null}
  ])"));
  // One song to a line, in id order, keys in a fixed order.
  EXPECT_EQ(text.substr(0, text.find('\n', 2) + 1),
            "[\n{\"id\":3,\"name\":\"FM 03 \\\"Quoted\\\" A\\\\B\",\"packedSize\":811,\"unpackedLength\":2704,"
            "\"loop\":true},\n");
  EXPECT_EQ(nlohmann::json::parse(ListingJson({})), nlohmann::json::array());
}

}  // namespace
