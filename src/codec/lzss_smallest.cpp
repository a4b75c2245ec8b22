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

constexpr std::size_t kTreeKey = 5;                                       // bytes of the trees' hash
constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min();  // farther back than any window
// Candidates compared per position at most. A song's trees are a few levels deep;
// only inputs made to defeat the search walk this far.
constexpr int kMaxWalk = 256;

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, 8);
  return v;
}

// How many of the first `limit` bytes at `node` and `cur` agree, knowing that the
// first `from` do, eight at a time (both are read up to 7 bytes past `limit`);
// `above` tells whether the node's string sorts above the other where they differ.
std::size_t Compare(const std::uint8_t* node, const std::uint8_t* cur, std::size_t from, std::size_t limit,
                    bool& above) {
  for (std::size_t n = from; n < limit; n += 8) {
    const std::uint64_t x = Load64(node + n);
    const std::uint64_t y = Load64(cur + n);
    if (x != y) {
      int shift = 0;
      if constexpr (std::endian::native == std::endian::little) {
        shift = std::countr_zero(x ^ y) & ~7;
        above = ((x >> shift) & 0xFF) > ((y >> shift) & 0xFF);
      } else {
        shift = std::countl_zero(x ^ y) & ~7;
        above = ((x << shift) >> 56) > ((y << shift) >> 56);
      }
      return std::min(n + static_cast<std::size_t>(shift / 8), limit);
    }
  }
  return limit;
}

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
class MatchFinder {
 public:
  // `text` holds `size` bytes and 8 more behind them (read, never matched).
  MatchFinder(const std::uint8_t* text, std::size_t size) : text_(text), size_(size) {
    // Everything sized to the input, so that a short song is packed without
    // clearing (or even touching) tables far larger than itself. The slots need no
    // clearing: a position's slots are written when it enters, before anything can
    // reach it. There are at least as many slots as positions, or twice the window.
    const std::size_t span = std::max<std::size_t>(std::min<std::size_t>(size, kRingSize), 2);
    hashBits_ = std::max(8, static_cast<int>(std::bit_width(span)) - 1);
    heads_.assign((kTreeKey - kMinMatch + 1) << hashBits_, kNone);
    slotMask_ = std::min<std::size_t>(std::bit_ceil(std::max<std::size_t>(size, 1)), kMaxSlots) - 1;
    slots_.reset(new std::int32_t[kSlotFields * (slotMask_ + 1)]);
  }

  // Enters position `pos` (positions come in order, each once) and returns its
  // longest match with an earlier position at most 4096 bytes back.
  Match Insert(std::size_t pos) {
    const std::size_t limit = std::min<std::size_t>(kMaxMatch, size_ - pos);
    if (limit < kMinMatch) return {};  // too close to the end to start or be a match
    const std::uint8_t* const cur = text_ + pos;
    const std::uint64_t word = Load64(cur);
    const auto here = static_cast<std::int64_t>(pos);
    std::size_t bestLength = 0;
    std::int64_t bestNode = 0;
    if (limit >= kTreeKey) Walk(pos, word, limit, bestLength, bestNode);
    // The chains, longest first: a chain is walked only while nothing as long is known.
    std::int32_t* const slot = Slot(pos);
    for (std::size_t bytes = kTreeKey - 1; bytes >= kMinMatch; --bytes) {
      if (limit < bytes) continue;
      const std::size_t field = kChains + bytes - kMinMatch;
      std::int32_t& head = heads_[Bucket(word, bytes)];
      if (bestLength < bytes && Chain(field, head, here, cur, bytes)) {
        bestLength = bytes;
        bestNode = found_;
      }
      slot[field] = head;
      head = static_cast<std::int32_t>(pos);
    }
    if (bestLength < kMinMatch) return {};
    return {static_cast<std::uint32_t>(bestLength), static_cast<std::uint32_t>(here - bestNode)};
  }

 private:
  // The walk down the tree of `pos`, which it enters as the new root.
  void Walk(std::size_t pos, std::uint64_t word, std::size_t limit, std::size_t& bestLength, std::int64_t& bestNode) {
    // Locals, so that the stores into the tree cannot be taken to change them.
    const std::uint8_t* const text = text_;
    std::int32_t* const slots = slots_.get();
    const std::size_t mask = slotMask_;
    const std::uint8_t* const cur = text + pos;
    const auto here = static_cast<std::int64_t>(pos);
    std::int32_t& root = heads_[Bucket(word, kTreeKey)];
    std::int64_t candidate = root;
    root = static_cast<std::int32_t>(pos);
    // Where the next node below / above the new string is linked in, and the bytes
    // every node still reachable on that side shares with the new string.
    std::int32_t* linkBelow = slots + kSlotFields * (pos & mask) + kBelow;
    std::int32_t* linkAbove = linkBelow + 1;
    std::size_t sharedBelow = 0;
    std::size_t sharedAbove = 0;
    for (int budget = kMaxWalk;; --budget) {
      if (here - candidate > kRingSize || budget == 0) {
        *linkBelow = kNone;
        *linkAbove = kNone;
        return;
      }
      std::int32_t* own = slots + kSlotFields * (static_cast<std::size_t>(candidate) & mask) + kBelow;
      const std::int32_t ownBelow = own[0];  // loaded early, beside the comparison
      const std::int32_t ownAbove = own[1];
      bool above = false;
      const std::size_t length = Compare(text + candidate, cur, std::min(sharedBelow, sharedAbove), limit, above);
      if (length > bestLength) {
        bestLength = length;
        bestNode = candidate;
      }
      if (length == limit) {  // the same string: the new node takes its place
        *linkBelow = ownBelow;
        *linkAbove = ownAbove;
        return;
      }
      // A node above the new string hangs on its above side, and the walk goes on
      // into the node's subtree toward the new string; the same below.
      if (above) {
        *linkAbove = static_cast<std::int32_t>(candidate);
        linkAbove = own;
        sharedAbove = length;
        candidate = ownBelow;
      } else {
        *linkBelow = static_cast<std::int32_t>(candidate);
        linkBelow = own + 1;
        sharedBelow = length;
        candidate = ownAbove;
      }
    }
  }

