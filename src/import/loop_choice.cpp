/*
 * Turns a loop typed by the user into loop marker records of a BIN sequence. The text is parsed
 * into a choice, the choice is resolved to ticks by a bar map and the span of the song, and the
 * sequence is rebuilt with the markers at those ticks. Parsing knows nothing of the song, so a
 * well-formed position can still be refused when it is resolved. Failures come back as a sentence
 * for the user, or as false from the rebuild. The last function runs the steps on a copy and
 * replaces the caller's sequence only when they have succeeded.
 */
#include "import/loop_choice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "import/loops.h"
#include "sequence/bin_sequence.h"

namespace {

constexpr const char* kLoopForms =
    "give auto, none, whole, or FROM-TO in bars and beats (3-5, 3.3-5) or in ticks (t960-t3840)";
// Bars up to ten million, beats up to the most a time signature has, ticks up to
// what a delta time holds: a number past them is no position of any song.
constexpr std::int64_t kMaxBar = 10'000'000;
constexpr std::int64_t kMaxBeat = 255;
constexpr std::int64_t kMaxTick = std::numeric_limits<std::int32_t>::max();

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) text.remove_suffix(1);
  return text;
}

// `word` must be lower case, since only `text` is folded. The sizes are compared first because
// std::equal is given no end for `word` and would read past it.
bool IsWord(std::string_view text, std::string_view word) {
  return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// Decimal digits only, at most `max`.
std::optional<std::int64_t> Number(std::string_view digits, std::int64_t max) {
  // Ten digits are enough for the largest limit here (2147483647) and keep the sum within 64 bits,
  // so the range can be checked after the loop. Leading zeros count as digits: 00000000003 is
  // refused although it means 3.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// One position; the error names the whole text the user gave.
std::optional<LoopPosition> Position(std::string_view text, std::string_view whole, std::string& error) {
  // Only the outer spaces go: " 3.3 " is read, while "3 . 3" and "t 960" fail in Number.
  text = Trimmed(text);
  LoopPosition p;
  if (!text.empty() && (text.front() == 't' || text.front() == 'T')) {
    const std::optional<std::int64_t> tick = Number(text.substr(1), kMaxTick);
    if (!tick) {
      error =
          "Unknown loop " + Quoted(whole) + ": a tick is \"t\" and a number up to " + std::to_string(kMaxTick) + ".";
      return std::nullopt;
    }
    p.unit = LoopPosition::Unit::Tick;
    p.tick = *tick;
    return p;
  }
  // Without a separator `dot` is npos, so the bar takes the whole text and the beat is 1. Only the
  // first separator splits: "3.3.5" leaves "3.5" as the beat, which is no number and is refused.
  const std::size_t dot = text.find_first_of(".:");
  const std::optional<std::int64_t> bar = Number(text.substr(0, dot), kMaxBar);
  const std::optional<std::int64_t> beat =
      dot == std::string_view::npos ? std::optional<std::int64_t>(1) : Number(text.substr(dot + 1), kMaxBeat);
  if (!bar || !beat) {
    error = "Unknown loop " + Quoted(whole) + ": " + kLoopForms + ".";
    return std::nullopt;
  }
  // Zero gets its own message because it is a readable number. TickOf relies on this check, as it
  // subtracts 1 from the beat.
  if (*bar == 0 || *beat == 0) {
    error = "Unknown loop " + Quoted(whole) + ": bars and beats count from 1.";
    return std::nullopt;
  }
  p.bar = *bar;
  p.beat = static_cast<std::int32_t>(*beat);
  return p;
}

// "bar 3", "bar 3 beat 2", "tick 960".
std::string Named(const LoopPosition& p) {
  if (p.unit == LoopPosition::Unit::Tick) return "tick " + std::to_string(p.tick);
  std::string text = "bar " + std::to_string(p.bar);
  if (p.beat != 1) text += " beat " + std::to_string(p.beat);
  return text;
}

// "bar 3 (tick 7680)", "tick 960".
std::string NamedAt(const LoopPosition& p, std::int64_t tick) {
  if (p.unit == LoopPosition::Unit::Tick) return Named(p);
  return Named(p) + " (tick " + std::to_string(tick) + ")";
}

// The tick of a position, or why the bars have none there.
std::optional<std::int64_t> TickOf(const LoopPosition& p, const bin::BarMap& bars, const char* role,
                                   std::string& error) {
  // A tick needs no bars. It is taken as given, and whether it lies inside the song is the
  // caller's check.
  if (p.unit == LoopPosition::Unit::Tick) return p.tick;
  const bin::Meter& meter = bin::MeterOfBar(bars, p.bar);
  if (p.beat > meter.beats) {
    error = std::string("The loop ") + role + ", " + Named(p) + ", does not exist: bar " + std::to_string(p.bar) +
            " has " + std::to_string(meter.beats) + (meter.beats == 1 ? " beat." : " beats.");
    return std::nullopt;
  }
  // With 4/4 bars of 3840 ticks, 3.3 is the start of bar 3 at 7680 plus two beats of 960, tick
  // 9600.
  return bin::BarStart(bars, p.bar) + static_cast<std::int64_t>(p.beat - 1) * meter.beatTicks;
}

// "tick 34560, the end of bar 9", or the end of a song without length.
std::string SongEnd(const bin::BarMap& bars, std::int64_t limit) {
  if (limit <= 0) return "tick 0 (the song has no length)";
  // `limit` must be a bar line. That line belongs to the bar it opens, so the bar that ends there
  // is one less: tick 34560 with bars of 3840 opens bar 10 and ends bar 9.
  const std::int64_t bar = bin::PositionOf(bars, limit).bar - 1;
  return "tick " + std::to_string(limit) + ", the end of bar " + std::to_string(bar);
}

}  // namespace

LoopChoiceText ParseLoopChoice(std::string_view given) {
  LoopChoiceText result;
  const std::string_view text = Trimmed(given);
  LoopChoice& c = result.choice;
  if (IsWord(text, "auto")) {
    c.kind = LoopChoice::Kind::Auto;
  } else if (IsWord(text, "none")) {
    c.kind = LoopChoice::Kind::None;
  } else if (IsWord(text, "whole")) {
    c.kind = LoopChoice::Kind::Whole;
  } else {
    const std::size_t dash = text.find('-');
    // A range has exactly one dash, so a second one is refused here and no position can carry a
    // minus sign.
    if (text.empty() || dash == std::string_view::npos || text.find('-', dash + 1) != std::string_view::npos) {
      result.error = "Unknown loop " + Quoted(text) + ": " + kLoopForms + ".";
      return result;
    }
    const std::optional<LoopPosition> from = Position(text.substr(0, dash), text, result.error);
    if (!from) return result;
    const std::optional<LoopPosition> to = Position(text.substr(dash + 1), text, result.error);
    if (!to) return result;
    c.kind = LoopChoice::Kind::Range;
    c.from = *from;
    c.to = *to;
  }
  return result;
}

// Beat 1 is left out because Position reads a missing beat as 1, so "3.1" comes back as "3" with
// the same meaning.
std::string FormatLoopPosition(const LoopPosition& p) {
  if (p.unit == LoopPosition::Unit::Tick) return "t" + std::to_string(p.tick);
  std::string text = std::to_string(p.bar);
  if (p.beat != 1) text += "." + std::to_string(p.beat);
  return text;
}

std::string FormatLoopChoice(const LoopChoice& c) {
  switch (c.kind) {
    case LoopChoice::Kind::Auto: return "auto";
    case LoopChoice::Kind::None: return "none";
    case LoopChoice::Kind::Whole: return "whole";
    case LoopChoice::Kind::Range: break;
  }
  return FormatLoopPosition(c.from) + "-" + FormatLoopPosition(c.to);
}

LoopSpan SpanOfSequence(const ByteBuffer& sequence) {
  LoopSpan span;
  // The division drops an incomplete last record, and a buffer shorter than the header gives 0
  // rather than a negative count.
  const std::int64_t fit =
      std::max<std::int64_t>(static_cast<std::int64_t>(sequence.size()) - bin::kHeaderSize, 0) / bin::kRecordSize;
  const std::int64_t count = std::clamp<std::int64_t>(bin::RecordCount(sequence), 0, fit);
  // One counter for each channel and key, not a flag: a key struck twice needs two note-offs
  // before it counts as silent.
  std::array<std::int32_t, 16 * 128> sounding{};
  std::int64_t open = 0;  // notes sounding now
  std::int64_t tick = 0;
  std::int64_t lastNote = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    const bin::RecordView r = bin::RecordAt(sequence, k);
    // A negative delta counts as no time, so the ticks cannot run backwards. SetLoopMarkers does
    // the same, which keeps its ticks in step with the ones resolved here.
    tick += std::max(r.Delta(), 0);
    const bool on = bin::IsSoundingNoteOn(r);
    if (!on && !bin::IsNoteOff(r)) continue;
    std::int32_t& slot = sounding[static_cast<std::size_t>((r.Status() & 0x0F) * 128 + (r.Data1() & 0x7F))];
    if (on) {
      if (span.firstNoteTick < 0) span.firstNoteTick = tick;
      ++slot;
      ++open;
    } else if (slot > 0) {
      --slot;
      --open;
    }
    lastNote = tick;
  }
  span.endTick = tick;
  // A note still sounding has no end of its own, so it lasts to the last event.
  span.notesEndTick = open > 0 ? tick : lastNote;
  return span;
}

