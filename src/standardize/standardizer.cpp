#include "standardize/standardizer.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "sequence/bin_sequence.h"

namespace {

// Bits of the per-run controller flags.
constexpr std::uint8_t kKeepFlag = 1;
constexpr std::uint8_t kAlwaysRemoveFlag = 2;

// Slot contents besides controller numbers 0 to 127.
constexpr std::uint8_t kSlotBendRange = 128;
constexpr std::uint8_t kSlotProgram = 192;
constexpr std::uint8_t kSlotEmpty = 255;

constexpr std::size_t kSlotCount = 32;
constexpr std::size_t kProgramSlot = 2;
constexpr std::size_t kBendRangeSlot = 31;

// slotValue of the bend-range slot: not needed, needed (the channel bends), set by the song.
constexpr std::uint8_t kBendRangeNotNeeded = 0;
constexpr std::uint8_t kBendRangeNeeded = 255;
constexpr std::uint8_t kBendRangeSetBySong = 6;

constexpr std::size_t kChannelCount = 16;
constexpr std::uint8_t kDrumChannel = 9;

using Slots = std::array<std::uint8_t, kSlotCount>;

// What can be inserted at the start of a channel, in insertion order.
constexpr Slots kInitSlots{
    0,          32,         kSlotProgram, 7,          10,         91,         92,         93,
    94,         95,         70,           71,         72,         73,         74,         75,
    76,         77,         78,           79,         kSlotEmpty, kSlotEmpty, kSlotEmpty, kSlotEmpty,
    kSlotEmpty, kSlotEmpty, kSlotEmpty,   kSlotEmpty, kSlotEmpty, kSlotEmpty, kSlotEmpty, kSlotBendRange};

// Start value inserted for a controller slot (the program slot inserts program 0).
constexpr Slots kStartValues{0,  0,  0,  100, 64, 40, 0,  0,   // bank MSB, LSB, program, volume, pan, 91 to 93
                             0,  0,  64, 64,  64, 64, 64, 64,  // 94, 95, 70 to 75
                             64, 64, 64, 64,  0,  0,  0,  0,   // 76 to 79, empty
                             0,  0,  0,  0,   0,  0,  0,  0};  // empty, bend range (inserted as its own records)

struct ChannelState {
  bool hasNotes = false;
  Slots slotValue{};
  // [0] = MSB, [1] = LSB; bit 7 set when the byte came from an NRPN select.
  std::array<std::uint8_t, 2> paramSelect{0, 0};
  // Kind of the select written last: it decides whether data entry belongs to an NRPN
  // when the two bytes disagree (one from an NRPN select, the other from an RPN select).
  bool nrpnSelected = false;
};

using bin::RecordAt;
using bin::RecordType;

// Rounds toward minus infinity; `divisor` is positive.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
  std::int64_t q = value / divisor;
  if (value % divisor != 0 && value < 0) --q;
  return q;
}

// division / 2 to the nearest integer, a half going to the even neighbour.
std::int64_t HalfRoundedToEven(std::int64_t division) {
  std::int64_t half = FloorDiv(division, 2);
  if (division - 2 * half == 1 && (half & 1) != 0) ++half;
  return half;
}

// Records of the sequence as its header and length describe them.
std::int64_t RecordsInside(const ByteBuffer& sequence, std::int32_t length) {
  const std::int64_t byLength = (static_cast<std::int64_t>(length) - bin::kHeaderSize) / bin::kRecordSize;
  const std::int32_t byHeader = bin::RecordCount(sequence);
  if (byHeader < 0) return 0;
  return byHeader < byLength ? byHeader : byLength;
}

void AppendRecord(ByteBuffer& block, std::uint8_t e0, std::uint8_t e1, std::uint8_t e2) {
  block.resize(block.size() + bin::kRecordSize);
  bin::MutableRecordView(block.data() + block.size() - bin::kRecordSize)
      .Write(bin::Record{0, e0, e1, e2, RecordType::Channel});
}

