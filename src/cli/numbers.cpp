/*
 * Checks the digits, then the range, and rewrites the text only after both pass.
 */
#include "cli/numbers.h"

#include <charconv>

std::string CheckDecimal(std::string& value, std::int64_t min, std::int64_t max) {
  const auto range = [&] { return "'" + value + "' is out of range " + std::to_string(min) + " to " + std::to_string(max); };
  // from_chars alone would accept a minus sign, so "-5" has to stop here.
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
    return "'" + value + "' is not a decimal number";
  // from_chars reads base 10 and takes leading zeros as such.
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // Digits too large for 64 bits leave number at 0, which may lie in range, so error must be
  // tested too.
  if (error != std::errc() || end != value.data() + value.size() || number < min || number > max) return range();
  value = std::to_string(number);
  return {};
}
