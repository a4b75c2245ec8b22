/*
 * Builds benchmark inputs in memory: BIN sequences of 8-byte records, an LZSS stream and format-1
 * MIDI files. Random draws come from a small generator seeded with constants, so the same
 * arguments give the same bytes on each run. The BIN and LZSS makers append behind a header whose
 * sizes or counts may be filled in last. The MIDI makers collect events in track buffers first,
 * because Assemble needs the finished sizes for the chunk headers.
 */
#include "bench_data.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace {

struct Lcg {
  std::uint32_t state;
  std::uint32_t Next() {
    // Unsigned arithmetic wraps modulo 2^32, the generator's modulus. The shift drops the low
    // eight bits, whose periods are short (the lowest just alternates) and would show in
    // remainders such as r % 2.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

void PutRecord(ByteBuffer& b, std::uint32_t delta, std::uint8_t e0, std::uint8_t e1, std::uint8_t e2,
               std::uint8_t type) {
  const std::size_t at = b.size();
  b.resize(at + 8);
  PutU32LE(b.data() + at, delta);
  b[at + 4] = e0;
  b[at + 5] = e1;
  b[at + 6] = e2;
  b[at + 7] = type;
}

// Appends events of one track chunk.
struct Track {
  ByteBuffer bytes;
  // Writes a variable-length quantity: seven bits a byte, highest group first, bit 7 set on all
  // but the last. The groups are split off lowest first, so they are emitted backwards: 480 gives
  // 0x60 and 3 and becomes 0x83 0x60. Five groups hold any 32-bit value, and the do-while gives
  // zero its one byte.
  void Delta(std::uint32_t value) {
    std::uint8_t groups[5];
    int n = 0;
    do {
      groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
      value >>= 7;
    } while (value != 0);
    while (n > 1) bytes.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    bytes.push_back(groups[0]);
  }
  void Event(std::uint32_t delta, std::initializer_list<std::uint8_t> data) {
    Delta(delta);
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  void Marker(std::uint32_t delta, std::string_view text) {
    Delta(delta);
    bytes.push_back(0xFF);
    bytes.push_back(0x06);
    // One plain byte is a valid length only for texts shorter than 128 bytes.
    bytes.push_back(static_cast<std::uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  // A channel event of a mix like a song's: mostly note-ons and note-offs.
  void ChannelEvent(std::uint32_t delta, std::uint8_t channel, std::uint32_t k) {
    const std::uint8_t key = static_cast<std::uint8_t>(36 + (k / 2) % 48);
    // Of eight events, 0, 2 and 4 are note-ons and 1, 3 and 5 note-offs. An odd k names the key of
    // the even k before it: 2 and 3 both use key 37.
    switch (k % 8) {
      case 6: Event(delta, {static_cast<std::uint8_t>(0xB0 | channel), 7, static_cast<std::uint8_t>(k % 128)}); break;
      case 7: Event(delta, {static_cast<std::uint8_t>(0xE0 | channel), 0, static_cast<std::uint8_t>(k % 128)}); break;
      default:
        if (k % 2 == 0)
          Event(delta, {static_cast<std::uint8_t>(0x90 | channel), key, 100});
        else
          Event(delta,
                {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(36 + ((k - 1) / 2) % 48), 0});
        break;
    }
  }
};

void Append(ByteBuffer& b, std::string_view text) {
  for (char c : text) b.push_back(static_cast<std::uint8_t>(c));
}

void PutU32BE(ByteBuffer& b, std::uint32_t v) {
  for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

ByteBuffer Assemble(const std::vector<Track>& tracks, std::uint16_t division) {
  std::size_t total = 14;
  for (const Track& t : tracks) total += 8 + t.bytes.size();
  ByteBuffer f;
  f.reserve(total);
  // The explicit length keeps the zero bytes, at which a plain literal would end. The track count
  // and division follow as big-endian 16-bit values, so at most 65535 tracks fit.
  Append(f, std::string_view("MThd\0\0\0\x06\0\x01", 10));
  f.push_back(static_cast<std::uint8_t>(tracks.size() >> 8));
  f.push_back(static_cast<std::uint8_t>(tracks.size()));
  f.push_back(static_cast<std::uint8_t>(division >> 8));
  f.push_back(static_cast<std::uint8_t>(division));
  for (const Track& t : tracks) {
    Append(f, "MTrk");
    PutU32BE(f, static_cast<std::uint32_t>(t.bytes.size()));
    f.insert(f.end(), t.bytes.begin(), t.bytes.end());
  }
  return f;
}

}  // namespace

ByteBuffer MakeBinSong(std::int64_t records) {
  ByteBuffer b;
  b.reserve(static_cast<std::size_t>(16 + 8 * records));
  b.resize(16);
  PutU32LE(b.data(), 480);
  PutU32LE(b.data() + 4, static_cast<std::uint32_t>(records));
  PutU32LE(b.data() + 8, 1);
  PutU32LE(b.data() + 12, 1);
  Lcg rng{12345};
  PutRecord(b, 0, 0x20, 0xA1, 0x07, 1);
  PutRecord(b, 0, 0, 0, 0, 2);
  // Two records stand before this loop and two after it, so it makes records - 4 and the total
  // matches the count in the header.
  for (std::int64_t k = 2; k < records - 2; ++k) {
    const std::uint32_t r = rng.Next();
    // 60 % on the same tick, 35 % a short step, 5 % a step of two bytes.
    const std::uint32_t pick = r % 100;
    const std::uint32_t delta = pick < 60 ? 0 : pick < 95 ? 1 + (r >> 8) % 120 : 128 + (r >> 8) % 2000;
    const std::uint8_t channel = static_cast<std::uint8_t>((r >> 12) & 0x0F);
    const std::uint8_t key = static_cast<std::uint8_t>(36 + (r >> 16) % 48);
    const std::uint32_t kind = (r >> 20) % 100;
    if (kind < 45)
      PutRecord(b, delta, static_cast<std::uint8_t>(0x90 | channel), key, 100, 0);
    else if (kind < 90)
      PutRecord(b, delta, static_cast<std::uint8_t>(0x80 | channel), key, 0, 0);
    else if (kind < 97)
      PutRecord(b, delta, static_cast<std::uint8_t>(0xB0 | channel), 7, 90, 0);
    else if (kind < 99)
      PutRecord(b, delta, static_cast<std::uint8_t>(0xC0 | channel), key, 0, 0);
    else
      PutRecord(b, delta, 0x20, 0xA1, 0x07, 1);
  }
  PutRecord(b, 10, 0, 0, 0, 2);
  PutRecord(b, 0, 0xB0, 7, 100, 0);
  return b;
}

ByteBuffer MakeNoteSong(std::int64_t notes, bool withLoop, int repeatBars) {
  constexpr std::uint32_t kDivision = 480;
  constexpr std::uint32_t kStep = kDivision / 4;  // a sixteenth
  constexpr std::uint32_t kStepsPerBar = 16;
  ByteBuffer b;
  b.reserve(static_cast<std::size_t>(16 + 8 * (notes * 2 + notes / 4 + 64)));
  b.resize(16);
  PutU32LE(b.data(), kDivision);
  std::uint32_t records = 0;
  std::uint64_t lastTick = 0;
  // Takes absolute ticks and stores the distance from the record before. Ticks must not go down
  // between calls, or the unsigned subtraction wraps into a huge delta.
  auto put = [&](std::uint64_t tick, std::uint8_t e0, std::uint8_t e1, std::uint8_t e2, std::uint8_t type) {
    PutRecord(b, static_cast<std::uint32_t>(tick - lastTick), e0, e1, e2, type);
    lastTick = tick;
    ++records;
  };
  put(0, 0x20, 0xA1, 0x07, 1);
  for (std::uint8_t ch = 0; ch < 16; ++ch) {
    put(0, static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(ch * 7), 0, 0);
    put(0, static_cast<std::uint8_t>(0xB0 | ch), 7, 100, 0);
  }
  struct Pending {
    std::uint64_t tick;
    std::uint8_t status, key;
  };
  std::vector<Pending> offs;  // a min-heap on the tick
  auto later = [](const Pending& a, const Pending& c) { return a.tick > c.tick; };
  Lcg rng{4242};
  std::int64_t made = 0;
  std::uint64_t step = 0;
  const std::uint64_t phraseSteps = static_cast<std::uint64_t>(repeatBars) * kStepsPerBar;
  while (made < notes) {
    const std::uint64_t tick = step * kStep;
    // Note-offs due by now go out before anything new on this tick, so a key can end and start
    // again at once and the ticks given to put stay in order.
    while (!offs.empty() && offs.front().tick <= tick) {
      std::pop_heap(offs.begin(), offs.end(), later);
      put(offs.back().tick, offs.back().status, offs.back().key, 0, 0);
      offs.pop_back();
    }
    if (withLoop && step == 4 * kStepsPerBar) put(tick, 0, 0, 0, 2);
    // The middle tempo byte cycles through eight values: at step 512 it is 0xA2, 500256
    // microseconds per quarter instead of 500000.
    if (step % (32 * kStepsPerBar) == 0 && step > 0)
      put(tick, 0x20, static_cast<std::uint8_t>(0xA1 + step / (32 * kStepsPerBar) % 8), 0x07, 1);
    // A repeating song draws the same numbers at the same place of every phrase.
    if (phraseSteps > 0 && step % phraseSteps == 0) rng.state = 4242;
    const std::uint32_t chord = 1 + rng.Next() % 4;
    for (std::uint32_t n = 0; n < chord && made < notes; ++n, ++made) {
      const std::uint32_t r = rng.Next();
      const std::uint8_t ch = static_cast<std::uint8_t>(r % 16);
      const std::uint8_t key = static_cast<std::uint8_t>(ch == 9 ? 35 + (r >> 4) % 47 : 36 + (r >> 4) % 48);
      put(tick, static_cast<std::uint8_t>(0x90 | ch), key, static_cast<std::uint8_t>(40 + (r >> 10) % 80), 0);
      offs.push_back(Pending{tick + kStep * (1 + (r >> 16) % 8), static_cast<std::uint8_t>(0x80 | ch), key});
      std::push_heap(offs.begin(), offs.end(), later);
      if ((r >> 24) % 8 == 0)
        put(tick, static_cast<std::uint8_t>(0xB0 | ch), 11, static_cast<std::uint8_t>(r % 128), 0);
      if ((r >> 24) % 16 == 1)
        put(tick, static_cast<std::uint8_t>(0xE0 | ch), 0, static_cast<std::uint8_t>(r % 128), 0);
    }
    ++step;
  }
  while (!offs.empty()) {
    std::pop_heap(offs.begin(), offs.end(), later);
    put(offs.back().tick, offs.back().status, offs.back().key, 0, 0);
    offs.pop_back();
  }
  if (withLoop) {
    const std::uint64_t barTicks = kStepsPerBar * kStep;
    // The first bar line strictly after the last record: tick 2000 gives 3840, and so does 1920.
    put((lastTick / barTicks + 1) * barTicks, 0, 0, 0, 2);
  }
  // The count is known only now, so it is patched into the header.
  PutU32LE(b.data() + 4, records);
  PutU32LE(b.data() + 8, withLoop ? 1 : 0);
  return b;
}

ByteBuffer MakePackedWithReferences(std::int64_t outputBytes) {
  ByteBuffer p(8, 0);
  Lcg rng{777};
  std::int64_t produced = 0;
  std::uint32_t ring = 0xFEE;
  // The target is checked only between groups of eight items, so the last group can overshoot it
  // by up to 143 bytes; the header gets the count really produced.
  while (produced < outputBytes) {
    // The flag byte precedes its eight items but is known only after them. An index stays valid
    // when push_back moves the buffer, a pointer would not.
    const std::size_t flagAt = p.size();
    p.push_back(0);
    std::uint8_t flags = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const std::uint32_t r = rng.Next();
      if (r % 2 == 0 || produced < 64) {  // literal
        flags = static_cast<std::uint8_t>(flags | (1u << bit));
        p.push_back(static_cast<std::uint8_t>((r >> 4) % 24));
        ring = (ring + 1) & 0xFFF;
        produced += 1;
      } else {
        const std::uint32_t distance = 1 + (r >> 4) % 2000;
        const std::uint32_t from = (ring - distance) & 0xFFF;
        const std::uint32_t length = 3 + (r >> 16) % 16;
        // The low eight bits of the ring position come first, then its high four bits beside
        // length - 3, which fits because lengths run from 3 to 18. Position 0xABC with length 10
        // becomes 0xBC 0xA7.
        p.push_back(static_cast<std::uint8_t>(from & 0xFF));
        p.push_back(static_cast<std::uint8_t>(((from >> 4) & 0xF0) | (length - 3)));
        ring = (ring + length) & 0xFFF;
        produced += length;
      }
    }
    p[flagAt] = flags;
  }
  PutU32LE(p.data(), static_cast<std::uint32_t>(p.size() - 8));
  PutU32LE(p.data() + 4, static_cast<std::uint32_t>(produced));
  return p;
}

ByteBuffer MakeMultiTrackFile(int tracks, std::int64_t events, bool sharedTicks) {
  std::vector<Track> list(static_cast<std::size_t>(tracks));
  // Needs at least one track. A remainder is left out: 100 events on 16 tracks make 96.
  const std::int64_t perTrack = events / tracks;
  // Staggered tracks start at tick t and step by the track count, so each keeps its own remainder:
  // of three tracks, track 1 plays at 1, 4 and 7. Shared ones play at 0, 8 and 16.
  const std::uint32_t step = sharedTicks ? 8 : static_cast<std::uint32_t>(tracks);
  for (int t = 0; t < tracks; ++t) {
    Track& track = list[static_cast<std::size_t>(t)];
    track.bytes.reserve(static_cast<std::size_t>(perTrack * 4 + 32));
    std::uint32_t first = sharedTicks ? 0 : static_cast<std::uint32_t>(t);
    if (t == 0) {
      track.Event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
      track.Event(0, {0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'});
    }
    const std::uint8_t channel = static_cast<std::uint8_t>(t % 16);
    for (std::int64_t k = 0; k < perTrack; ++k) {
      track.ChannelEvent(k == 0 ? first : step, channel, static_cast<std::uint32_t>(k));
    }
    track.Event(0, {0xFF, 0x2F, 0x00});
  }
  return Assemble(list, 480);
}

ByteBuffer MakeLoopSongFile(std::int64_t events, GroupPlace place) {
  Track track;
  track.bytes.reserve(static_cast<std::size_t>(events * 4 + 64));
  track.Event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
  const std::int64_t lead = place == GroupPlace::None ? events / 2 : 16;
  // A tick group needs `events` of at least 32, else this goes negative. The group and 2 * lead
  // ordinary events add up to `events`: 100 gives 68 and 32.
  const std::int64_t group = place == GroupPlace::None ? 0 : events - 2 * lead;
  // Runs on across the calls below, so the pattern of ChannelEvent continues over the markers.
  std::uint32_t k = 0;
  auto ordinary = [&](std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i, ++k) track.ChannelEvent(4, static_cast<std::uint8_t>(k % 16), k);
  };
  // Events of one tick group; only the first of the group (`opens`) carries a time step.
  auto groupEvents = [&](std::int64_t count, bool opens) {
    for (std::int64_t i = 0; i < count; ++i, ++k)
      track.ChannelEvent(i == 0 && opens ? 4 : 0, static_cast<std::uint8_t>(k % 16), k);
  };
  if (place == GroupPlace::None) {
    track.Marker(0, "loopStart");
    ordinary(lead);
    ordinary(events - lead);
    track.Marker(4, "loopEnd");
  } else if (place == GroupPlace::LoopStart) {
    // The group's first event moves 4 ticks on; the marker and the second half have zero deltas
    // and so stay on that tick.
    groupEvents(group / 2, true);
    track.Marker(0, "loopStart");
    groupEvents(group - group / 2, false);
    ordinary(2 * lead);
    track.Marker(4, "loopEnd");
  } else {
    track.Marker(0, "loopStart");
    ordinary(2 * lead);
    groupEvents(group / 2, true);
    track.Marker(0, "loopEnd");
    groupEvents(group - group / 2, false);
  }
  track.Event(4, {0xFF, 0x2F, 0x00});
  return Assemble({track}, 480);
}
