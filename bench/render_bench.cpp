// Offline rendering: a demo song to a WAV file, per second of audio; what the
// event splitting costs against rendering whole blocks; building a schedule.
// The SoundFont is TARROW_SOUNDFONT, else the system's General MIDI one (the
// whole-process comparison, bench/render_all_vs_fluidsynth.sh, sets the small one).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_data.h"
#include "demo/demo_songs.h"
#include "play/render.h"
#include "play/soundfont.h"
#include "sequence/bin_sequence.h"
#include "song/song.h"

namespace {

const std::string& BenchSoundFont() {
  static const std::string path = SoundFontFor(SongKind::GM, "").path;
  return path;
}

song::Song Model(const ByteBuffer& bin) { return song::BuildSong(bin).song; }

// A whole render as the commands make it: a fresh synth, the play, the WAV bytes.
void BM_RenderDemoSong(benchmark::State& state) {
  if (BenchSoundFont().empty()) return state.SkipWithError("no General MIDI SoundFont");
  const song::Song song = Model(DemoSong(static_cast<int>(state.range(0))));
  double seconds = 0;
  for (auto _ : state) {
    RenderedAudio audio = RenderSongAudio(song, BenchSoundFont(), RenderSettings{}, AudioFormat::Wav);
    if (!audio.ok) return state.SkipWithError("render failed");
    seconds = static_cast<double>(audio.frames) / 44100.0;
    benchmark::DoNotOptimize(audio.file.data());
  }
  state.counters["audio_s"] = seconds;
  state.counters["audio_s_per_s"] =
      benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDemoSong)->Arg(0)->Arg(60)->Unit(benchmark::kMillisecond);

// A dense song: `events` channel messages, one a tick (192 a second), notes of
// a few ticks on eight channels with a controller now and then; all of it one
// loop, so that a play of one pass without a fade ends with its last event.
ByteBuffer DenseSong(std::int64_t events) {
  std::vector<bin::Record> records;
  for (std::uint8_t channel = 0; channel < 8; ++channel)
    records.push_back({0, static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(channel * 9), 0,
                       bin::RecordType::Channel});
  for (std::int64_t i = 0; i < events; ++i) {
    const auto channel = static_cast<std::uint8_t>(i % 8);
    const auto key = static_cast<std::uint8_t>(48 + (i / 8) % 24);
    const std::uint8_t status = i % 16 == 15 ? 0xB0 : (i / 8) % 2 == 0 ? 0x90 : 0x80;
    const std::uint8_t data1 = status == 0xB0 ? 7 : key,
                       data2 = status == 0xB0 ? static_cast<std::uint8_t>(90 + i % 20) : 100;
    records.push_back({1, static_cast<std::uint8_t>(status | channel), data1, data2, bin::RecordType::Channel});
    if (i == 0) records.push_back({0, 0, 0, 0, bin::RecordType::LoopMarker});
  }
  records.push_back({1, 0, 0, 0, bin::RecordType::LoopMarker});
  return bin::MakeSequence(96, records);
}

// The dense song rendered with the events on their frames, against the same
// synth work in whole 4096-frame blocks with each block's events sent before it:
// the price of sample-accurate events.
void Dense(benchmark::State& state, bool split) {
  if (BenchSoundFont().empty()) return state.SkipWithError("no General MIDI SoundFont");
  const song::Song song = Model(DenseSong(state.range(0)));
  auto schedule = std::make_shared<const Schedule>(BuildSchedule(song, 44100));
  Messages messages;
  std::vector<float> block(2 * kRenderBlockFrames);
  std::int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Synth> synth = Synth::Create(BenchSoundFont(), SynthSettings{}, messages);
    state.ResumeTiming();
    frames = 0;
    if (split) {
      Renderer renderer(*synth, schedule, RenderLength{false, 1, 0});
      renderer.Start(0);
      frames = RenderPlay(renderer, [](const float* samples, int) {
        benchmark::DoNotOptimize(samples);
        return true;
      });
    } else {
      std::size_t next = 0;
      const std::vector<ScheduledEvent>& events = schedule->once;
      for (; frames < schedule->onceFrames; frames += kRenderBlockFrames) {
        for (; next < events.size() && events[next].frame < frames + kRenderBlockFrames; ++next)
          synth->Send(events[next].status, events[next].data1, events[next].data2);
        synth->Render(block.data(), kRenderBlockFrames);
        benchmark::DoNotOptimize(block.data());
      }
    }
  }
  state.counters["events"] = static_cast<double>(schedule->once.size());
  state.counters["audio_s"] = static_cast<double>(frames) / 44100.0;
}
void BM_DenseSongEventsOnTheirFrames(benchmark::State& state) { Dense(state, true); }
void BM_DenseSongEventsPerBlock(benchmark::State& state) { Dense(state, false); }
BENCHMARK(BM_DenseSongEventsOnTheirFrames)->Arg(4'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseSongEventsPerBlock)->Arg(4'000)->Unit(benchmark::kMillisecond);

void BM_BuildSchedule(benchmark::State& state) {
  const song::Song song = Model(MakeBinSong(state.range(0)));
  for (auto _ : state) {
    Schedule schedule = BuildSchedule(song, 44100);
    benchmark::DoNotOptimize(schedule.once.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildSchedule)->Arg(100'000);

}  // namespace
