/*
 * Renders a song into an encoded file in memory by pulling blocks from a Renderer and pushing them
 * to an encoder. The length is checked before the synth and the encoder are made, and the first
 * step that fails returns its messages.
 */
#include "play/render.h"

#include <cmath>
#include <string>
#include <vector>

std::int64_t RenderPlay(Renderer& renderer, const std::function<bool(const float*, int)>& sink) {
  std::vector<float> block(static_cast<std::size_t>(kRenderBlockFrames) * 2);
  std::int64_t total = 0;
  while (!renderer.Finished()) {
    const int frames = renderer.Render(block.data(), kRenderBlockFrames);
    total += frames;
    // A call can render nothing when the end falls exactly on a block boundary; the sink is then
    // skipped. A refused block still counts in the total.
    if (frames > 0 && !sink(block.data(), frames)) break;
  }
  return total;
}

RenderedAudio RenderSongAudio(const song::Song& song, const std::string& soundFontPath, const RenderSettings& settings,
                              AudioFormat format) {
  RenderedAudio result;
  auto schedule = std::make_shared<const Schedule>(BuildSchedule(song, settings.sampleRate));
  const RenderLength length{false, settings.loops, settings.fadeSeconds};
  const double seconds = static_cast<double>(PlayLengthBound(*schedule, length)) / settings.sampleRate;
  if (seconds > kMaxRenderSeconds) {
    // Minutes are rounded up, so 3601 seconds reads as 61 and not as the limit itself.
    result.messages.push_back(Message{
        "The song would play for " + std::to_string(std::lround(std::ceil(seconds / 60))) + " minutes; at most " +
            std::to_string(std::lround(kMaxRenderSeconds / 60)) + " minutes can be rendered!",
        Icon::Error, Buttons::Ok});
    return result;
  }
  std::unique_ptr<Synth> synth = Synth::Create(soundFontPath, SynthSettings{settings.sampleRate}, result.messages);
  if (!synth) return result;
  std::unique_ptr<AudioEncoder> encoder = AudioEncoder::Open(format, settings.sampleRate, result.messages);
  if (!encoder) return result;
  Renderer renderer(*synth, schedule, length);
  renderer.Start(0);
  result.frames =
      RenderPlay(renderer, [&encoder](const float* samples, int frames) { return encoder->Write(samples, frames); });
  // Runs even after a refused block; its result alone decides ok.
  result.ok = encoder->Finish(result.file, result.messages);
  return result;
}
