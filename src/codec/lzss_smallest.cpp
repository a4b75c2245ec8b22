#include "codec/lzss_smallest.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "codec/lzss.h"

namespace {

constexpr std::int64_t kLengthLimit = std::int64_t{1} << 31;
constexpr std::int32_t kLiteralBits = 9;
constexpr std::int32_t kReferenceBits = 17;
constexpr std::int32_t kUnreachable = std::numeric_limits<std::int32_t>::max() / 2;
constexpr int kLevels = 4;          // runs of 1 to 8: two cover any of the up to 16 reference ends
constexpr std::size_t kAhead = 32;  // a ring of the positions just ahead: more than 18
constexpr std::size_t kAheadMask = kAhead - 1;
constexpr std::size_t kSegment = std::size_t{1} << 20;  // a segment's bits stay far below 2^30
constexpr std::uint32_t kLengthMask = 0xFF;             // of an item: its length; above it, its distance
constexpr int kDistanceShift = 8;

constexpr std::size_t kTreeKey = 5;                                       // bytes of the trees' hash
constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min();  // a head farther back than any window
constexpr std::uint16_t kNoLink = 0xFFFF;                                 // a link farther back than any window
// Candidates compared per position at most. A song's trees are a few levels deep
// (two or three candidates on average); only inputs made to defeat the search
// walk this far, so a lower cap buys no speed on songs and only loses matches.
constexpr int kMaxWalk = 256;
// A position whose bytes agree with those at the distance of the match just found
// for this many bytes (but not all 18) takes that match and stays out of the
// trees: it trades a match up to two bytes longer found elsewhere, and this
// position's string for later positions, against a walk. On songs that costs
// about 0.25 % in size (below 0.7 % for any one) for about 5 % of the time;
// 15 bytes would cost up to 1.3 % on some songs, 14 bytes up to 1.5 %.
constexpr std::size_t kRepeatTaken = 16;
// The search reads three words from a position, up to 24 bytes; the text has
// this many bytes behind its end.
constexpr std::size_t kPadding = 24;

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, 8);
  return v;
}

// The first 24 bytes of a position, held for comparing with earlier ones.
class Probe {
 public:
  // `at` can be read 24 bytes on.
  explicit Probe(const std::uint8_t* at) : w0_(Load64(at)), w1_(Load64(at + 8)), w2_(Load64(at + 16)) {}

  // How many bytes at `other` (readable 24 bytes on) agree with the probe's,
  // at most 24.
  std::size_t Agreement(const std::uint8_t* other) const {
    if (const std::uint64_t x = Load64(other) ^ w0_; x != 0) return Agreeing(x);
    if (const std::uint64_t y = Load64(other + 8) ^ w1_; y != 0) return 8 + Agreeing(y);
    if (const std::uint64_t z = Load64(other + 16) ^ w2_; z != 0) return 16 + Agreeing(z);
    return 24;
  }
  // The same, at most `limit`.
  std::size_t Agreement(const std::uint8_t* other, std::size_t limit) const {
    return std::min(Agreement(other), limit);
  }

 private:
  // The bytes before the first that differs, of two words XORed.
  static std::size_t Agreeing(std::uint64_t x) {
    if constexpr (std::endian::native == std::endian::little) {
      return static_cast<std::size_t>(std::countr_zero(x)) >> 3;
    } else {
      return static_cast<std::size_t>(std::countl_zero(x)) >> 3;
    }
  }

  std::uint64_t w0_, w1_, w2_;
};

struct Match {
  std::uint32_t length = 0;
  std::uint32_t distance = 0;
};

