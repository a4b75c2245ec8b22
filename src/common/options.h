#pragma once
// The conversion options: one record, owned by the front end, read by the converters.
#include <array>
#include <cstdint>

// How a song is packed before it is stored: store-only (literals only, as every
// decoder of the format reads), or smallest (an optimal parse with references).
enum class PackMethod : std::uint8_t { Store, Smallest };

struct ConversionOptions {
  bool loopCtrl111 = false;
  std::uint8_t exportLoopCount = 2;  // 1 to 255
  bool fixLoopPoints = true;
  bool standardizeMidis = false;
  bool xgDrums = false;
  bool noUncommonCtrls = false;
  bool noBankSelectCh10 = false;
  std::array<bool, 128> ControllerKeepTable = DefaultControllerKeepTable();
  PackMethod packMethod = PackMethod::Store;

  static constexpr std::array<bool, 128> DefaultControllerKeepTable() {
    std::array<bool, 128> t{};
    for (int c : {0, 1, 7, 10, 11, 32, 64, 65, 66, 67, 91, 93, 100}) t[static_cast<std::size_t>(c)] = true;
    return t;
  }
  bool operator==(const ConversionOptions&) const = default;
};
