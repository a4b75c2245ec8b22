// The text of the tool's JSON documents: the layout of a two-space dump, and
// numbers rounded to the microsecond printed as such.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "views/json_text.h"
#include "views/song_json.h"

namespace {

using song::Json;

TEST(JsonText, NumbersWithAFractionAreTheirShortestForm) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {162.916601, "162.916601"},  // dump() writes 162.91660100000001
      {0.1, "0.1"},
      {2.0, "2.0"},  // still a number with a fraction
      {0.0, "0.0"},
      {-1.5, "-1.5"},
      {1e-6, "1e-06"},
      {123456789.123456, "123456789.123456"},
      {NAN, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(song::JsonText(Json(c.value)), c.text) << c.text;
  // Every second a view gives, rounded to the microsecond, reads as its six digits.
  std::mt19937_64 random(7);
  for (int i = 0; i < 10000; ++i) {
    const double seconds = song::JsonSeconds(std::uniform_real_distribution<double>(0, 4000)(random));
    const std::string text = song::JsonText(Json(seconds));
    const std::size_t point = text.find('.');
    ASSERT_NE(point, std::string::npos) << text;
    EXPECT_LE(text.size() - point - 1, 6u) << text;
    EXPECT_EQ(std::stod(text), seconds) << text;
  }
}

TEST(JsonText, LaysOutADocumentAsATwoSpaceDump) {
  Json doc = {{"name", "FM 04 \"Desert\"\n"},
              {"id", 4},
              {"loop", true},
              {"none", nullptr},
              {"list", {1, 2}},
              {"empty", Json::array()},
              {"object", Json::object()},
              {"nested", {{"a", {{"b", -7}}}}}};
  EXPECT_EQ(song::JsonText(doc), doc.dump(2));
  doc["seconds"] = 162.916601;
  EXPECT_EQ(Json::parse(song::JsonText(doc)), doc);
  EXPECT_NE(song::JsonText(doc).find("\"seconds\": 162.916601\n}"), std::string::npos) << song::JsonText(doc);
}

// Bytes that are no UTF-8 (a Latin-1 marker text, a file name): each becomes
// U+FFFD, in keys and values alike, the rest of the text as it was, and the
// document parses.
TEST(JsonText, BytesThatAreNoUtf8AreReplaced) {
  const std::string fffd = "\xef\xbf\xbd";
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"Start\xe9!", "Start" + fffd + "!"},
      {"End \xff\xfe", "End " + fffd + fffd},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 stays as it is
      {"\xc3", fffd},                  // a character cut short
  };
  for (const auto& c : cases) {
    const Json doc = {{"text", c.text}, {c.text, 1}};
    const std::string text = song::JsonText(doc);
    const Json read = Json::parse(text);
    EXPECT_EQ(read["text"], c.written);
    EXPECT_EQ(read[c.written], 1);
  }
}

}  // namespace