// The longest match at a position. Matches of 5 to 18 bytes come from binary
// search trees of the strings (up to 18 bytes) that start in the last 4096 bytes,
// one tree per hash of the first five bytes (a tree may mix strings; it stays
// sorted). Each new position becomes the root of its tree: the walk down from the
// old root splits the tree into the strings below and above the new one, and
// because the longest common prefix with any string of a sorted set is reached at
// its neighbours on that walk, the longest match comes out of the same walk. A
// parent is always newer than its children, so the walk ends at the first node
// outside the window. A node whose string equals the new one in full is replaced
// by it (it could only ever give the same match, farther back).
//
// Matches of 3 or 4 bytes, when the tree has none longer, come from chains of the
// positions with the same hash of their first 3 (4) bytes, newest first: the
// first one in the window whose bytes agree settles it. Keying the trees on five
// bytes keeps them small; the chains are short and rarely walked past their head.
//
// Repeats: a position whose 18 bytes are the same as those at the distance of the
// match just found has the longest match there is, and the trees hold its string
// already, at that distance or, carried from repeat to repeat, farther back (its
// lag). Such a position stays out of the trees (no walk at all) while its lag is
// at most 2560 bytes. Likewise a position with a match of five bytes or more
// stays out of the chains while they hold its first four bytes at most that far
// back. So a long repeat enters the search at least once in 2560 bytes, and a
// string of it can drop out of the search up to 2560 bytes before it would leave
// the window. Every reference costs the same, so the farther copy serves as well
// as the nearer one while it lasts. A position whose bytes are the same as those
// at that distance for 16 or 17 bytes takes that match too, and stays out of the
// trees; the search is then no longer exact (see kRepeatTaken).
//
// Links are kept as distances back from the node that holds them (1 to 4096, or
// none), two bytes each, so that the trees of the whole window fit the first-level
// cache of most machines.
class MatchFinder {
 public:
  // `text` holds `size` bytes and kPadding more behind them (read, never matched).
  MatchFinder(const std::uint8_t* text, std::size_t size) : text_(text), size_(size) {
    // Everything sized to the input, so that a short song is packed without
    // clearing (or even touching) tables far larger than itself. The slots need no
    // clearing: a position's slots are written when it enters, before anything can
    // reach it. There are at least as many slots as positions, or twice the window.
    const std::size_t span = std::max<std::size_t>(std::min<std::size_t>(size, kRingSize), 2);
    const int hashBits = std::max(8, static_cast<int>(std::bit_width(span)));  // 1 to 2 heads a position
    hashShift_ = 64 - hashBits;
    tableSize_ = std::size_t{1} << hashBits;
    heads_.assign((kTreeKey - kMinMatch + 1) * tableSize_, kNone);
    slotMask_ = std::min<std::size_t>(std::bit_ceil(std::max<std::size_t>(size, 1)), kMaxSlots) - 1;
    links_.reset(new std::uint16_t[(kTreeFields + kOtherFields) * (slotMask_ + 1)]);
    tree_ = links_.get();
    other_ = tree_ + kTreeFields * (slotMask_ + 1);
  }

