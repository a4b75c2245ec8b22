// A full repaint of the piano roll's note area for generated songs, into a QImage
// as large as a full-HD window: the whole song fitted into the width (every note
// on screen at once), and a few bars at a working zoom scrolled to the middle.
// The window repaints this on every scroll step, so it must stay well inside a
// frame (16 ms).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "bench_data.h"
#include "gui/roll_painter.h"
#include "song/note_index.h"
#include "song/song.h"

namespace {

// range(0) notes; range(1): 1 fits the whole song into the image, 0 shows eight
// bars from the middle of the song at 12 pixels per key.
void BM_PaintRoll(benchmark::State& state) {
  const ByteBuffer bin = MakeNoteSong(state.range(0), true);
  const song::SongResult r = song::BuildSong(bin);
  if (!r.ok()) {
    state.SkipWithError("refused");
    return;
  }
  const song::NoteIndex index(r.song);
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  RollGeometry g;
  g.division = r.song.division;
  const bool fit = state.range(1) != 0;
  if (fit) {
    g.pixelsPerTick = image.width() / static_cast<double>(std::max<std::int64_t>(r.song.endTick, 1));
    g.keyHeight = 8;
    g.scrollY = 0;
  } else {
    g.SetPixelsPerQuarter(image.width() / 32.0);
    g.scrollX = static_cast<double>(r.song.endTick / 2) * g.pixelsPerTick;
    g.keyHeight = 12;
    g.scrollY = 40 * 12;
  }
  RollScene scene;
  scene.song = &r.song;
  scene.index = &index;
  scene.playheadTick = static_cast<double>(r.song.endTick) / 3;
  const RollPalette palette = RollPalette::From(QPalette());
  for (auto _ : state) {
    QPainter painter(&image);
    PaintRoll(painter, image.rect(), g, scene, palette);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_PaintRoll)
    ->Args({100, 1})
    ->Args({10'000, 1})
    ->Args({100'000, 1})
    ->Args({100'000, 0})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // QPainter on a QImage needs no display, but fonts and palettes want an application.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
