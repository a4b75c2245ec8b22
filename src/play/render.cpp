/*
 * Renders a song into an encoded audio file or into a loudness meter, pulling blocks from a
 * Renderer until it finishes or the sink refuses one. Both routes build a schedule, turn down one
 * that is too long, and then share PlaySong, which sets up the synth and applies the gain and the
 * cancel check. SoundFontPool lends out loaded synths, its lists guarded by one mutex.
 */
#include "play/render.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// What a render plays: with loop tags the passes (at least two) without a fade.
RenderLength LengthOf(const RenderSettings& settings) {
  // The loop tag goes on the last pass, which has to follow another one, so loops of 1 becomes 2;
  // a fade would be heard at every repeat, so there is none.
  if (settings.loopTags) return RenderLength{false, std::max(settings.loops, 2), 0.0};
  return RenderLength{false, settings.loops, settings.fadeSeconds};
}

// A play that would last too long for a file made in memory, or a rate the synth
// does not take; shows why.
bool TooLong(const Schedule& schedule, const RenderLength& length, Messages& messages) {
  if (schedule.sampleRate < kMinSampleRate || schedule.sampleRate > kMaxSampleRate) {
    messages.push_back(Message("Cannot render at " + std::to_string(schedule.sampleRate) + " Hz!"));
    return true;
  }
  const double seconds = static_cast<double>(PlayLengthBound(schedule, length)) / schedule.sampleRate;
  if (seconds <= kMaxRenderSeconds) return false;
  // Rounded up, so 3601 seconds reads as 61 minutes and not 60.
  messages.push_back(Message{"The song would play for " + std::to_string(std::lround(std::ceil(seconds / 60))) +
                                 " minutes; at most " + std::to_string(std::lround(kMaxRenderSeconds / 60)) +
                                 " minutes can be rendered!",
                             Icon::Error, Buttons::Ok});
  return true;
}

// Plays the song through a fresh synth into `sink`, the gain applied; the
// synth's substitutions go to `substitutions`. False (and messages) when it
// cannot start.
bool PlaySong(const std::string& soundFontPath, const RenderSettings& settings,
              const std::shared_ptr<const Schedule>& schedule, Messages& messages,
              const std::function<bool(const float*, int)>& output, const RenderGoOn& goOn, const Synth* loader,
              bool& cancelled, std::int64_t& frames, std::vector<PresetSubstitution>& substitutions) {
  const SynthSettings synthSettings{settings.sampleRate, settings.effects};
  // Given a loader, soundFontPath is not read here: the synth is made from the loader instead.
  std::unique_ptr<Synth> synth = loader ? Synth::CreateSharing(*loader, synthSettings, messages)
                                        : Synth::Create(soundFontPath, synthSettings, messages);
  if (!synth) return false;
  // Asked every 16 blocks (about 1.5 s of audio at 44.1 kHz).
  int blocks = 0;
  const std::function<bool(const float*, int)> sink = !goOn ? output : [&](const float* samples, int n) {
    // The count goes up first, so goOn is first asked at block 16, and a refusal there leaves 15
    // blocks with the output.
    if (++blocks % 16 == 0 && !goOn()) {
      cancelled = true;
      return false;
    }
    return output(samples, n);
  };
  Renderer renderer(*synth, schedule, LengthOf(settings));
  renderer.Start(0);
  if (settings.gainDb == 0) {
    frames = RenderPlay(renderer, sink);
  } else {
    const auto gain = static_cast<float>(std::pow(10.0, settings.gainDb / 20));
    // Two floats per frame; RenderPlay asks for at most kRenderBlockFrames at a time, so a block
    // fits.
    std::vector<float> scaled(static_cast<std::size_t>(kRenderBlockFrames) * 2);
    frames = RenderPlay(renderer, [&](const float* samples, int n) {
      for (std::size_t i = 0; i < static_cast<std::size_t>(2 * n); ++i) scaled[i] = samples[i] * gain;
      return sink(scaled.data(), n);
    });
  }
  // A cancelled play also gets here and returns true, so callers test cancelled as well as the
  // result.
  substitutions = synth->Substitutions();
  return true;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

}  // namespace

std::int64_t RenderPlay(Renderer& renderer, const std::function<bool(const float*, int)>& sink) {
  std::vector<float> block(static_cast<std::size_t>(kRenderBlockFrames) * 2);
  std::int64_t total = 0;
  while (!renderer.Finished()) {
    const int frames = renderer.Render(block.data(), kRenderBlockFrames);
    // Added before the sink sees the block, so a refused block is still counted.
    total += frames;
    if (frames > 0 && !sink(block.data(), frames)) break;
  }
  return total;
}

RenderedAudio RenderSongAudio(const song::Song& song, const std::string& soundFontPath, const RenderSettings& settings,
                              AudioFormat format, const RenderGoOn& goOn, const Synth* loader) {
  RenderedAudio result;
  auto schedule = std::make_shared<const Schedule>(BuildSchedule(song, settings.sampleRate));
  const RenderLength length = LengthOf(settings);
  if (TooLong(*schedule, length, result.messages)) return result;
  // With onceFrames 1500, passFrames 1000 and three loops the tag starts at 1500 + 1 * 1000 = 2500
  // and runs 1000 frames; with two loops it starts at 1500. It is worked out first because the
  // encoder takes it when opened.
  if (settings.loopTags && schedule->loops)
    result.loop = AudioLoop{schedule->onceFrames + (length.loops - 2) * schedule->passFrames, schedule->passFrames};
  std::unique_ptr<AudioEncoder> encoder = AudioEncoder::Open(format, settings.sampleRate, result.messages, result.loop);
  if (!encoder) return result;
  encoder->Reserve(PlayLengthBound(*schedule, length));
  if (!PlaySong(
          soundFontPath, settings, schedule, result.messages,
          [&encoder](const float* samples, int frames) { return encoder->Write(samples, frames); }, goOn, loader,
          result.cancelled, result.frames, result.substitutions) ||
      result.cancelled)
    return result;
  // A Write that returns false ends the play without setting cancelled, so Finish still runs and
  // its result alone decides ok.
  result.ok = encoder->Finish(result.file, result.messages);
  return result;
}