  // Enters position `pos` (positions come in order, each once) and returns its
  // longest match with an earlier position at most 4096 bytes back.
  Match Insert(std::size_t pos) {
    const std::size_t limit = std::min<std::size_t>(kMaxMatch, size_ - pos);
    if (limit < kMinMatch) return {};  // too close to the end to start or be a match
    const std::uint8_t* const cur = text_ + pos;
    const std::uint64_t word = Load64(cur);
    std::uint16_t* const slot = other_ + kOtherFields * (pos & slotMask_);
    const Probe probe(cur);
    const std::size_t repeatLength = repeat_ != 0 ? probe.Agreement(cur - repeat_, limit) : 0;
    if (repeatLength == kMaxMatch) {
      const std::uint16_t* const source = other_ + kOtherFields * ((pos - repeat_) & slotMask_);
      const std::size_t lag = source[kTreeLag] + repeat_;
      if (lag <= kMaxLag) {
        slot[kTreeLag] = static_cast<std::uint16_t>(lag);
        std::size_t chainLag = source[kChainLag] + repeat_;
        if (chainLag > kMaxLag) {
          std::size_t length = kMaxMatch;  // long enough that the chains are not walked
          std::int64_t node = 0;
          EnterChains(pos, word, slot, length, node);
          chainLag = 0;
        }
        slot[kChainLag] = static_cast<std::uint16_t>(chainLag);
        return {static_cast<std::uint32_t>(kMaxMatch), static_cast<std::uint32_t>(repeat_)};
      }
    }
    const auto here = static_cast<std::int64_t>(pos);
    // (A full repeat whose lag is too far goes through the trees again, above.)
    if (repeatLength >= kRepeatTaken && repeatLength < kMaxMatch) {
      // Not in the trees: a repeat that reaches this position walks instead.
      slot[kTreeLag] = static_cast<std::uint16_t>(kMaxLag + 1);
      std::size_t length = repeatLength;
      std::int64_t node = here - static_cast<std::int64_t>(repeat_);
      EnterChainsUnlessHeld(pos, word, slot, length, node);
      return {static_cast<std::uint32_t>(repeatLength), static_cast<std::uint32_t>(repeat_)};
    }
    slot[kTreeLag] = 0;
    std::size_t bestLength = 0;
    std::int64_t bestNode = 0;
    if (limit >= kTreeKey) Walk(pos, word, probe, limit, bestLength, bestNode);
    // The distance just used keeps serving when it matches as far as anything
    // (the trees may hold an older copy of a repeat).
    if (repeatLength >= bestLength && repeatLength != 0) {
      bestLength = repeatLength;
      bestNode = here - static_cast<std::int64_t>(repeat_);
    }
    EnterChainsUnlessHeld(pos, word, slot, bestLength, bestNode);
    if (bestLength < kMinMatch) {
      repeat_ = 0;
      return {};
    }
    repeat_ = static_cast<std::size_t>(here - bestNode);
    return {static_cast<std::uint32_t>(bestLength), static_cast<std::uint32_t>(repeat_)};
  }

 private:
  // The link from `owner` to `target`: none when the target is outside the
  // window of `here` (everything below it is older still).
  static std::uint16_t LinkTo(std::int64_t here, std::int64_t owner, std::int64_t target) {
    return here - target <= kRingSize ? static_cast<std::uint16_t>(owner - target) : kNoLink;
  }
  static std::uint16_t LinkTo(std::int64_t here, std::int64_t target) { return LinkTo(here, here, target); }

  // A match of five bytes or more starts with the same three and four bytes as
  // this position, so the chains hold those already, as near as that match
  // (or its own lag) is. Otherwise the position enters the chains.
  void EnterChainsUnlessHeld(std::size_t pos, std::uint64_t word, std::uint16_t* slot, std::size_t& bestLength,
                             std::int64_t& bestNode) {
    const auto here = static_cast<std::int64_t>(pos);
    std::size_t chainLag = kMaxLag + 1;
    if (bestLength >= kTreeKey) {
      chainLag = other_[kOtherFields * (static_cast<std::size_t>(bestNode) & slotMask_) + kChainLag] +
                 static_cast<std::size_t>(here - bestNode);
    }
    if (chainLag > kMaxLag) {
      EnterChains(pos, word, slot, bestLength, bestNode);
      chainLag = 0;
    }
    slot[kChainLag] = static_cast<std::uint16_t>(chainLag);
  }

  // The chains, longest first: a chain is walked only while nothing as long is known.
  void EnterChains(std::size_t pos, std::uint64_t word, std::uint16_t* slot, std::size_t& bestLength,
                   std::int64_t& bestNode) {
    static_assert(kTreeKey == 5, "the chains cover the lengths below the trees' key");
    if (size_ - pos >= 4) Chain<4>(pos, word, slot, bestLength, bestNode);
    Chain<3>(pos, word, slot, bestLength, bestNode);
  }