void ScanControlChange(bin::MutableRecordView record, std::uint8_t channel, ChannelState& state, const Slots& slots,
                       const std::array<std::uint8_t, 128>& flags, const StandardizeOptions& options,
                       StandardizeReport* report) {
  const std::uint8_t controller = record.Data1();
  const std::uint8_t value = record.Data2();
  const auto& keep = options.ControllerKeepTable;
  bool remove = false;

  if (controller >= 98 && controller <= 101) {
    // Parameter number select: 99/101 write the MSB, 98/100 the LSB.
    const std::size_t k = (controller == 99 || controller == 101) ? 0 : 1;
    const bool nrpn = controller == 98 || controller == 99;
    // The data byte is not range-checked on import: only its 7 bits count, so that
    // bit 7 keeps telling an NRPN select from an RPN select.
    state.paramSelect[k] = static_cast<std::uint8_t>((value & 0x7F) | (nrpn ? 0x80 : 0x00));
    state.nrpnSelected = nrpn;
    if (options.noUncommonCtrls) remove = nrpn ? !keep[98] : !keep[100];
  } else if (controller == 6 || controller == 38 || controller == 96 || controller == 97) {
    // Data entry, increment, decrement. RPN 0/0 is pitch-bend sensitivity.
    if (controller == 6 && state.paramSelect[0] == 0 && state.paramSelect[1] == 0)
      state.slotValue[kBendRangeSlot] = kBendRangeSetBySong;
    if (options.noUncommonCtrls) remove = state.nrpnSelected ? !keep[98] : !keep[100];
  } else {
    // A number of 128 or more is no controller: it matches no slot and is not kept.
    const std::uint8_t flag = controller < 128 ? flags[controller] : 0;
    if (controller < 128)
      for (std::size_t s = 0; s < kSlotCount; ++s)
        if (slots[s] == controller) state.slotValue[s] = value;
    if (options.noUncommonCtrls && (flag & kKeepFlag) == 0) remove = true;
    if ((flag & kAlwaysRemoveFlag) != 0) remove = true;
    if ((controller == 0 || controller == 32) && channel == kDrumChannel) {
      if (options.noBankSelectCh10)
        remove = true;
      else
        record.SetData2((controller == 0 && options.xgDrums) ? 127 : 0);
      if (report != nullptr && !remove) ++report->drumBankSelectsRewritten;
    }
  }
  if (!remove) return;
  record.Clear();  // a placeholder, which keeps the delta time
  if (report != nullptr) ++report->removed[controller & 0x7F];
}

// The tick and the seconds (by the tempo records on the way) of record `last`.
void TimeOfRecord(const ByteBuffer& sequence, std::int64_t last, std::int64_t& ticks, double& seconds) {
  bin::TempoMap tempos = bin::StartTempoMap(bin::Division16(sequence));
  ticks = 0;
  for (std::int64_t k = 0; k <= last; ++k) {
    const bin::Record r = RecordAt(sequence, k).Read();
    ticks += r.deltaTime;
    if (r.type == RecordType::Tempo) bin::AddTempoChange(tempos, ticks, bin::TempoValue(r));
  }
  seconds = bin::TicksToSeconds(tempos, ticks);
}

// Spreads the records before the first note (or loop marker) over the first three
// eighths of a quarter note and puts that note half a quarter note after the start.
void RetimeLeadIn(ByteBuffer& sequence, std::int64_t count, StandardizeReport* report) {
  const std::int64_t division = bin::Division(sequence);

  std::int64_t counted = 0;
  std::int64_t end = count;  // one past the last record the placing walk visits
  for (std::int64_t k = 0; k < count; ++k) {
    const bin::RecordView record = RecordAt(std::as_const(sequence), k);
    if (record.Is(RecordType::Tempo)) continue;
    if (record.Is(RecordType::LoopMarker) || bin::IsNoteOnMessage(record)) {
      end = k + 1;
      break;
    }
    ++counted;
  }

  if (report != nullptr) TimeOfRecord(sequence, end - 1, report->leadInTicksBefore, report->leadInSecondsBefore);
  const std::int64_t half = HalfRoundedToEven(division);
  std::int64_t m = 0;
  std::int64_t previous = 0;
  for (std::int64_t k = 0; k < end; ++k) {
    const bin::MutableRecordView record = RecordAt(sequence, k);
    const bool tempo = record.Is(RecordType::Tempo);
    if (tempo && m == 0) {
      record.SetDelta(0);
      continue;
    }
    ++m;
    // D * m * 180 / (counted * 480) == D * m * 3 / (counted * 8). With fewer than 2^28
    // records and |D| <= 2^31 the numerator stays below 2^61.
    std::int64_t t = m > counted ? half : FloorDiv(division * m * 3, counted * 8);
    if (m == 1 && t == 0) t = 1;
    if (t < previous) t = previous;
    record.SetDelta(static_cast<std::int32_t>(t - previous));
    previous = t;
    if (tempo) --m;  // a tempo change shares the time of the next counted record
  }
  if (report != nullptr) TimeOfRecord(sequence, end - 1, report->leadInTicksAfter, report->leadInSecondsAfter);
}

}  // namespace

std::int64_t StandardizeReport::InsertedRecords() const {
  std::int64_t total = insertedPrograms;
  for (const std::int64_t n : inserted) total += n;
  return total;
}

std::int64_t StandardizeReport::RemovedRecords() const {
  std::int64_t total = 0;
  for (const std::int64_t n : removed) total += n;
  return total;
}

