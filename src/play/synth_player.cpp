/*
 * Plays songs by building a session on the calling thread and handing it to whatever drives
 * RenderPeriod: a FluidSynth audio driver, a pacing thread or a driven clock. Play finds or loads
 * the SoundFont's synth, makes fresh voices that share it, opens the device if none is open and
 * posts the session. RenderPeriod takes it at the start of a period and retires the one before,
 * which waits for the next Play or Stop to free it. While a device is open current_ belongs to the
 * rendering side, so Stop touches it only after closing the device.
 */
#include "play/synth_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "play/fluid_api.h"

namespace {

constexpr int kScratchFrames = 4096;
// Synths kept for quick switching; one no song uses is dropped beyond this.
constexpr std::size_t kKeptSynths = 3;

int AudioCallback(void* data, int frames, int effects, float* effectBuffers[], int outputs, float* buffers[]) {
  (void)effects;
  (void)effectBuffers;
  static_cast<SynthPlayer*>(data)->RenderPeriod(frames, outputs, buffers);
  return FLUID_OK;
}

}  // namespace

Message NoAudioDeviceMessage() {
  return Message(std::string("No sound device could be opened, so nothing can be played.") + kCrLf +
                     "Check that a sound device is connected and switched on, or choose another audio output under "
                     "Play > Audio Output. Everything else works without sound.",
                 Icon::Warning);
}

std::vector<AudioOutput> AudioOutputs(Messages& messages) {
  std::vector<AudioOutput> outputs;
  const FluidApi* fluid = Fluid(messages);
  if (!fluid) return outputs;
  fluid_settings_t* settings = fluid->new_fluid_settings();
  if (!settings) return outputs;
  std::vector<std::string> drivers;
  fluid->fluid_settings_foreach_option(settings, "audio.driver", &drivers,
                                       [](void* data, const char*, const char* option) {
                                         // The "file" driver writes to a file instead of a sound
                                         // device, so it is not offered as an output.
                                         if (option && std::string_view(option) != "file")
                                           static_cast<std::vector<std::string>*>(data)->push_back(option);
                                       });
  for (const std::string& driver : drivers) {
    AudioOutput output{driver, {}};
    fluid->fluid_settings_foreach_option(settings, ("audio." + driver + ".device").c_str(), &output.devices,
                                         [](void* data, const char*, const char* option) {
                                           if (option && *option)
                                             static_cast<std::vector<std::string>*>(data)->push_back(option);
                                         });
    outputs.push_back(std::move(output));
  }
  fluid->delete_fluid_settings(settings);
  return outputs;
}

struct SynthPlayer::Session {
  std::uint32_t id = 0;
  Synth* synth = nullptr;         // the kept synth whose SoundFont it plays
  std::unique_ptr<Synth> voices;  // the fresh synth it renders with
  // Declared after the voices it was built on, so it is destroyed before them.
  std::unique_ptr<Renderer> renderer;
  std::int64_t startFrame = 0;
  bool started = false;
  Session* nextRetired = nullptr;
};

struct SynthPlayer::CachedSynth {
  std::unique_ptr<Synth> synth;
  // Above zero it keeps SynthFor from dropping the synth, whose SoundFont the sessions' voices
  // only borrow.
  int sessions = 0;  // sessions not yet freed that render with it
};

// The open device: a FluidSynth driver, the null driver's thread, or a driven clock.
struct SynthPlayer::Device {
  const FluidApi* fluid = nullptr;  // set with the driver
  fluid_settings_t* settings = nullptr;
  fluid_audio_driver_t* driver = nullptr;
  std::thread pacer;
  std::atomic<bool> stop{false};
  std::shared_ptr<DrivenClock> clock;
  // A driven clock's: the periods' buffers, the frames rendered and the time the
  // clock stood at when the device was opened.
  std::vector<float> left, right;
  std::int64_t frames = 0;
  std::int64_t openedAt = -1;
  // Whatever calls RenderPeriod ends first, and the settings go last because the driver was made
  // from them. The stop flag must be set before the join, or the pacer would loop on; the join can
  // wait out the pacer's current sleep.
  ~Device() {
    if (clock) clock->Detach();
    if (driver) fluid->delete_fluid_audio_driver(driver);
    stop = true;
    if (pacer.joinable()) pacer.join();
    if (settings) fluid->delete_fluid_settings(settings);
  }
};