  // The walk down the tree of `pos`, which it enters as the new root.
  void Walk(std::size_t pos, std::uint64_t word, const Probe& probe, std::size_t limit, std::size_t& bestLength,
            std::int64_t& bestNode) {
    // Locals, so that the stores into the tree cannot be taken to change them.
    const std::uint8_t* const text = text_;
    std::uint16_t* const tree = tree_;
    const std::size_t mask = slotMask_;
    const std::uint8_t* const cur = text + pos;
    const auto here = static_cast<std::int64_t>(pos);
    std::int32_t& root = heads_[Bucket<kTreeKey>(word)];
    std::int64_t candidate = root;
    root = static_cast<std::int32_t>(pos);
    // Where the next node below / above the new string is linked in, and the node
    // that link belongs to.
    std::uint16_t* linkBelow = tree + kTreeFields * (pos & mask);
    std::uint16_t* linkAbove = linkBelow + 1;
    std::int64_t ownerBelow = here;
    std::int64_t ownerAbove = here;
    std::size_t best = 0;
    std::int64_t node = 0;
    for (int budget = kMaxWalk;; --budget) {
      if (here - candidate > kRingSize || budget == 0) {
        *linkBelow = kNoLink;
        *linkAbove = kNoLink;
        break;
      }
      const std::uint16_t* const own = tree + kTreeFields * (static_cast<std::size_t>(candidate) & mask);
      const std::uint16_t ownBelow = own[0];  // loaded early, beside the comparison
      const std::uint16_t ownAbove = own[1];
      const std::uint8_t* const at = text + candidate;
      const std::size_t length = probe.Agreement(at);
      if (length >= limit) {  // the same string: the new node takes its place
        best = limit;
        node = candidate;
        *linkBelow = LinkTo(here, ownerBelow, candidate - ownBelow);
        *linkAbove = LinkTo(here, ownerAbove, candidate - ownAbove);
        break;
      }
      const bool longer = length > best;
      best = longer ? length : best;
      node = longer ? candidate : node;
      // A node above the new string hangs on its above side, and the walk goes on
      // into the node's subtree toward the new string; the same below.
      const bool above = at[length] > cur[length];
      std::uint16_t* const target = above ? linkAbove : linkBelow;
      *target = static_cast<std::uint16_t>((above ? ownerAbove : ownerBelow) - candidate);
      std::uint16_t* const links = tree + kTreeFields * (static_cast<std::size_t>(candidate) & mask);
      linkAbove = above ? links : linkAbove;
      linkBelow = above ? linkBelow : links + 1;
      ownerAbove = above ? candidate : ownerAbove;
      ownerBelow = above ? ownerBelow : candidate;
      candidate -= above ? ownBelow : ownAbove;
    }
    bestLength = best;
    bestNode = node;
  }

  // Walks the chain of `kBytes` bytes from its head, if nothing as long is known:
  // the nearest position in the window that starts with the same bytes as
  // `word` is the match. Then enters `pos` at the head.
  template <std::size_t kBytes>
  void Chain(std::size_t pos, std::uint64_t word, std::uint16_t* slot, std::size_t& bestLength,
             std::int64_t& bestNode) {
    constexpr std::size_t kField = kChains + kBytes - kMinMatch;
    constexpr std::uint64_t kMask = std::endian::native == std::endian::little ? ~std::uint64_t{0} >> (64 - 8 * kBytes)
                                                                               : ~std::uint64_t{0} << (64 - 8 * kBytes);
    const auto here = static_cast<std::int64_t>(pos);
    std::int32_t& head = heads_[Bucket<kBytes>(word)];
    if (bestLength < kBytes) {
      std::int64_t candidate = head;
      for (int budget = kMaxWalk; here - candidate <= kRingSize && budget > 0; --budget) {
        if (((Load64(text_ + candidate) ^ word) & kMask) == 0) {
          bestLength = kBytes;
          bestNode = candidate;
          break;
        }
        candidate -= other_[kOtherFields * (static_cast<std::size_t>(candidate) & slotMask_) + kField];
      }
    }
    slot[kField] = LinkTo(here, head);
    head = static_cast<std::int32_t>(pos);
  }