bool StandardizeSong(ByteBuffer& sequence, std::int32_t& length, const StandardizeOptions& options,
                     StandardizeReport* report) {
  if (length < bin::kHeaderSize || static_cast<std::size_t>(length) > sequence.size()) return false;
  if (report != nullptr) {
    *report = StandardizeReport{};
    report->applied = true;
  }

  // Step 1: flags, slots and channel states for this run.
  std::array<std::uint8_t, 128> flags{};
  for (std::size_t c = 0; c < flags.size(); ++c) flags[c] = options.ControllerKeepTable[c] ? kKeepFlag : 0;
  for (std::size_t c : {120u, 121u, 123u}) flags[c] |= kAlwaysRemoveFlag;

  Slots slots = kInitSlots;
  for (auto& slot : slots)
    if (slot < 128 && (flags[slot] & kKeepFlag) == 0) slot = kSlotEmpty;

  std::array<ChannelState, kChannelCount> channels{};
  for (auto& state : channels) {
    state.slotValue.fill(kSlotEmpty);
    state.slotValue[kBendRangeSlot] = kBendRangeNotNeeded;
  }
  if (options.noBankSelectCh10) {
    channels[kDrumChannel].slotValue[0] = 0;
    channels[kDrumChannel].slotValue[1] = 0;
  }

  // Step 2: scan, turning removed records into placeholders.
  const std::int64_t scanCount = RecordsInside(sequence, length);
  for (std::int64_t k = 0; k < scanCount; ++k) {
    const bin::MutableRecordView record = RecordAt(sequence, k);
    if (!record.Is(RecordType::Channel)) continue;
    const std::uint8_t e0 = record.Status();
    const auto channel = static_cast<std::uint8_t>(e0 & 0x0F);
    ChannelState& state = channels[channel];
    if (bin::IsNoteOnMessage(record)) state.hasNotes = true;
    switch (e0 & 0xF0) {
      case 0xC0: state.slotValue[kProgramSlot] = record.Data1(); break;
      case 0xE0: {
        const bool centre = record.Data1() == 0 && record.Data2() == 64;
        if (!centre && state.slotValue[kBendRangeSlot] == kBendRangeNotNeeded)
          state.slotValue[kBendRangeSlot] = kBendRangeNeeded;
        break;
      }
      case 0xB0: ScanControlChange(record, channel, state, slots, flags, options, report); break;
      default: break;
    }
  }

  // Step 3: removal.
  if (!CompactRecords(sequence, length)) return false;

  // Step 4: the start values each playing channel lacks, by channel, then slot.
  ByteBuffer block;
  for (std::size_t n = 0; n < kChannelCount; ++n) {
    const ChannelState& state = channels[n];
    if (!state.hasNotes) continue;
    const auto ch = static_cast<std::uint8_t>(n);
    for (std::size_t s = 0; s < kSlotCount; ++s) {
      const std::uint8_t slot = slots[s];
      if (slot == kSlotEmpty || state.slotValue[s] != kSlotEmpty) continue;
      if (slot == kSlotProgram) {
        AppendRecord(block, static_cast<std::uint8_t>(0xC0 | ch), 0, 0);
        if (report != nullptr) ++report->insertedPrograms;
      } else if (slot == kSlotBendRange) {
        for (const std::uint8_t c : {std::uint8_t{101}, std::uint8_t{100}, std::uint8_t{6}}) {
          AppendRecord(block, static_cast<std::uint8_t>(0xB0 | ch), c, static_cast<std::uint8_t>(c == 6 ? 2 : 0));
          if (report != nullptr) ++report->inserted[c];
        }
        if (report != nullptr) ++report->insertedBendRanges;
      } else {
        std::uint8_t value = kStartValues[s];
        if (slot == 0 && n == kDrumChannel && options.xgDrums) value = 127;
        AppendRecord(block, static_cast<std::uint8_t>(0xB0 | ch), slot, value);
        if (report != nullptr) ++report->inserted[slot];
      }
    }
  }

  // Step 5: splice the block in after the leading tempo records.
  std::int64_t count = (static_cast<std::int64_t>(length) - bin::kHeaderSize) / bin::kRecordSize;
  if (!block.empty()) {
    const auto blockBytes = static_cast<std::int64_t>(block.size());
    if (static_cast<std::int64_t>(length) + blockBytes > std::numeric_limits<std::int32_t>::max()) return false;
    std::int64_t at = 0;
    while (at < count && RecordAt(sequence, at).Is(RecordType::Tempo)) ++at;
    const auto from = static_cast<std::size_t>(bin::kHeaderSize + bin::kRecordSize * at);
    const auto oldLength = static_cast<std::size_t>(length);
    sequence.resize(oldLength + block.size());
    std::memmove(sequence.data() + from + block.size(), sequence.data() + from, oldLength - from);
    std::memcpy(sequence.data() + from, block.data(), block.size());
    length = static_cast<std::int32_t>(static_cast<std::int64_t>(length) + blockBytes);
    count += blockBytes / bin::kRecordSize;
    bin::SetRecordCount(sequence, static_cast<std::int32_t>(count));
  }

  // Step 6: the lead-in, also when nothing was inserted or removed.
  RetimeLeadIn(sequence, count, report);
  return true;
}