// A result without an error need not loop: Auto and None return ok() with `loops` false. The ticks
// mean something only when `loops` is true.
ResolvedLoop ResolveLoopChoice(const LoopChoice& choice, const bin::BarMap& bars, const LoopSpan& span) {
  ResolvedLoop loop;
  switch (choice.kind) {
    case LoopChoice::Kind::Auto:
    case LoopChoice::Kind::None: return loop;
    case LoopChoice::Kind::Whole:
      if (span.firstNoteTick < 0) {
        loop.error = "The song has no notes, so there is no whole song to loop.";
        return loop;
      }
      loop.loops = true;
      // With bars of 3840 ticks, notes from 480 to 7000 loop from 480 to 7680: the start stays on
      // the note, only the end moves to a bar line.
      loop.startTick = span.firstNoteTick;
      // A song whose notes all end where they start still loops for a bar.
      loop.endTick = bin::BarLineAtOrAfter(bars, std::max(span.notesEndTick, span.firstNoteTick + 1));
      return loop;
    case LoopChoice::Kind::Range: break;
  }
  const std::optional<std::int64_t> from = TickOf(choice.from, bars, "start", loop.error);
  if (!from) return loop;
  const std::optional<std::int64_t> to = TickOf(choice.to, bars, "end", loop.error);
  if (!to) return loop;
  // The rest of the last bar belongs to the song: with a last event at 7000 and bars of 3840, a
  // loop may end at 7680.
  const std::int64_t limit = bin::BarLineAtOrAfter(bars, span.endTick);
  const std::pair<const char*, std::pair<const LoopPosition*, std::int64_t>> points[] = {
      {"start", {&choice.from, *from}}, {"end", {&choice.to, *to}}};
  for (const auto& [role, point] : points) {
    if (point.second <= limit) continue;
    loop.error = std::string("The loop ") + role + ", " + NamedAt(*point.first, point.second) +
                 ", lies past the song's end at " + SongEnd(bars, limit) + ".";
    return loop;
  }
  const std::string range = FormatLoopChoice(choice);
  // Ticks are compared, not texts, so a bar position and a tick that meet, such as 2-t3840 in bars
  // of 3840, are found empty too.
  if (*from == *to) {
    loop.error = "The loop " + range + " is empty: it starts and ends on tick " + std::to_string(*from) + ".";
    return loop;
  }
  if (*from > *to) {
    loop.error = "The loop " + range + " runs backwards: its start, " + NamedAt(choice.from, *from) +
                 ", lies after its end, " + NamedAt(choice.to, *to) + ".";
    return loop;
  }
  loop.loops = true;
  loop.startTick = *from;
  loop.endTick = *to;
  return loop;
}

