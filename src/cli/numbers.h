#pragma once
// Numbers on the command line: decimal digits only. A leading zero does not make a
// number octal ("010" is ten) and "0x10" is no number at all, so that a song id
// typed with a leading zero never reaches another song.
#include <cstdint>
#include <string>

// Checks `value` and rewrites it as plain decimal digits without leading zeros.
// Returns "" when it holds only the digits 0 to 9 and lies in [min, max]; else the
// error that names the value (and changes nothing).
std::string CheckDecimal(std::string& value, std::int64_t min, std::int64_t max);
