#include "demo/demo_songs.h"

#include <algorithm>
#include <array>
#include <vector>

#include "demo/demo_rng.h"
#include "sequence/bin_sequence.h"
#include "sequence/bin_to_mid.h"
#include "sequence/midi_form.h"

namespace {

// Order of the events that share one tick. Note-offs come first, so the loop-start
// marker has only note-offs before it and every other event of its tick after it;
// the loop-end marker comes last on its tick, after the note-offs that end the pass.
enum Priority : int { kNoteOff = 0, kLoopStartMark = 1, kTempoChange = 2, kControl = 3, kNoteOn = 4, kLoopEndMark = 5 };

struct Event {
  std::int64_t tick;
  int priority;
  int serial;  // keeps the order of events that share tick and priority
  bin::Record record;
};

class SongWriter {
 public:
  void Add(std::int64_t tick, Priority priority, bin::Record record) {
    events_.push_back(Event{tick, priority, static_cast<int>(events_.size()), record});
  }
  void Channel(std::int64_t tick, Priority priority, int status, int d1, int d2) {
    Add(tick, priority,
        bin::Record{0, static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(d1), static_cast<std::uint8_t>(d2),
                    bin::RecordType::Channel});
  }
  void Control(std::int64_t tick, int channel, int controller, int value) {
    Channel(tick, kControl, 0xB0 | channel, controller, value);
  }
  void Program(std::int64_t tick, int channel, int program) { Channel(tick, kControl, 0xC0 | channel, program, 0); }
  void Bend(std::int64_t tick, int channel, int value14) {
    Channel(tick, kControl, 0xE0 | channel, value14 & 0x7F, (value14 >> 7) & 0x7F);
  }
  void Tempo(std::int64_t tick, int bpm) {
    Add(tick, kTempoChange, bin::TempoRecord(0, bin::TempoOfBpm(static_cast<std::uint32_t>(bpm))));
  }
  // A note from `on` to `off`; `offStyle` 0 writes 0x8n with release velocity
  // 64, 1 writes 0x9n with velocity 0.
  void Note(std::int64_t on, std::int64_t off, int channel, int key, int velocity, int offStyle) {
    Channel(on, kNoteOn, 0x90 | channel, key, velocity);
    if (offStyle == 0)
      Channel(off, kNoteOff, 0x80 | channel, key, 64);
    else
      Channel(off, kNoteOff, 0x90 | channel, key, 0);
  }
  void Marker(std::int64_t tick, Priority priority) {
    Add(tick, priority, bin::Record{0, 0, 0, 0, bin::RecordType::LoopMarker});
  }

  // The finished sequence: events in time order with delta times; the first loop
  // marker's index becomes loopStart.
  ByteBuffer Finish(std::int32_t division, bool hasLoop) {
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
      if (a.tick != b.tick) return a.tick < b.tick;
      if (a.priority != b.priority) return a.priority < b.priority;
      return a.serial < b.serial;
    });
    std::vector<bin::Record> records;
    records.reserve(events_.size());
    std::int64_t last = 0;
    std::int32_t loopStart = 0;
    bool startSeen = false;
    for (const Event& e : events_) {
      bin::Record r = e.record;
      r.deltaTime = static_cast<std::int32_t>(e.tick - last);
      last = e.tick;
      if (r.type == bin::RecordType::LoopMarker && !startSeen) {
        loopStart = static_cast<std::int32_t>(records.size());
        startSeen = true;
      }
      records.push_back(r);
    }
    return bin::MakeSequence(division, records, hasLoop ? 1 : 0, hasLoop ? loopStart : 0);
  }

 private:
  std::vector<Event> events_;
};

constexpr std::array<std::int32_t, 7> kDivisions = {48, 96, 120, 192, 240, 384, 480};
constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};
// Programs by role, one row per rendering: FM leans on synthetic timbres, GM on
// acoustic ones.
constexpr std::array<int, 8> kFmLead = {80, 81, 62, 63, 84, 87, 17, 11};
constexpr std::array<int, 8> kGmLead = {73, 56, 65, 71, 0, 40, 22, 68};
constexpr std::array<int, 4> kFmBass = {38, 39, 87, 36};
constexpr std::array<int, 4> kGmBass = {32, 33, 34, 35};
constexpr std::array<int, 4> kFmPad = {89, 90, 94, 50};
constexpr std::array<int, 4> kGmPad = {48, 49, 52, 19};

