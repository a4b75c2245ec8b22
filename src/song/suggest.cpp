#include "song/suggest.h"

#include <algorithm>
#include <compare>
#include <unordered_map>

namespace song {
namespace {

// A note as a bar's content: where in the bar it starts, how long it lasts, on
// which channel and key.
struct BarNote {
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::uint8_t channel = 0;
  std::uint8_t key = 0;
  auto operator<=>(const BarNote&) const = default;
};

struct Candidate {
  std::int64_t start = 0;   // bar index, from 0
  std::int64_t period = 0;  // loop length in bars
  std::int64_t repeat = 0;  // bars that match after the loop end
  bool whole = false;
};

// True when `a` ranks before `b`.
bool Better(const Candidate& a, const Candidate& b) {
  if (a.whole != b.whole) return a.whole;
  if (a.repeat != b.repeat) return a.repeat > b.repeat;
  if (a.period != b.period) return a.period < b.period;
  return a.start < b.start;
}

// The candidates kept while the diagonals are scanned: the best ones only, so a
// song full of repeats cannot make the list grow with the square of its bars.
constexpr std::size_t kKeptCandidates = 64;

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
  // FNV-1a over the value's eight bytes.
  for (int k = 0; k < 8; ++k) {
    hash ^= (value >> (8 * k)) & 0xFFu;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// One id per distinct bar content: above 0 for a bar that starts notes, and for
// one that starts none an id below 0 that tells only its length.
std::vector<std::int32_t> BarIds(const std::vector<BarNote>& notes, const std::vector<std::int64_t>& first,
                                 const std::vector<std::int64_t>& lengths) {
  const auto bars = static_cast<std::int64_t>(lengths.size());
  std::vector<std::int32_t> ids(static_cast<std::size_t>(bars), 0);
  std::unordered_map<std::uint64_t, std::vector<std::int64_t>> byHash;  // hash -> bars with a new id
  std::unordered_map<std::int64_t, std::int32_t> emptyIds;              // bar length -> its id
  std::int32_t next = 1;
  const auto begin = [&](std::int64_t bar) { return notes.begin() + first[static_cast<std::size_t>(bar)]; };
  const auto length = [&](std::int64_t bar) { return lengths[static_cast<std::size_t>(bar)]; };
  for (std::int64_t bar = 0; bar < bars; ++bar) {
    if (first[static_cast<std::size_t>(bar)] == first[static_cast<std::size_t>(bar + 1)]) {
      const auto [empty, added] = emptyIds.try_emplace(length(bar), -1 - static_cast<std::int32_t>(emptyIds.size()));
      ids[static_cast<std::size_t>(bar)] = empty->second;
      continue;
    }
    std::uint64_t hash = Mix(0xCBF29CE484222325ull, static_cast<std::uint64_t>(length(bar)));
    for (auto n = begin(bar); n != begin(bar + 1); ++n) {
      hash = Mix(hash, static_cast<std::uint64_t>(n->offset));
      hash = Mix(hash, static_cast<std::uint64_t>(n->length));
      hash = Mix(hash, static_cast<std::uint64_t>(n->channel) << 8 | n->key);
    }
    std::vector<std::int64_t>& same = byHash[hash];
    std::int32_t id = 0;
    for (std::int64_t other : same)
      if (length(bar) == length(other) && std::equal(begin(bar), begin(bar + 1), begin(other), begin(other + 1))) {
        id = ids[static_cast<std::size_t>(other)];
        break;
      }
    if (id == 0) {
      id = next++;
      same.push_back(bar);
    }
    ids[static_cast<std::size_t>(bar)] = id;
  }
  return ids;
}

}  // namespace

std::vector<LoopSuggestion> SuggestLoops(const Song& song, std::int32_t beatsPerBar, std::size_t count) {
  return SuggestLoops(song, bin::FixedBarMap(song.division, beatsPerBar), count);
}

std::int64_t SongBars(const Song& song, const bin::BarMap& bars) { return bin::PositionOf(bars, song.endTick).bar; }

std::vector<LoopSuggestion> SuggestLoops(const Song& song, const bin::BarMap& barMap, std::size_t count) {
  std::vector<LoopSuggestion> out;
  const std::int64_t bars = SongBars(song, barMap);
  if (song.notes.empty() || bars > kMaxSongBars || count == 0) return out;
  // Bar b (from 0) starts at starts[b]; one more entry ends the last.
  std::vector<std::int64_t> starts(static_cast<std::size_t>(bars + 1));
  std::vector<std::int64_t> lengths(static_cast<std::size_t>(bars));
  for (std::int64_t b = 0; b <= bars; ++b) starts[static_cast<std::size_t>(b)] = bin::BarStart(barMap, b + 1);
  for (std::int64_t b = 0; b < bars; ++b)
    lengths[static_cast<std::size_t>(b)] =
        starts[static_cast<std::size_t>(b + 1)] - starts[static_cast<std::size_t>(b)];
  const auto barOf = [&](std::int64_t tick) {
    return std::clamp<std::int64_t>(bin::PositionOf(barMap, tick).bar - 1, 0, bars - 1);
  };

  // The notes sorted into their bars (a counting sort), each bar's in a fixed order
  // so that the record order inside a tick does not matter.
  std::vector<std::int64_t> first(static_cast<std::size_t>(bars + 1), 0);
  for (const Note& n : song.notes) ++first[static_cast<std::size_t>(barOf(n.startTick) + 1)];
  for (std::size_t b = 1; b < first.size(); ++b) first[b] += first[b - 1];
  std::vector<BarNote> notes(song.notes.size());
  std::vector<std::int64_t> fill(first.begin(), first.end() - 1);
  for (const Note& n : song.notes) {
    const std::int64_t bar = barOf(n.startTick);
    notes[static_cast<std::size_t>(fill[static_cast<std::size_t>(bar)]++)] =
        BarNote{n.startTick - starts[static_cast<std::size_t>(bar)], n.endTick - n.startTick, n.channel, n.key};
  }
  for (std::int64_t bar = 0; bar < bars; ++bar)
    std::sort(notes.begin() + first[static_cast<std::size_t>(bar)],
              notes.begin() + first[static_cast<std::size_t>(bar + 1)]);
  const std::vector<std::int32_t> ids = BarIds(notes, first, lengths);

  // Every maximal run of matching bars on every diagonal (bar i against bar i + d)
  // that holds notes. Such a run holds a bar that starts notes, so the walk of one
  // diagonal starts only from those bars, takes each run once (extending it both
  // ways through empty bars too) and jumps past it: a sparse song costs its note
  // bars, not its length, per diagonal.
  std::vector<std::int64_t> noteBars;
  for (std::int64_t bar = 0; bar < bars; ++bar)
    if (ids[static_cast<std::size_t>(bar)] > 0) noteBars.push_back(bar);
  std::vector<Candidate> kept;  // a heap with the worst kept candidate on top
  const auto worseOnTop = [](const Candidate& a, const Candidate& b) { return Better(a, b); };
  const std::int32_t* id = ids.data();
  const std::int64_t longest = std::min(bars - 1, kMaxLoopBars);
  for (std::int64_t d = 1; d <= longest; ++d) {
    std::int64_t covered = 0;  // bars before this index belong to a run already taken
    for (const std::int64_t p : noteBars) {
      if (p + d >= bars) break;
      if (p < covered || id[p] != id[p + d]) continue;
      std::int64_t start = p;
      while (start > 0 && id[start - 1] == id[start - 1 + d]) --start;
      std::int64_t end = p + 1;
      while (end + d < bars && id[end] == id[end + d]) ++end;
      covered = end;
      const std::int64_t repeat = end - start;
      if (repeat < kMinRepeatBars) continue;
      const Candidate c{start, d, repeat, repeat >= d};
      if (kept.size() < kKeptCandidates) {
        kept.push_back(c);
        std::push_heap(kept.begin(), kept.end(), worseOnTop);
      } else if (Better(c, kept.front())) {
        std::pop_heap(kept.begin(), kept.end(), worseOnTop);
        kept.back() = c;
        std::push_heap(kept.begin(), kept.end(), worseOnTop);
      }
    }
  }

  std::sort(kept.begin(), kept.end(), Better);
  std::vector<Candidate> chosen;
  for (const Candidate& c : kept) {
    if (chosen.size() == count) break;
    const bool covered = std::any_of(chosen.begin(), chosen.end(), [&](const Candidate& b) {
      const bool overlaps = c.start < b.start + b.period + b.repeat && b.start < c.start + c.period + c.repeat;
      return overlaps && c.period % b.period == 0;
    });
    if (!covered) chosen.push_back(c);
  }

  for (const Candidate& c : chosen) {
    LoopSuggestion s;
    s.startTick = starts[static_cast<std::size_t>(c.start)];
    s.endTick = starts[static_cast<std::size_t>(c.start + c.period)];
    s.startBar = c.start + 1;
    s.endBar = c.start + c.period + 1;
    s.lengthBars = c.period;
    s.repeatedBars = c.repeat;
    s.wholeLoopRepeats = c.whole;
    s.startSeconds = TicksToSeconds(song.tempo, s.startTick);
    s.endSeconds = TicksToSeconds(song.tempo, s.endTick);
    s.lengthSeconds = s.endSeconds - s.startSeconds;
    out.push_back(s);
  }
  return out;
}

}  // namespace song