SynthPlayer::SynthPlayer(PlayerSettings settings)
    : settings_(std::move(settings)), scratch_(static_cast<std::size_t>(kScratchFrames) * 2) {}

SynthPlayer::~SynthPlayer() { Stop(); }

// Returns the kept synth for this path, loading it when there is none. The pointer stays valid
// when synths_ grows, since each synth is held on the heap, and FreeSession later uses it to find
// the entry again.
Synth* SynthPlayer::SynthFor(const std::string& soundFontPath, Messages& messages) {
  for (const auto& cached : synths_)
    if (cached->synth->SoundFontPath() == soundFontPath) return cached->synth.get();
  std::unique_ptr<Synth> synth = Synth::Create(soundFontPath, SynthSettings{settings_.sampleRate}, messages);
  if (!synth) return nullptr;
  // Room is made only after the load succeeded, so a bad file costs no kept synth. The first entry
  // without sessions goes; if all are in use none does, and the list grows past the limit for a
  // while.
  if (synths_.size() >= kKeptSynths) {
    auto unused = std::find_if(synths_.begin(), synths_.end(), [](const auto& c) { return c->sessions == 0; });
    if (unused != synths_.end()) synths_.erase(unused);
  }
  synths_.push_back(std::make_unique<CachedSynth>(CachedSynth{std::move(synth), 0}));
  return synths_.back()->synth.get();
}

bool SynthPlayer::OpenDevice(Messages& messages) {
  if (device_) return true;
  FluidErrors errors;  // FluidSynth's lines about drivers that do not open end here, off the terminal
  auto device = std::make_unique<Device>();
  if (settings_.clock) {
    // At least 1: with a period of 0 the loop in RenderDue would never advance its frame count and
    // never end.
    const auto period = static_cast<std::size_t>(std::max(settings_.periodFrames, 1));
    device->left.resize(period);
    device->right.resize(period);
    device->clock = settings_.clock;
    device->clock->Attach([this](std::int64_t now) { return RenderDue(now); });
  } else if (settings_.driver == kNullAudioDriver) {
    const int period = std::max(settings_.periodFrames, 1);
    const auto step = std::chrono::duration<double>(static_cast<double>(period) / settings_.sampleRate);
    std::vector<float> left(static_cast<std::size_t>(period)), right(static_cast<std::size_t>(period));
    Device* d = device.get();
    // The thread keeps a bare pointer to the device, which holds because ~Device joins it before
    // the members go. It may render before device_ is assigned, so RenderPeriod must not use
    // device_.
    d->pacer = std::thread([this, d, period, step, left = std::move(left), right = std::move(right)]() mutable {
      float* buffers[2] = {left.data(), right.data()};
      auto next = std::chrono::steady_clock::now();
      while (!d->stop.load()) {
        RenderPeriod(period, 2, buffers);
        // Steps from the previous deadline, not from the present time, so render time does not add
        // up as drift. After a late period sleep_until returns at once until the pace is caught
        // up.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(step);
        std::this_thread::sleep_until(next);
      }
    });
  } else {
    const FluidApi* fluid = Fluid(messages);
    if (!fluid) return false;
    device->fluid = fluid;
    std::vector<std::string> drivers = {settings_.driver};
    if (settings_.driver.empty()) {
      // FluidSynth's default for the system first, then the common ones of Linux.
      drivers.clear();
      if (fluid_settings_t* defaults = fluid->new_fluid_settings()) {
        char* name = nullptr;
        // The name is copied into a std::string while the settings it came from still exist.
        if (fluid->fluid_settings_getstr_default(defaults, "audio.driver", &name) == FLUID_OK && name)
          drivers.push_back(name);
        fluid->delete_fluid_settings(defaults);
      }
      for (const char* name : {"pulseaudio", "alsa", "sdl2"})
        if (std::find(drivers.begin(), drivers.end(), name) == drivers.end()) drivers.push_back(name);
    }
    for (const std::string& driver : drivers) {
      device->settings = fluid->new_fluid_settings();
      if (!device->settings) break;
      fluid->fluid_settings_setnum(device->settings, "synth.sample-rate", settings_.sampleRate);
      // FluidSynth takes no period below 64 frames and no fewer than 2 periods, so smaller
      // settings are raised.
      fluid->fluid_settings_setint(device->settings, "audio.period-size", std::max(settings_.periodFrames, 64));
      fluid->fluid_settings_setint(device->settings, "audio.periods", std::max(settings_.periods, 2));
      if (!driver.empty()) fluid->fluid_settings_setstr(device->settings, "audio.driver", driver.c_str());
      if (!driver.empty() && !settings_.device.empty())
        fluid->fluid_settings_setstr(device->settings, ("audio." + driver + ".device").c_str(),
                                     settings_.device.c_str());
      // The callback form of the driver pulls samples from RenderPeriod, so no synth is tied to
      // the device and songs can change while it stays open.
      device->driver = fluid->new_fluid_audio_driver2(device->settings, AudioCallback, this);
      if (device->driver) break;
      // A failed driver's settings are dropped and the pointer cleared, so ~Device does not delete
      // them again; on success they stay as long as the driver.
      fluid->delete_fluid_settings(device->settings);
      device->settings = nullptr;
    }
    if (!device->driver) {
      // FluidSynth's and the sound server's own lines (several per driver tried,
      // some twice) say nothing a user can act on: the message says what to do.
      messages.push_back(NoAudioDeviceMessage());
      return false;
    }
  }
  device_ = std::move(device);
  SetOpen(true);
  return true;
}