ByteBuffer ComposeSong(int id) {
  const int piece = id % kDemoPieces;
  const bool gm = id >= kDemoPieces;
  DemoRng music(static_cast<std::uint32_t>(piece) * 7919u + 17u);  // shared by both renderings
  DemoRng render(static_cast<std::uint32_t>(id) * 104729u + 3u);   // this rendering only

  const std::int32_t division = kDivisions[static_cast<std::size_t>(piece) % kDivisions.size()];
  const std::int64_t beat = division;
  const std::int64_t bar = 4 * beat;
  const int bpm = music.Range(76, 168);
  const bool minor = music.Chance(45);
  const int root = 45 + music.Range(0, 11);
  const bool hasLoop = piece % 8 != 7;  // a few jingles play once
  const bool loopFromStart = hasLoop && piece % 11 == 5;
  const int introBars = loopFromStart ? 0 : music.Range(1, 2);
  const int bodyBars = hasLoop ? 2 * music.Range(2, 4) : music.Range(2, 3);
  const std::int64_t loopStartTick = introBars * bar;
  const std::int64_t endTick = (introBars + bodyBars) * bar;

  // Channels: melody, bass, harmony (channel 2 in GM, 3 in FM), drums on channel 10.
  const int mel = 0;
  const int bass = 1;
  const int pad = gm ? 2 : 3;
  const int drums = 9;
  const auto scale = minor ? kMinor : kMajor;
  auto degree = [&](int d) {
    const int octave = d >= 0 ? d / 7 : -((6 - d) / 7);
    const int step = d - 7 * octave;
    return root + 12 * octave + scale[static_cast<std::size_t>(step)];
  };
  auto offStyle = [&](int channel) { return (piece + channel + (gm ? 1 : 0)) % 2; };

  SongWriter song;
  if (hasLoop) song.Marker(loopStartTick, kLoopStartMark);

  // Set-up at tick 0: tempo, bank select, programs, volume, pan, effects.
  song.Tempo(0, introBars > 0 ? bpm - 12 : bpm);
  struct Part {
    int channel;
    int program;
    int volume;
    int pan;
  };
  const std::size_t p8 = static_cast<std::size_t>(piece) % 8;
  const std::size_t p4 = static_cast<std::size_t>(piece) % 4;
  const std::array<Part, 4> parts = {{
      {mel, gm ? kGmLead[p8] : kFmLead[p8], gm ? 100 : 110, gm ? 64 : 70},
      {bass, gm ? kGmBass[p4] : kFmBass[p4], gm ? 96 : 104, gm ? 52 : 64},
      {pad, gm ? kGmPad[p4] : kFmPad[p4], gm ? 80 : 72, gm ? 84 : 40},
      {drums, gm ? 0 : 16, gm ? 110 : 100, 64},
  }};
  for (const Part& part : parts) {
    song.Control(0, part.channel, 0, gm ? 0 : 8);  // bank select MSB, on the drum channel too
    song.Control(0, part.channel, 32, 0);          // bank select LSB
    song.Program(0, part.channel, part.program);
    song.Control(0, part.channel, 7, part.volume);
    song.Control(0, part.channel, 10, part.pan);
    song.Control(0, part.channel, 91, gm ? render.Range(30, 60) : render.Range(0, 20));  // reverb
    if (gm)
      song.Control(0, part.channel, 93, render.Range(0, 30));  // chorus
    else
      song.Control(0, part.channel, 11, 127);  // expression
  }
  if (gm) {  // a pitch-bend range of two semitones on the melody (registered parameter 0)
    song.Control(0, mel, 101, 0);
    song.Control(0, mel, 100, 0);
    song.Control(0, mel, 6, 2);
    song.Control(0, mel, 38, 0);
  }
  if (introBars > 0) song.Tempo(loopStartTick, bpm);  // played again on every pass
  if (hasLoop && bodyBars >= 4) song.Tempo(loopStartTick + 2 * bar, bpm + 8);

  for (int b = 0; b < introBars + bodyBars; ++b) {
    const std::int64_t barStart = b * bar;
    // Notes end at the end of their section, so nothing still sounds when the loop
    // begins or ends.
    const std::int64_t sectionEnd = b < introBars ? loopStartTick : endTick;
    auto clip = [&](std::int64_t off) { return std::min(off, sectionEnd); };
    const int chordRoot = music.Range(0, 5);

    // Melody: a random walk on the scale, with the odd pitch bend.
    std::int64_t t = barStart;
    int d = 7 + music.Range(0, 4);
    while (t < barStart + bar) {
      static constexpr std::array<int, 5> kLengths = {2, 2, 4, 4, 6};  // in eighths
      const std::int64_t length = beat * kLengths[static_cast<std::size_t>(music.Range(0, 4))] / 2;
      d = std::clamp(d + music.Range(-2, 2), 3, 14);
      const int key = degree(d) + (gm ? 12 : 24);
      const int accent = music.Range(72, 108);
      const int velocity = gm ? accent : 100 + render.Range(0, 20);
      const std::int64_t off = clip(std::min(t + length - beat / 8, barStart + bar));
      song.Note(t, off, mel, key, velocity, offStyle(mel));
      if (length >= beat && music.Chance(30) && off - t > 2) {
        song.Bend(t + (off - t) / 2, mel, gm ? 0x2800 : 0x2400 + render.Range(0, 0x400));
        song.Bend(off, mel, 0x2000);
      }
      t += length;
    }
    // Bass: the chord root twice a bar.
    for (int half = 0; half < 2; ++half) {
      const std::int64_t on = barStart + half * 2 * beat;
      song.Note(on, clip(on + 2 * beat - beat / 4), bass, degree(chordRoot) - 12, gm ? 96 : 110, offStyle(bass));
    }
    // Harmony: a triad in GM, a single held tone in FM.
    for (int voice = 0; voice < (gm ? 3 : 1); ++voice)
      song.Note(barStart, clip(barStart + bar - beat / 4), pad, degree(chordRoot + 2 * voice) + 12, gm ? 64 : 80,
                offStyle(pad));
    if (music.Chance(40)) song.Control(barStart + beat, pad, 10, music.Range(30, 98));
    if (music.Chance(30)) song.Control(barStart + 2 * beat, mel, 1, music.Range(0, 64));  // modulation
    if (music.Chance(35)) {  // sustain pedal on the harmony, released with its notes
      song.Control(barStart, pad, 64, 127);
      song.Control(clip(barStart + bar - beat / 4), pad, 64, 0);
    }
    if (gm && render.Chance(30))  // channel pressure swells on the melody
      song.Channel(barStart + beat + beat / 2, kControl, 0xD0 | mel, render.Range(20, 90), 0);
    if (!gm && render.Chance(25)) song.Control(barStart, mel, 74, render.Range(40, 100));  // brightness
    if (b == introBars + bodyBars - 1) song.Control(barStart + 3 * beat, mel, 7, gm ? 90 : 100);

    // Drums: kick, snare, hi-hat; a crash where the loop begins.
    const std::int64_t hit = beat / 4;
    for (int q = 0; q < 4; ++q) {
      const std::int64_t on = barStart + q * beat;
      song.Note(on, clip(on + hit), drums, q % 2 == 0 ? 36 : 38, gm ? 100 : 112, offStyle(drums));
    }
    const int hats = gm ? 8 : 4;
    for (int h = 0; h < hats; ++h) {
      const std::int64_t on = barStart + h * bar / hats;
      song.Note(on, clip(on + hit), drums, gm && h % 4 == 3 ? 46 : 42, gm ? 70 + render.Range(0, 20) : 90,
                offStyle(drums));
    }
    if (b == introBars) song.Note(barStart, clip(barStart + beat), drums, 49, 110, offStyle(drums));
  }
  if (hasLoop) song.Marker(endTick, kLoopEndMark);
  return song.Finish(division, hasLoop);
}

}  // namespace

ByteBuffer DemoSong(int id) {
  if (id < 0 || id >= kDemoSongs) return {};
  return ComposeSong(id);
}

ByteBuffer DemoExampleMidi() {
  const ByteBuffer bin = DemoSong(kDemoExampleSong);
  ByteBuffer mid;
  Messages messages;
  ConvertBinToMid(static_cast<std::int32_t>(bin.size()), bin, mid, ExportOptions{}, messages);
  return mid;
}