  // Whether a position in the window, on the chain `field` from `head`, starts
  // with the same `bytes` bytes as `cur`; the nearest such goes to found_.
  bool Chain(std::size_t field, std::int64_t head, std::int64_t here, const std::uint8_t* cur, std::size_t bytes) {
    bool unused = false;
    for (int budget = kMaxWalk; here - head <= kRingSize && budget > 0; --budget) {
      if (Compare(text_ + head, cur, 0, bytes, unused) == bytes) {
        found_ = head;
        return true;
      }
      head = Slot(static_cast<std::size_t>(head))[field];
    }
    return false;
  }

  std::int32_t* Slot(std::size_t pos) const { return slots_.get() + kSlotFields * (pos & slotMask_); }

  // The head of the tree (5 bytes) or chain (3 or 4) for the first `bytes` bytes
  // of the word, wherever the machine keeps them: a hash, one table per length.
  std::size_t Bucket(std::uint64_t word, std::size_t bytes) const {
    const std::uint64_t key =
        std::endian::native == std::endian::little ? word << (64 - 8 * bytes) : word >> (64 - 8 * bytes);
    const auto hash = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - hashBits_));
    return ((bytes - 3) << hashBits_) + hash;
  }

  // Per slot: the subtree below and the subtree above, and the next older
  // position on each chain.
  static constexpr std::size_t kBelow = 0;   // kBelow + 1: above
  static constexpr std::size_t kChains = 2;  // kChains + n - 3: the chain of n bytes
  static constexpr std::size_t kSlotFields = kChains + kTreeKey - kMinMatch;
  // Slots go by position modulo twice the window at most: a slot is reused 8192
  // positions on, when nothing can reach its old position any more (a walk stops
  // at the first position more than 4096 bytes back, before it reads its slot).
  static constexpr std::size_t kMaxSlots = 2 * kRingSize;

  const std::uint8_t* text_;
  std::size_t size_;
  int hashBits_ = 0;
  std::int64_t found_ = 0;
  std::vector<std::int32_t> heads_;  // tree roots and chain heads
  std::size_t slotMask_ = 0;
  std::unique_ptr<std::int32_t[]> slots_;
};

// Writes items into the stream, opening a flag byte before every eighth.
class StreamWriter {
 public:
  explicit StreamWriter(ByteBuffer& output) : out_(output) {}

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

  ByteBuffer& out_;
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

  // The parse never costs more than all literals, so the store-only size bounds the output.
  output.assign(static_cast<std::size_t>(storeOnly), 0);
  const auto size = static_cast<std::size_t>(length);
  const std::uint8_t* data = input.data();
  // The search compares eight bytes at a time, past a match's last byte too: a
  // copy with room behind it.
  std::vector<std::uint8_t> text(size + 8, 0);
  std::copy_n(data, size, text.begin());
  MatchFinder finder(text.data(), size);
  StreamWriter writer(output);

  const std::size_t segment = std::min(size, kSegment);
  std::vector<std::uint8_t> longest(segment);    // longest usable match length at each position
  std::vector<std::uint16_t> distance(segment);  // its distance
  for (std::size_t start = 0; start < size; start += segment) {
    const std::size_t count = std::min(segment, size - start);
    for (std::size_t i = 0; i < count; ++i) {
      const Match m = finder.Insert(start + i);
      // Nothing reaches behind the first byte of the stream, nor past the segment end.
      const std::size_t usable = std::min<std::size_t>(m.length, count - i);
      longest[i] = static_cast<std::uint8_t>(usable >= kMinMatch ? usable : 0);
      distance[i] = static_cast<std::uint16_t>(m.distance);
    }
    // Shortest path from the end back; longest[i] becomes the length of the item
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
      const std::size_t reach = longest[i];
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
      longest[i] = static_cast<std::uint8_t>(take);
      const std::size_t at = i & kAheadMask;
      fewest[0][at] = best;
      for (int q = 1; q < kLevels; ++q)
        fewest[q][at] = std::min(fewest[q - 1][at], fewest[q - 1][(i + (std::size_t{1} << (q - 1))) & kAheadMask]);
    }
    for (std::size_t i = 0; i < count;) {
      if (longest[i] == 0) {
        writer.Literal(data[start + i]);
        ++i;
      } else {
        writer.Reference(start + i, distance[i], longest[i]);
        i += longest[i];
      }
    }
  }

  const std::size_t end = writer.End();
  PutU32LE(output.data(), static_cast<std::uint32_t>(end - kPackedHeaderSize));
  PutU32LE(output.data() + 4, static_cast<std::uint32_t>(length));
  output.resize(end);
  return static_cast<std::int32_t>(end);
}