  // The head of the tree (5 bytes) or chain (3 or 4) for the first `kBytes` bytes
  // of the word, wherever the machine keeps them: a hash, one table per length.
  template <std::size_t kBytes>
  std::size_t Bucket(std::uint64_t word) const {
    const std::uint64_t key =
        std::endian::native == std::endian::little ? word << (64 - 8 * kBytes) : word >> (64 - 8 * kBytes);
    const auto hash = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> hashShift_);
    return (kBytes - kMinMatch) * tableSize_ + hash;
  }

  // Per slot, in the trees: the subtree below and the subtree above. Elsewhere:
  // the next older position on each chain, and how far back the trees and the
  // chains hold the position's string (0: the position itself).
  static constexpr std::size_t kTreeFields = 2;
  static constexpr std::size_t kChains = 0;  // kChains + n - 3: the chain of n bytes
  static constexpr std::size_t kTreeLag = kChains + kTreeKey - kMinMatch;
  static constexpr std::size_t kChainLag = kTreeLag + 1;
  static constexpr std::size_t kOtherFields = kChainLag + 1;
  // The farthest back a repeat may leave its string to an older copy. Farther
  // means fewer walks in long repeats but fewer strings that reach the whole
  // window: at 2560 bytes songs pack within 0.05 % of what 2048 gives and about
  // 3 % faster; at 3072 some imported songs grow by more than 1 %.
  static constexpr std::size_t kMaxLag = 2560;
  // Slots go by position modulo twice the window at most: a slot is reused 8192
  // positions on, when nothing can reach its old position any more (a walk stops
  // at the first position more than 4096 bytes back, before it reads its slot).
  static constexpr std::size_t kMaxSlots = 2 * kRingSize;

  const std::uint8_t* text_;
  std::size_t size_;
  int hashShift_ = 64;
  std::size_t tableSize_ = 0;
  std::size_t repeat_ = 0;           // the distance of the last match, 0 after none
  std::vector<std::int32_t> heads_;  // tree roots and chain heads
  std::size_t slotMask_ = 0;
  std::unique_ptr<std::uint16_t[]> links_;
  std::uint16_t* tree_ = nullptr;
  std::uint16_t* other_ = nullptr;
};

// Writes items into the stream, opening a flag byte before every eighth.
class StreamWriter {
 public:
  explicit StreamWriter(std::uint8_t* output) : out_(output) {}

  void Literal(std::uint8_t byte) {
    Begin(true);
    out_[at_++] = byte;
  }
  // A reference from output position `written`, `distance` bytes back.
  void Reference(std::size_t written, std::uint32_t distance, std::uint32_t length) {
    Begin(false);
    const std::size_t ringPos = (kRingStart + written - distance) & (kRingSize - 1);
    out_[at_++] = static_cast<std::uint8_t>(ringPos & 0xFF);
    out_[at_++] = static_cast<std::uint8_t>(((ringPos >> 4) & 0xF0) | (length - kMinMatch));
  }
  std::size_t End() const { return at_; }

 private:
  void Begin(bool literal) {
    if (items_ == 8) {
      flagAt_ = at_++;
      out_[flagAt_] = 0;
      items_ = 0;
    }
    if (literal) out_[flagAt_] = static_cast<std::uint8_t>(out_[flagAt_] | (1u << items_));
    ++items_;
  }

  std::uint8_t* out_;
  std::size_t at_ = kPackedHeaderSize;
  std::size_t flagAt_ = 0;
  int items_ = 8;  // a flag byte comes first
};

}  // namespace