// Renders the whole periods due by `now` (microseconds) and returns the time of the next. At 44100
// Hz with a period of 441, 25000 us after opening give 1102 due frames: two periods run, 882
// frames, and the next is due at 30000. The return value is rounded up because a call just before
// the boundary would find nothing due: 512 frames end at 11609.98 us, and at 11609 only 511 are
// due.
std::int64_t SynthPlayer::RenderDue(std::int64_t now) {
  // Only this clock's Advance calls here, and the device outlives the attachment.
  Device& d = *device_;
  // The first call only sets the zero point: nothing is due yet, whatever time the clock shows.
  if (d.openedAt < 0) d.openedAt = now;
  const auto period = static_cast<int>(d.left.size());
  const double rate = settings_.sampleRate;
  const auto due = static_cast<std::int64_t>(static_cast<double>(now - d.openedAt) * rate / 1e6);
  float* buffers[2] = {d.left.data(), d.right.data()};
  while (d.frames + period <= due) {
    RenderPeriod(period, 2, buffers);
    d.frames += period;
  }
  // The next period is due once the clock has passed its last frame.
  return d.openedAt + static_cast<std::int64_t>(std::ceil(static_cast<double>(d.frames + period) * 1e6 / rate));
}

void SynthPlayer::CloseDevice() {
  // Deleting the driver (or joining the pacer) waits for the audio thread's last block.
  device_.reset();
  SetOpen(false);
}

// Gives back the session's hold on its kept synth, then deletes it. The synth itself stays in
// synths_ for a later song.
void SynthPlayer::FreeSession(Session* session) {
  for (const auto& cached : synths_)
    if (cached->synth.get() == session->synth) --cached->sessions;
  delete session;
}

void SynthPlayer::FreeRetired() {
  Session* session = handover_.TakeRetired();
  while (session) {
    // The link lives inside the session, so it is read before the session is freed.
    Session* next = session->nextRetired;
    FreeSession(session);
    session = next;
  }
}