MeasuredSong MeasureSongLoudness(const song::Song& song, const std::string& soundFontPath,
                                 const RenderSettings& settings, const RenderGoOn& goOn, const Synth* loader) {
  MeasuredSong result;
  auto schedule = std::make_shared<const Schedule>(BuildSchedule(song, settings.sampleRate));
  if (TooLong(*schedule, LengthOf(settings), result.messages)) return result;
  std::unique_ptr<LoudnessMeter> meter = LoudnessMeter::Open(settings.sampleRate, result.messages);
  if (!meter) return result;
  std::int64_t frames = 0;
  LoudnessMeter& m = *meter;
  if (!PlaySong(
          soundFontPath, settings, schedule, result.messages,
          [&m](const float* samples, int n) {
            m.Add(samples, n);
            return true;
          },
          goOn, loader, result.cancelled, frames, result.substitutions) ||
      result.cancelled)
    return result;
  // Handed over only after a full play: a cancelled measurement returns without a meter.
  result.meter = std::move(meter);
  result.ok = true;
  return result;
}

std::unique_ptr<Synth> SoundFontPool::Take(const std::string& path, int sampleRate) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    // The sample rate must match too. A loader found here leaves the free list, so one synth is
    // never lent to two callers at once.
    if ((*it)->SoundFontPath() != path || (*it)->SampleRate() != sampleRate) continue;
    std::unique_ptr<Synth> loader = std::move(*it);
    free_.erase(it);
    return loader;
  }
  // The first load of a file reads it while the others wait; later ones find
  // its samples held and load while the others go on.
  const bool first = std::find(loaded_.begin(), loaded_.end(), path) == loaded_.end();
  if (first) loaded_.push_back(path);
  // The path is in use again, so Give may keep its loaders once more.
  std::erase(released_, path);
  // For a first load the lock stays held until Create returns, so Give and Release wait as well as
  // Take.
  if (!first) lock.unlock();
  Messages messages;
  return Synth::Create(path, SynthSettings{sampleRate}, messages);
}

void SoundFontPool::Give(std::unique_ptr<Synth> loader) {
  if (!loader) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // The path was released while this loader was out, so it is dropped rather than pooled.
  if (std::find(released_.begin(), released_.end(), loader->SoundFontPath()) != released_.end()) return;
  free_.push_back(std::move(loader));
}

void SoundFontPool::Release(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Loaders lent out cannot be reached from here; this entry makes Give drop them when they come
  // back.
  released_.push_back(path);
  // Taken again later, it is loaded first while the others wait once more.
  std::erase(loaded_, path);
  std::erase_if(free_, [&path](const auto& loader) { return loader->SoundFontPath() == path; });
}

bool SoundFontLoads(const std::string& path, int sampleRate, Messages& messages) {
  return Synth::Create(path, SynthSettings{sampleRate}, messages) != nullptr;
}

// Keeps the order of first appearance and drops repeats, those within `more` included.
void MergeSubstitutions(std::vector<PresetSubstitution>& into, const std::vector<PresetSubstitution>& more) {
  for (const PresetSubstitution& s : more)
    if (std::find(into.begin(), into.end(), s) == into.end()) into.push_back(s);
}

Message SubstitutionNote(const std::string& soundFontPath, const std::vector<PresetSubstitution>& substitutions) {
  // One phrase per missing bank or kit: "bank 8 (bank 0 was played instead)";
  // a program that fell back to another program is named with it.
  std::vector<std::string> phrases;
  auto name = [](int bank, int program, bool withProgram) {
    if (bank == kDrumBank) return "drum kit " + std::to_string(program);
    return "bank " + std::to_string(bank) + (withProgram ? " program " + std::to_string(program) : "");
  };
  for (const PresetSubstitution& s : substitutions) {
    // Programs are left out only when the bank alone changed: bank 8 program 5 played from bank 0
    // program 5 gives "no bank 8 (bank 0 was played instead)". With usedBank below 0 the program
    // stays: "no bank 8 program 5 (nothing was played)".
    const bool sameProgram = s.bank != kDrumBank && s.usedBank >= 0 && s.usedProgram == s.program;
    std::string phrase = "no " + name(s.bank, s.program, !sameProgram) + " (" +
                         (s.usedBank < 0 ? std::string("nothing was played")
                                         : name(s.usedBank, s.usedProgram, !sameProgram) + " was played instead") +
                         ")";
    // Programs 5 and 6 both moved from bank 8 to bank 0 give the same phrase, which is listed
    // once.
    if (std::find(phrases.begin(), phrases.end(), phrase) == phrases.end()) phrases.push_back(phrase);
  }
  return Message("The SoundFont " + soundFontPath + " has " + Joined(phrases) + ".", Icon::Information, Buttons::Ok,
                 soundFontPath);
}