std::int32_t CompressSongSmallest(std::int32_t length, const ByteBuffer& input, ByteBuffer& output) {
  if (length < 0 || static_cast<std::uint64_t>(length) > input.size()) return 0;
  const std::int64_t storeOnly =
      kPackedHeaderSize + static_cast<std::int64_t>(length) + (static_cast<std::int64_t>(length) + 7) / 8;
  if (storeOnly - kPackedHeaderSize >= kLengthLimit || storeOnly > std::numeric_limits<std::int32_t>::max()) return 0;

  // The parse never costs more than all literals, so the store-only size bounds
  // the output; every byte up to the end is written below.
  output.resize(static_cast<std::size_t>(storeOnly));
  const auto size = static_cast<std::size_t>(length);
  const std::uint8_t* data = input.data();
  // The search compares eight bytes at a time, past a match's last byte too: a
  // copy with room behind it.
  std::unique_ptr<std::uint8_t[]> text(new std::uint8_t[size + kPadding]);
  // An empty input may come with a null pointer, which memcpy must not see.
  if (size > 0) std::memcpy(text.get(), data, size);
  std::memset(text.get() + size, 0, kPadding);
  MatchFinder finder(text.get(), size);
  StreamWriter writer(output.data());

  const std::size_t segment = std::min(size, kSegment);
  // Per position: the longest usable match length in the low byte, its distance
  // above (words, not bytes, so that storing them cannot be taken to change
  // anything else).
  std::unique_ptr<std::uint32_t[]> items(new std::uint32_t[segment]);
  for (std::size_t start = 0; start < size; start += segment) {
    const std::size_t count = std::min(segment, size - start);
    for (std::size_t i = 0; i < count; ++i) {
      const Match m = finder.Insert(start + i);
      // Nothing reaches behind the first byte of the stream, nor past the segment end.
      const std::size_t usable = std::min<std::size_t>(m.length, count - i);
      items[i] = (usable >= kMinMatch ? static_cast<std::uint32_t>(usable) : 0u) | (m.distance << kDistanceShift);
    }
    // Shortest path from the end back; an item's length becomes the length of the item
    // chosen at i (0 for a literal): the longest of the cheapest references, a
    // literal only when it is cheaper (fewer items decode faster). fewest[p] holds,
    // for the positions j just ahead, the least bits to the end from any of j to
    // j + 2^p - 1 (fewest[0]: from j itself), so the cheapest end of a reference
    // (any of 3 to `reach` bytes: at most 16 ends) is the lesser of two lookups.
    // Only the next 18 positions are ever looked at: each level is a ring of 32.
    // A run that reaches past the segment end is never looked up.
    std::int32_t fewest[kLevels][kAhead];
    for (auto& level : fewest) std::fill(std::begin(level), std::end(level), kUnreachable);
    for (auto& level : fewest) level[count & kAheadMask] = 0;
    for (std::size_t i = count; i-- > 0;) {
      const std::uint32_t item = items[i];
      const std::size_t reach = item & kLengthMask;
      std::int32_t best = fewest[0][(i + 1) & kAheadMask] + kLiteralBits;
      std::size_t take = 0;
      if (reach >= kMinMatch) {
        const std::size_t ends = reach - kMinMatch + 1;
        const int p = std::min(kLevels - 1, static_cast<int>(std::bit_width(ends)) - 1);
        const std::int32_t least = std::min(fewest[p][(i + kMinMatch) & kAheadMask],
                                            fewest[p][(i + reach + 1 - (std::size_t{1} << p)) & kAheadMask]);
        if (least + kReferenceBits <= best) {
          best = least + kReferenceBits;
          take = reach;
          while (fewest[0][(i + take) & kAheadMask] != least) --take;
        }
      }
      items[i] = (item & ~kLengthMask) | static_cast<std::uint32_t>(take);
      const std::size_t at = i & kAheadMask;
      fewest[0][at] = best;
      for (int q = 1; q < kLevels; ++q)
        fewest[q][at] = std::min(fewest[q - 1][at], fewest[q - 1][(i + (std::size_t{1} << (q - 1))) & kAheadMask]);
    }
    for (std::size_t i = 0; i < count;) {
      const std::uint32_t item = items[i];
      const std::uint32_t take = item & kLengthMask;
      if (take == 0) {
        writer.Literal(data[start + i]);
        ++i;
      } else {
        writer.Reference(start + i, item >> kDistanceShift, take);
        i += take;
      }
    }
  }

  const std::size_t end = writer.End();
  PutU32LE(output.data(), static_cast<std::uint32_t>(end - kPackedHeaderSize));
  PutU32LE(output.data() + 4, static_cast<std::uint32_t>(length));
  output.resize(end);
  return static_cast<std::int32_t>(end);
}