// Works on absolute ticks and builds a new sequence beside the old one. The input is read until
// the end and replaced last, so each return of false leaves it and `length` untouched.
bool SetLoopMarkers(ByteBuffer& sequence, std::int32_t& length, const ResolvedLoop& loop) {
  const std::int64_t bytes = std::min<std::int64_t>(length, static_cast<std::int64_t>(sequence.size()));
  if (bytes < bin::kHeaderSize) return false;
  const std::int64_t count =
      std::clamp<std::int64_t>(bin::RecordCount(sequence), 0, (bytes - bin::kHeaderSize) / bin::kRecordSize);

  // The records but the loop markers, at their ticks.
  std::vector<std::pair<std::int64_t, std::int64_t>> kept;  // (tick, index)
  kept.reserve(static_cast<std::size_t>(count));
  std::int64_t tick = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    const bin::RecordView r = bin::RecordAt(sequence, k);
    tick += std::max(r.Delta(), 0);
    if (!r.Is(bin::RecordType::LoopMarker)) kept.emplace_back(tick, k);
  }

  std::vector<bin::Record> records;
  records.reserve(kept.size() + 2);
  std::int64_t previous = 0;
  bool fits = true;
  // The delta is taken from the record put before, so the time of a removed marker passes to what
  // follows: a marker at 480 and a note at 960 leave the note with a delta of 960. A delta that is
  // too large only clears `fits`, and the list is then thrown away.
  const auto put = [&](std::int64_t at, bin::Record r) {
    const std::int64_t delta = at - previous;
    if (delta > std::numeric_limits<std::int32_t>::max()) fits = false;
    r.deltaTime = static_cast<std::int32_t>(delta);
    records.push_back(r);
    previous = at;
  };
  const bin::Record marker{0, 0, 0, 0, bin::RecordType::LoopMarker};
  const std::int64_t markerTicks[2] = {loop.startTick, loop.endTick};
  // Starting at 2 means no marker is left to put in, so None only strips the old ones.
  int markers = loop.loops ? 0 : 2;  // the next marker to put in
  std::int32_t loopStart = 0;
  // Before the record `r` of tick `at`: the loop start before anything of its
  // tick, the loop end before anything of its tick but its note-offs.
  const auto putMarkersBefore = [&](std::int64_t at, bool noteOff) {
    for (; markers < 2; ++markers) {
      const std::int64_t t = markerTicks[markers];
      // Only the note-offs that lead the end tick pass. With off, on, off on that tick, the marker
      // goes in before the note-on and the second off lands behind it.
      if (t > at || (t == at && markers == 1 && noteOff)) break;
      // Read before the marker is added, so this is the marker's own index.
      if (markers == 0) loopStart = static_cast<std::int32_t>(records.size());
      put(t, marker);
    }
  };
  for (const auto& [at, index] : kept) {
    const bin::RecordView r = bin::RecordAt(sequence, index);
    putMarkersBefore(at, bin::IsNoteOff(r));
    put(at, r.Read());
  }
  // No record is left, so the largest tick brings out the markers that lie beyond the last one.
  putMarkersBefore(std::numeric_limits<std::int64_t>::max(), false);
  if (!fits ||
      bin::SequenceLength(static_cast<std::int64_t>(records.size())) > std::numeric_limits<std::int32_t>::max())
    return false;

  ByteBuffer out = bin::MakeSequence(bin::Division(sequence), records, loop.loops ? 1 : 0, loopStart);
  length = static_cast<std::int32_t>(out.size());
  sequence = std::move(out);
  return true;
}

std::string SetSongLoop(ByteBuffer& sequence, std::int32_t& length, const LoopChoice& choice, const bin::BarMap& bars,
                        bool fixLoopPoints) {
  // Must come before resolving: Auto resolves as no loop, like None, and going on would strip the
  // song's own markers.
  if (choice.kind == LoopChoice::Kind::Auto) return kAutoLoopOfSongText;
  const ResolvedLoop loop = ResolveLoopChoice(choice, bars, SpanOfSequence(sequence));
  if (!loop.ok()) return loop.error;
  ByteBuffer changed = sequence;
  std::int32_t changedLength = length;
  if (!SetLoopMarkers(changed, changedLength, loop)) return kLoopTicksTooLargeText;
  // Does nothing for None, as loopFlag is 0 then. For a loop it cuts everything after the loop end
  // for good: once a song has been given 3-5, a later 3-7 in the same bars is refused as past its
  // end.
  SettleLoop(changed, changedLength, fixLoopPoints);
  changed.resize(static_cast<std::size_t>(changedLength));
  sequence = std::move(changed);
  length = changedLength;
  return {};
}
