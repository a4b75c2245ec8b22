// Numbers on the command line are decimal digits only, whatever a C library
// reader would make of them.
#include <gtest/gtest.h>

#include "cli/numbers.h"

namespace {

TEST(CheckDecimal, TakesDecimalDigitsOnlyAndDropsLeadingZeros) {
  const struct {
    const char* given;
    // A refusal leaves the caller's string as it was, so nullptr makes the loop expect the given
    // text back.
    const char* canonical;  // nullptr: refused
    const char* error;
  } cases[] = {
      {"0", "0", ""},
      {"7", "7", ""},
      {"010", "10", ""},  // not octal 8
      {"08", "8", ""},    // not an octal error
      {"0000", "0", ""},
      {"00111", "111", ""},
      {"112", nullptr, "'112' is out of range 0 to 111"},
      {"99999999999999999999999", nullptr, "'99999999999999999999999' is out of range 0 to 111"},
      {"", nullptr, "'' is not a decimal number"},
      {"0x10", nullptr, "'0x10' is not a decimal number"},
      {"-1", nullptr, "'-1' is not a decimal number"},
      {"+1", nullptr, "'+1' is not a decimal number"},
      {" 1", nullptr, "' 1' is not a decimal number"},
      {"1 ", nullptr, "'1 ' is not a decimal number"},
      {"1e2", nullptr, "'1e2' is not a decimal number"},
      {"1.0", nullptr, "'1.0' is not a decimal number"},
      {"0b1", nullptr, "'0b1' is not a decimal number"},
  };
  for (const auto& c : cases) {
    std::string value = c.given;
    // On success CheckDecimal writes the canonical digits back into value and returns an empty
    // string: "00111" becomes "111", equal to the upper bound and accepted, while "112" is one
    // past it. The long run of nines must give the range error too.
    const std::string error = CheckDecimal(value, 0, 111);
    EXPECT_EQ(error, c.error) << c.given;
    EXPECT_EQ(value, c.canonical ? c.canonical : c.given) << c.given;
  }
  // With a lower bound of 1, "0" is still well formed, so the refusal names the range, not the
  // format.
  std::string low = "0";
  EXPECT_EQ(CheckDecimal(low, 1, 255), "'0' is out of range 1 to 255");
}

}  // namespace