Messages SynthPlayer::Play(const song::Song& song, const std::string& soundFontPath, double startSeconds) {
  Messages messages;
  // Done before SynthFor, so that synths whose sessions the audio thread has let go count as
  // unused there.
  FreeRetired();
  Synth* synth = SynthFor(soundFontPath, messages);
  if (!synth) return messages;
  // Each session gets its own voices, so the new song starts from a fresh state while the old one
  // may still be rendering. A return up to here leaves the current song playing.
  std::unique_ptr<Synth> voices = Synth::CreateSharing(*synth, SynthSettings{settings_.sampleRate}, messages);
  if (!voices) return messages;
  SetOutputFailed(false);
  if (!OpenDevice(messages)) {
    SetOutputFailed(true);
    return messages;
  }

  auto session = std::make_unique<Session>();
  session->id = NewPlayId();
  session->synth = synth;
  session->voices = std::move(voices);
  auto schedule = std::make_shared<const Schedule>(BuildSchedule(song, settings_.sampleRate));
  session->startFrame = FrameAt(startSeconds, settings_.sampleRate);
  session->renderer = std::make_unique<Renderer>(*session->voices, std::move(schedule), RenderLength{true, 1, 0});
  for (const auto& cached : synths_)
    if (cached->synth.get() == synth) ++cached->sessions;

  // Set before Post, because the audio thread may take the session and publish under its id at
  // once.
  SetPosted(session->id);
  // A song handed over earlier that the audio thread has not taken yet is never
  // heard: it comes back here and is freed.
  if (Session* unheard = handover_.Post(session.release())) FreeSession(unheard);
  return messages;
}

void SynthPlayer::Stop() {
  CloseDevice();
  // No audio thread runs now: everything it held can go.
  if (Session* pending = handover_.Take()) FreeSession(pending);
  if (current_) FreeSession(current_);
  current_ = nullptr;
  FreeRetired();
  ClearPlay();
}

void SynthPlayer::RenderPeriod(int frames, int outputs, float** buffers) {
  if (Session* incoming = handover_.Take()) {
    // Only handed back, not deleted: freeing it here would tear down a synth in the middle of an
    // audio period.
    if (current_) handover_.Retire(current_);
    current_ = incoming;
  }
  float peak = 0;
  int done = 0;
  while (done < frames) {
    // Long periods go through scratch_ in pieces: 10000 frames are rendered as 4096, 4096 and
    // 1808.
    const int chunk = std::min(frames - done, kScratchFrames);
    int rendered = 0;
    if (current_) {
      // Start runs here, not in Play, so the messages before the start frame reach the voices from
      // the thread that renders them.
      if (!current_->started) {
        current_->renderer->Start(current_->startFrame);
        current_->started = true;
      }
      rendered = current_->renderer->Render(scratch_.data(), chunk, AudibleChannels());
    }
    // Silence fills what the renderer left short, or the whole chunk when there is no session;
    // otherwise old samples would sound again.
    std::fill(scratch_.begin() + 2 * rendered, scratch_.begin() + 2 * chunk, 0.0f);
    for (int i = 0; i < chunk; ++i) {
      // Even outputs get left and odd ones right. A single output gets left alone, while the peak
      // still covers both sides.
      for (int out = 0; out < outputs; ++out)
        buffers[out][done + i] = scratch_[static_cast<std::size_t>(2 * i + (out & 1))];
      peak = std::max({peak, std::fabs(scratch_[static_cast<std::size_t>(2 * i)]),
                       std::fabs(scratch_[static_cast<std::size_t>(2 * i + 1)])});
    }
    done += chunk;
  }
  // Relaxed is enough: the level stands alone and no other data is read on the strength of it.
  level_.store(peak, std::memory_order_relaxed);
  if (current_) {
    Publish(current_->renderer->Position(), current_->id);
    // A finished session stays current until another is taken or Stop frees it.
    if (current_->renderer->Finished()) SetFinished(current_->id);
  }
}
