/*
 * Builds songs in memory as benchmark input: BIN sequences of eight-byte records, a packed LZSS
 * stream and format-1 MIDI files. Fixed seeds and plain counters drive the content, so equal
 * arguments give equal bytes. The BIN makers append through PutRecord, while the MIDI makers fill
 * Track chunks that Assemble joins behind one header. The song-like file takes a longer path:
 * PlayBar collects events at absolute ticks in one VoiceTrack per instrument, and Write sorts them
 * and turns the ticks into deltas. Its voices share one generator, so the order of the PlayBar
 * calls is part of the result.
 */
#include "bench_data.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace {

// The unsigned arithmetic wraps at 2^32, which is the generator's modulus. The shift drops the low
// eight bits, which repeat after short periods (the lowest one just alternates), so a draw has 24
// bits and lies below 16777216.
struct Lcg {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

void PutRecord(ByteBuffer& b, std::uint32_t delta, std::uint8_t e0, std::uint8_t e1, std::uint8_t e2,
               std::uint8_t type) {
  // Taken before the resize, which may move the buffer; the record is then written at this offset
  // through a fresh data() pointer.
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
  // The chunk's body without its "MTrk" tag and length, which Assemble adds.
  ByteBuffer bytes;
  // Writes a MIDI variable-length number: seven bits per byte, high group first, the top bit set
  // on each byte but the last. The groups are gathered low end first and written backwards: 200
  // gives 0x48 and 1, written as 0x81 0x48. Five groups hold 32 bits, and the do-while makes 0
  // take one byte.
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
    // The length goes out as a single byte, so a text has to stay below 128 characters.
    bytes.push_back(static_cast<std::uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  // A channel event of a mix like a song's: mostly note-ons and note-offs.
  void ChannelEvent(std::uint32_t delta, std::uint8_t channel, std::uint32_t k) {
    // Events k and k + 1 form a pair for even k, so a note-off names the key of the note-on before
    // it: k = 4 gives key 38, and k = 5 gives 36 + (4 / 2) % 48, again 38. Of eight events in a
    // row, six are notes, one sets the volume and one bends the pitch.
    const std::uint8_t key = static_cast<std::uint8_t>(36 + (k / 2) % 48);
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

// MIDI files store numbers with the high byte first, unlike the BIN header and records, which go
// through PutU32LE.
void PutU32BE(ByteBuffer& b, std::uint32_t v) {
  for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

ByteBuffer Assemble(const std::vector<Track>& tracks, std::uint16_t division) {
  // The header chunk takes 14 bytes (tag, length and six bytes of data), and each track adds eight
  // bytes of tag and length to its body.
  std::size_t total = 14;
  for (const Track& t : tracks) total += 8 + t.bytes.size();
  ByteBuffer f;
  f.reserve(total);
  // The explicit length is needed because the literal contains zero bytes; without it the view
  // would end after "MThd". The ten bytes are the tag, the data length 6 and the format 1.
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
  // The exact final size: two records before the loop, records - 4 in it and two after it. This is
  // why at least four records are needed.
  b.reserve(static_cast<std::size_t>(16 + 8 * records));
  b.resize(16);
  PutU32LE(b.data(), 480);
  PutU32LE(b.data() + 4, static_cast<std::uint32_t>(records));
  PutU32LE(b.data() + 8, 1);
  PutU32LE(b.data() + 12, 1);
  Lcg rng{12345};
  // The tempo is stored low byte first: 0x20 0xA1 0x07 is 0x07A120, or 500000 microseconds per
  // quarter note. The MIDI makers below write the same value as 0x07 0xA1 0x20.
  PutRecord(b, 0, 0x20, 0xA1, 0x07, 1);
  PutRecord(b, 0, 0, 0, 0, 2);
  for (std::int64_t k = 2; k < records - 2; ++k) {
    const std::uint32_t r = rng.Next();
    // 60 % on the same tick, 35 % a short step, 5 % a step of two bytes.
    const std::uint32_t pick = r % 100;
    // The long step starts at 128 because that is the first value that needs two bytes as a
    // variable-length number; it runs to 2127, and the short step from 1 to 120.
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
  // Callers give absolute ticks, and the record stores the distance from the previous one. Ticks
  // must therefore not go backwards, or the unsigned difference wraps to a huge delta. The count
  // kept here goes into the header at the end.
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
  // The standard heap functions keep the greatest element in front, so the comparison is reversed
  // to bring the earliest tick there.
  auto later = [](const Pending& a, const Pending& c) { return a.tick > c.tick; };
  Lcg rng{4242};
  std::int64_t made = 0;
  std::uint64_t step = 0;
  // With repeatBars 0 this is 0, and the phraseSteps > 0 test below must stay in front of the % so
  // that nothing is divided by zero.
  const std::uint64_t phraseSteps = static_cast<std::uint64_t>(repeatBars) * kStepsPerBar;
  while (made < notes) {
    const std::uint64_t tick = step * kStep;
    // Note-offs that are due go out before anything new at this tick. That keeps the ticks in
    // order for put, and a key struck again on the tick where it ends is not cut off by its old
    // note-off.
    while (!offs.empty() && offs.front().tick <= tick) {
      // pop_heap moves the earliest entry to the back, where it is read before pop_back removes
      // it.
      std::pop_heap(offs.begin(), offs.end(), later);
      put(offs.back().tick, offs.back().status, offs.back().key, 0, 0);
      offs.pop_back();
    }
    // Step 64 is tick 7680, the start of the fifth bar.
    if (withLoop && step == 4 * kStepsPerBar) put(tick, 0, 0, 0, 2);
    // Every 512 steps the middle tempo byte changes: step 512 gives 0xA2, so 0x07A220 or 500256
    // microseconds. Step 0 is left out because the first record has already set the tempo.
    if (step % (32 * kStepsPerBar) == 0 && step > 0)
      put(tick, 0x20, static_cast<std::uint8_t>(0xA1 + step / (32 * kStepsPerBar) % 8), 0x07, 1);
    // A repeating song draws the same numbers at the same place of every phrase.
    if (phraseSteps > 0 && step % phraseSteps == 0) rng.state = 4242;
    const std::uint32_t chord = 1 + rng.Next() % 4;
    for (std::uint32_t n = 0; n < chord && made < notes; ++n, ++made) {
      const std::uint32_t r = rng.Next();
      const std::uint8_t ch = static_cast<std::uint8_t>(r % 16);
      // Channel 9 is the drum channel and draws keys 35 to 81, the General MIDI percussion range;
      // the other channels draw 36 to 83.
      const std::uint8_t key = static_cast<std::uint8_t>(ch == 9 ? 35 + (r >> 4) % 47 : 36 + (r >> 4) % 48);
      // The velocity lies between 40 and 119. It must not become 0, since a note-on with velocity
      // 0 counts as a note-off.
      put(tick, static_cast<std::uint8_t>(0x90 | ch), key, static_cast<std::uint8_t>(40 + (r >> 10) % 80), 0);
      // A note lasts one to eight sixteenths, 120 to 960 ticks, so its note-off falls on a later
      // step than its note-on.
      offs.push_back(Pending{tick + kStep * (1 + (r >> 16) % 8), static_cast<std::uint8_t>(0x80 | ch), key});
      std::push_heap(offs.begin(), offs.end(), later);
      if ((r >> 24) % 8 == 0)
        put(tick, static_cast<std::uint8_t>(0xB0 | ch), 11, static_cast<std::uint8_t>(r % 128), 0);
      if ((r >> 24) % 16 == 1)
        put(tick, static_cast<std::uint8_t>(0xE0 | ch), 0, static_cast<std::uint8_t>(r % 128), 0);
    }
    ++step;
  }
  // Ends the notes still sounding after the last step, again in tick order.
  while (!offs.empty()) {
    std::pop_heap(offs.begin(), offs.end(), later);
    put(offs.back().tick, offs.back().status, offs.back().key, 0, 0);
    offs.pop_back();
  }
  if (withLoop) {
    const std::uint64_t barTicks = kStepsPerBar * kStep;
    // The next bar line strictly after the last event: tick 7700 gives (7700 / 1920 + 1) * 1920 =
    // 9600, and an event exactly on 7680 gives 9600 too.
    put((lastTick / barTicks + 1) * barTicks, 0, 0, 0, 2);
  }
  // Filled in last, because the number of records is known only now; it includes the loop markers.
  PutU32LE(b.data() + 4, records);
  PutU32LE(b.data() + 8, withLoop ? 1 : 0);
  return b;
}

ByteBuffer MakePackedWithReferences(std::int64_t outputBytes) {
  // Eight bytes are kept free in front for the two sizes written at the end.
  ByteBuffer p(8, 0);
  Lcg rng{777};
  std::int64_t produced = 0;
  // Position in the 4096-byte ring where the next unpacked byte lands. It starts 18 bytes, the
  // longest reference, before the ring's end and must advance exactly as an unpacker's would,
  // since references hold ring positions and not distances.
  std::uint32_t ring = 0xFEE;
  while (produced < outputBytes) {
    // The flag byte comes before its eight items but is known only after them, so its place is
    // reserved here. An index is kept because push_back may move the buffer.
    const std::size_t flagAt = p.size();
    p.push_back(0);
    std::uint8_t flags = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const std::uint32_t r = rng.Next();
      // The first 64 bytes are literals. After that the lowest bit of the draw chooses, and a set
      // flag bit, lowest bit first, marks a literal.
      if (r % 2 == 0 || produced < 64) {  // literal
        flags = static_cast<std::uint8_t>(flags | (1u << bit));
        p.push_back(static_cast<std::uint8_t>((r >> 4) % 24));
        ring = (ring + 1) & 0xFFF;
        produced += 1;
      } else {
        const std::uint32_t distance = 1 + (r >> 4) % 2000;
        const std::uint32_t from = (ring - distance) & 0xFFF;
        // From 3 to 18, so that length - 3 fits into four bits. The length may exceed the
        // distance; the copy then repeats bytes it has just produced.
        const std::uint32_t length = 3 + (r >> 16) % 16;
        p.push_back(static_cast<std::uint8_t>(from & 0xFF));
        // The high four bits of the position share this byte with the length: position 0xABC with
        // length 10 is stored as 0xBC 0xA7.
        p.push_back(static_cast<std::uint8_t>(((from >> 4) & 0xF0) | (length - 3)));
        ring = (ring + length) & 0xFFF;
        produced += length;
      }
    }
    p[flagAt] = flags;
  }
  PutU32LE(p.data(), static_cast<std::uint32_t>(p.size() - 8));
  // The size actually reached. Groups of eight items are always finished, so it can pass
  // outputBytes by up to 143 bytes.
  PutU32LE(p.data() + 4, static_cast<std::uint32_t>(produced));
  return p;
}

ByteBuffer MakeMultiTrackFile(int tracks, std::int64_t events, bool sharedTicks) {
  std::vector<Track> list(static_cast<std::size_t>(tracks));
  // The division drops a remainder: 10 events on 3 tracks give 3 each, 9 in all. The number of
  // tracks must not be 0.
  const std::int64_t perTrack = events / tracks;
  // Without shared ticks, track t plays at t, t + tracks, t + 2 * tracks and so on. With three
  // tracks, track 1 uses ticks 1, 4, 7, which no other track's channel events reach.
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
  // Both halves of the group and the 2 * lead ordinary events add up to `events`: 100000 gives a
  // group of 99968, split 49984 before the marker and 49984 after. The sum holds only from 32
  // events up.
  const std::int64_t group = place == GroupPlace::None ? 0 : events - 2 * lead;
  // Shared by both lambdas, so the cycle of event kinds and channels runs on across the markers.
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
    // Only the first half opens the group with a time step. The marker and the second half follow
    // with delta 0 and so stay on the same tick.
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

namespace {

// One instrument of the song-like file: its rhythm (a note every `step` ticks from
// `offset`, every other one `swing` ticks late), how long its notes sound, how
// many sound at once, and how it ends them.
struct Voice {
  std::uint8_t program;
  // Must not be 0, or the note loop in PlayBar would not end.
  std::uint32_t step;
  std::uint32_t offset;
  std::uint32_t swing;
  std::uint32_t length;
  // At most 4, the number of entries in kChordSteps; 0 for the drums, whose keys PlayBar picks
  // itself.
  int chord;
  bool offAs9n;  // note-offs as 0x9n velocity 0 (else 0x8n)
  std::uint8_t low;
  // How far the melody may climb above `low`. The highest key is low + span plus the top chord
  // step, 48 + 24 + 12 = 84 for the strings, and it must stay below 128.
  std::uint8_t span;
  int extras;  // kBends | kExpression | kSustain | kModWheel
};
constexpr int kBends = 1, kExpression = 2, kSustain = 4, kModWheel = 8;

constexpr std::uint32_t kSongDivision = 480;
constexpr std::uint32_t kBar = 4 * kSongDivision;
constexpr std::uint8_t kDrumChannel = 9;

// Tracks 1 to 15 on channels 0 to 14; the tenth is the drum kit on channel 10.
constexpr Voice kVoices[15] = {
    {33, 240, 0, 0, 200, 1, false, 28, 24, 0},            // bass: eighths
    {0, 480, 0, 0, 430, 3, true, 48, 24, kSustain},       // piano: chords on the beat
    {48, 1920, 0, 0, 2100, 4, true, 48, 24, kModWheel},   // strings: pads across the bar line
    {80, 120, 0, 0, 100, 1, false, 64, 24, kBends},       // lead: sixteenths with bends
    {46, 80, 0, 0, 70, 1, true, 60, 24, 0},               // harp: sixteenth triplets
    {25, 160, 0, 0, 150, 2, false, 52, 18, 0},            // guitar: eighth triplets, two strings
    {61, 360, 0, 0, 300, 3, true, 55, 18, 0},             // brass: dotted eighths
    {16, 960, 0, 0, 940, 3, false, 48, 20, kExpression},  // organ: halves, expression swells
    {73, 240, 0, 40, 180, 1, false, 67, 20, 0},           // flute: swung eighths
    {0, 120, 0, 0, 60, 0, true, 35, 12, 0},               // drums: kick, snare, hats
    {52, 3840, 0, 0, 3840, 3, false, 55, 12, 0},          // choir: two bars, legato
    {12, 120, 60, 0, 90, 1, true, 72, 24, 0},             // marimba: off-beat sixteenths
    {11, 192, 0, 0, 150, 1, true, 76, 18, 0},             // vibraphone: quintuplets
    {98, 720, 0, 0, 700, 1, true, 60, 24, 0},             // effects: dotted quarters
    {42, 480, 240, 0, 420, 1, false, 36, 18, 0},          // cello: off-beat quarters
};

// One event of a track before it is written: by tick, then note-offs, other
// messages and note-ons, then in the order made.
struct SongEvent {
  std::uint32_t tick;
  // 0 for note-offs, 1 for other messages, 2 for note-ons, so on a shared tick old notes end and
  // controllers are set before new notes start.
  std::uint8_t order;
  // Breaks the remaining ties. std::sort is not stable, and without this number equal events could
  // come out in any order.
  std::uint32_t made;
  std::uint8_t status, data1, data2;
  bool operator<(const SongEvent& o) const {
    if (tick != o.tick) return tick < o.tick;
    if (order != o.order) return order < o.order;
    return made < o.made;
  }
};

// Gathers one channel's events in any order, since a note's end is stored together with its start
// and often lies beyond later starts. Write puts them in order once everything has been added.
class VoiceTrack {
 public:
  explicit VoiceTrack(std::uint8_t channel) : channel_(channel) {}
  void Note(std::uint32_t tick, std::uint32_t length, std::uint8_t key, std::uint8_t velocity, bool offAs9n) {
    Put(tick, 2, 0x90, key, velocity);
    if (offAs9n)
      Put(tick + length, 0, 0x90, key, 0);
    else
      Put(tick + length, 0, 0x80, key, 64);
  }
  void Message(std::uint32_t tick, std::uint8_t kind, std::uint8_t data1, std::uint8_t data2) {
    Put(tick, 1, kind, data1, data2);
  }
  // The chunk's events: sorted, with running status wherever the status repeats.
  Track Write(SongLikeShape& shape) {
    std::sort(events_.begin(), events_.end());
    Track track;
    track.bytes.reserve(events_.size() * 3 + 16);
    track.Event(0, {0xFF, 0x03, 0x05, 'V', 'o', 'i', 'c', 'e'});
    std::uint32_t at = 0;
    // No channel message has status 0, so the first event writes its status byte.
    std::uint8_t running = 0;
    for (const SongEvent& e : events_) {
      track.Delta(e.tick - at);
      at = e.tick;
      // The status is left out when it equals the previous one. Tracks that end notes as 0x9n with
      // velocity 0 gain most, because starts and ends then share a status.
      if (e.status != running)
        track.bytes.push_back(e.status);
      else
        ++shape.runningStatus;
      running = e.status;
      track.bytes.push_back(e.data1);
      // Program change (0xCn) and channel pressure (0xDn) carry one data byte. The mask 0xE0 maps
      // both to 0xC0: 0xC5 and 0xD5 match, 0xB5 becomes 0xA0 and does not.
      if ((e.status & 0xE0) != 0xC0) track.bytes.push_back(e.data2);
      ++shape.channelEvents;
      if ((e.status & 0xF0) == 0x80) ++shape.noteOffs8n;
      if ((e.status & 0xF0) == 0x90 && e.data2 == 0) ++shape.noteOffs9n;
    }
    track.Event(0, {0xFF, 0x2F, 0x00});
    return track;
  }
  std::size_t Events() const { return events_.size(); }

 private:
  void Put(std::uint32_t tick, std::uint8_t order, std::uint8_t kind, std::uint8_t data1, std::uint8_t data2) {
    events_.push_back(SongEvent{tick, order, static_cast<std::uint32_t>(events_.size()),
                                static_cast<std::uint8_t>(kind | channel_), data1, data2});
  }
  std::uint8_t channel_;
  std::vector<SongEvent> events_;
};

// One bar of one instrument.
void PlayBar(const Voice& v, std::uint8_t channel, std::uint32_t bar, Lcg& rng, int& melody, VoiceTrack& out) {
  const std::uint32_t start = bar * kBar;
  // The program moves on every 16 bars through three neighbours: the bass plays 33, 34, 35 and
  // then 33 again.
  if (bar % 16 == 0) out.Message(start, 0xC0, static_cast<std::uint8_t>(v.program + bar / 16 % 3), 0);
  if (bar == 0) {
    out.Message(0, 0xB0, 0, 0);
    out.Message(0, 0xB0, 7, static_cast<std::uint8_t>(90 + channel));
    out.Message(0, 0xB0, 10, static_cast<std::uint8_t>(channel * 8));
  }
  // The rhythm starts afresh at each bar line. A step of 720 plays at 0, 720 and 1440, and the
  // next note is the following bar's first, 480 ticks later.
  for (std::uint32_t k = 0, tick = start + v.offset; tick < start + kBar; ++k, tick = start + v.offset + k * v.step) {
    const std::uint32_t t = tick + (k % 2 == 1 ? v.swing : 0);
    const std::uint32_t r = rng.Next();
    const auto velocity = static_cast<std::uint8_t>(48 + r % 72);
    if (channel == kDrumChannel) {
      // The kit's step is a sixteenth, so k counts 0 to 15 in a bar: a closed hi-hat (42) on each,
      // open (46) on 14, the kick (36) on every beat and the snare (38) on beats two and four.
      const std::uint32_t sixteenth = k % 16;
      out.Note(t, v.length, sixteenth == 14 ? 46 : 42, velocity, v.offAs9n);
      if (sixteenth % 4 == 0) out.Note(t, v.length, 36, 120, v.offAs9n);
      if (sixteenth % 8 == 4) out.Note(t, v.length, 38, 110, v.offAs9n);
      continue;
    }
    // A random walk of -3 to +3 per note, held within 0 to span. It is carried from bar to bar
    // through the reference. The cast comes before the subtraction because an unsigned 0 - 3 would
    // wrap.
    melody = std::clamp(melody + static_cast<int>((r >> 8) % 7) - 3, 0, static_cast<int>(v.span));
    static constexpr std::uint8_t kChordSteps[] = {0, 4, 7, 12};
    for (int n = 0; n < v.chord; ++n)
      out.Note(t, v.length, static_cast<std::uint8_t>(v.low + melody + kChordSteps[n]), velocity, v.offAs9n);
  }
  if (v.extras & kSustain) {
    out.Message(start + 10, 0xB0, 64, 127);
    out.Message(start + kBar - 10, 0xB0, 64, 0);
  }
  if (v.extras & kModWheel)
    for (std::uint32_t beat = 0; beat < 4; ++beat)
      out.Message(start + beat * kSongDivision + 30, 0xB0, 1, static_cast<std::uint8_t>(beat * 20 + bar % 40));
  if (v.extras & kExpression)
    for (std::uint32_t k = 0; k < 16; ++k)
      out.Message(start + k * 120 + 5, 0xB0, 11, static_cast<std::uint8_t>(64 + (k < 8 ? k : 16 - k) * 7));
  if ((v.extras & kBends) && bar % 2 == 1) {
    // A bend up and back over the third beat, in steps of 20 ticks.
    for (std::uint32_t k = 0; k <= 12; ++k) {
      // 8192 is the centre of the 14-bit bend range. The peak at k = 6 is 11792, sent as low seven
      // bits 16 and high seven bits 92, and k = 12 returns to the centre so that later notes are
      // in tune.
      const std::uint32_t value = 8192 + (k <= 6 ? k : 12 - k) * 600;
      out.Message(start + 2 * kSongDivision + 15 + k * 20, 0xE0, static_cast<std::uint8_t>(value & 0x7F),
                  static_cast<std::uint8_t>(value >> 7));
    }
  }
}

// The conductor track: name, time and key signature, a GM reset, tempo changes,
// section markers and the two loop markers, all at their absolute ticks.
Track ConductorTrack(std::uint32_t bars) {
  struct Meta {
    std::uint32_t tick;
    std::vector<std::uint8_t> bytes;
  };
  // Filled in rising tick order and not sorted afterwards; an entry added out of order would make
  // the unsigned delta below wrap.
  std::vector<Meta> metas;
  metas.push_back({0, {0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g'}});
  metas.push_back({0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}});
  metas.push_back({0, {0xFF, 0x59, 0x02, 0x00, 0x00}});
  // In a MIDI file a length follows 0xF0; the 5 counts the bytes after it, including the closing
  // 0xF7.
  metas.push_back({0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}});
  static constexpr std::uint32_t kTempos[] = {500000, 476190, 535714};
  static constexpr std::string_view kSections[] = {"Verse", "Chorus", "Bridge", "Solo"};
  auto marker = [](std::string_view text) {
    std::vector<std::uint8_t> b{0xFF, 0x06, static_cast<std::uint8_t>(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    return b;
  };
  for (std::uint32_t bar = 0; bar < bars; ++bar) {
    const std::uint32_t tick = bar * kBar;
    if (bar % 32 == 0) {
      const std::uint32_t t = kTempos[bar / 32 % 3];
      metas.push_back({tick,
                       {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(t >> 16), static_cast<std::uint8_t>(t >> 8),
                        static_cast<std::uint8_t>(t)}});
    }
    if (bar == 3) metas.push_back({tick, marker("loopStart")});
    // The last bar is left out because its start carries the loop end marker.
    if (bar % 8 == 0 && bar > 0 && bar + 1 < bars) metas.push_back({tick, marker(kSections[bar / 8 % 4])});
    if (bar + 1 == bars) metas.push_back({tick, marker("loopEnd")});
  }
  Track track;
  std::uint32_t at = 0;
  for (const Meta& m : metas) {
    track.Delta(m.tick - at);
    at = m.tick;
    track.bytes.insert(track.bytes.end(), m.bytes.begin(), m.bytes.end());
  }
  track.Event(bars * kBar - at, {0xFF, 0x2F, 0x00});
  return track;
}

}  // namespace

ByteBuffer MakeSongLikeFile(std::int64_t events, SongLikeShape* shape) {
  std::vector<VoiceTrack> voices;
  for (std::uint8_t c = 0; c < 15; ++c) voices.emplace_back(c);
  Lcg rng{20240601};
  std::vector<int> melody(15, 6);
  std::int64_t made = 0;
  std::uint32_t bars = 0;
  // Whole bars until there are enough events, then the bar after the loop end.
  while (made < events || bars < 5) {
    // Events() counts from the start of the song, so the sum is built anew after each bar. At
    // least five bars are made, which puts the loop start at bar index 3 before the loop end.
    made = 0;
    for (std::size_t v = 0; v < 15; ++v) {
      PlayBar(kVoices[v], static_cast<std::uint8_t>(v), bars, rng, melody[v], voices[v]);
      made += static_cast<std::int64_t>(voices[v].Events());
    }
    ++bars;
  }
  for (std::size_t v = 0; v < 15; ++v)
    PlayBar(kVoices[v], static_cast<std::uint8_t>(v), bars, rng, melody[v], voices[v]);
  // The extra bar must be counted before ConductorTrack runs, which places "loopEnd" at the start
  // of the last bar, here the extra one.
  ++bars;
  SongLikeShape counted;
  counted.bars = bars;
  std::vector<Track> tracks;
  tracks.push_back(ConductorTrack(bars));
  // Each Write adds its track's numbers to the same counters.
  for (VoiceTrack& v : voices) tracks.push_back(v.Write(counted));
  if (shape != nullptr) *shape = counted;
  return Assemble(tracks, kSongDivision);
}
