#pragma once
// The conversion options: one record, owned by the front end, read by the converters.
#include <array>
#include <cstdint>

// How a song is packed before it is stored: store-only (literals only, as every
// decoder of the format reads), or smallest (a near-optimal parse with references).
enum class PackMethod : std::uint8_t { Store, Smallest };

// A point of a loop the user chose: a bar and beat as a sequencer shows them
// (1-based), or a tick.
struct LoopPosition {
  enum class Unit : std::uint8_t { Bar, Tick };
  Unit unit = Unit::Bar;
  std::int64_t bar = 1;
  std::int32_t beat = 1;
  std::int64_t tick = 0;  // for Unit::Tick
  bool operator==(const LoopPosition&) const = default;
};

// Where an imported song loops: Auto by the file's loop markers and controller
// 111, None without a loop whatever the file marks, Whole from the first note to
// the end of the last bar, Range from `from` to `to` (import/loop_choice.h reads
// and resolves them).
struct LoopChoice {
  enum class Kind : std::uint8_t { Auto, None, Whole, Range };
  Kind kind = Kind::Auto;
  LoopPosition from;
  LoopPosition to;
  bool operator==(const LoopChoice&) const = default;
};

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
  LoopChoice loop;  // where the MIDI import puts the loop

  static constexpr std::array<bool, 128> DefaultControllerKeepTable() {
    std::array<bool, 128> t{};
    for (int c : {0, 1, 7, 10, 11, 32, 64, 65, 66, 67, 91, 93, 100}) t[static_cast<std::size_t>(c)] = true;
    return t;
  }
  bool operator==(const ConversionOptions&) const = default;
};
