#include "play/synth.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "common/file_io.h"
#include "play/fluid_api.h"
#include "play/soundfont.h"

namespace {

thread_local FluidErrors* t_errors = nullptr;
// The substitutions of the synth whose program change runs on this thread.
thread_local std::vector<PresetSubstitution>* t_substitutions = nullptr;

void GatherError(int level, const char* message, void* data) {
  (void)level;
  (void)data;
  if (t_errors && message) t_errors->Add(message);
}

// FluidSynth says which preset it put in for a missing one only in a warning.
void GatherSubstitution(int level, const char* message, void* data) {
  (void)level;
  (void)data;
  if (!t_substitutions || !message) return;
  PresetSubstitution s;
  int channel = 0;
  if (std::sscanf(message, "Instrument not found on channel %d [bank=%d prog=%d], substituted [bank=%d prog=%d]",
                  &channel, &s.bank, &s.program, &s.usedBank, &s.usedProgram) != 5 &&
      std::sscanf(message, "No preset found on channel %d [bank=%d prog=%d]", &channel, &s.bank, &s.program) != 3)
    return;
  std::vector<PresetSubstitution>& list = *t_substitutions;
  if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
}

// FluidSynth's log goes to our gatherers (errors; the warning that names a preset
// it substituted) or nowhere (other warnings and chatter): a front end shows only
// our messages. Nothing
// to route when the library cannot be loaded: whoever needs it says so.
void RouteFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    Messages unused;
    const FluidApi* fluid = Fluid(unused);
    if (!fluid) return;
    fluid->fluid_set_log_function(FLUID_PANIC, GatherError, nullptr);
    fluid->fluid_set_log_function(FLUID_ERR, GatherError, nullptr);
    fluid->fluid_set_log_function(FLUID_WARN, GatherSubstitution, nullptr);
    fluid->fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid->fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  });
}

// FluidSynth may be built with OpenMP (Debian's is): loading a SoundFont and
// rendering each block then start teams of threads inside the one synth, whose
// waiting threads spin on every core. We render one synth per thread and songs
// side by side, so every thread that drives a synth asks the OpenMP runtime
// FluidSynth brought along, if any, for teams of one.
void OneOpenMpThread(const FluidApi& fluid) {
  thread_local bool asked = false;
  if (asked) return;
  asked = true;
  if (fluid.omp_set_num_threads) fluid.omp_set_num_threads(1);
}

std::string WithDetail(std::string text, const FluidErrors& errors) {
  if (!errors.Text().empty()) text += kCrLf + errors.Text();
  return text;
}

}  // namespace

FluidErrors::FluidErrors() : outer_(t_errors) {
  RouteFluidLog();
  t_errors = this;
}

FluidErrors::~FluidErrors() { t_errors = outer_; }

void FluidErrors::Add(const char* line) {
  if (!lines_.empty()) lines_ += kCrLf;
  lines_ += line;
}

bool SynthAvailable(Messages& messages) { return Fluid(messages) != nullptr; }

struct Synth::Handles {
  const FluidApi* fluid = nullptr;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  std::vector<PresetSubstitution> substitutions;
  fluid_sfont_t* borrowed = nullptr;  // another synth's SoundFont, handed back before the synth goes
  ~Handles() {
    if (synth && borrowed) fluid->fluid_synth_remove_sfont(synth, borrowed);
    if (synth) fluid->delete_fluid_synth(synth);
    if (settings) fluid->delete_fluid_settings(settings);
  }
};

Synth::Synth(std::unique_ptr<Handles> handles, int sampleRate, std::string soundFontPath)
    : handles_(std::move(handles)), sampleRate_(sampleRate), soundFontPath_(std::move(soundFontPath)) {}

Synth::~Synth() = default;

std::unique_ptr<Synth::Handles> Synth::MakeHandles(const FluidApi& fluid, const SynthSettings& settings,
                                                   const FluidErrors& errors, Messages& messages) {
  auto handles = std::make_unique<Handles>();
  handles->fluid = &fluid;
  handles->settings = fluid.new_fluid_settings();
  if (handles->settings) {
    fluid.fluid_settings_setnum(handles->settings, "synth.sample-rate", settings.sampleRate);
    // One thread drives a synth at a time; the player hands it over explicitly.
    fluid.fluid_settings_setint(handles->settings, "synth.threadsafe-api", 0);
    fluid.fluid_settings_setint(handles->settings, "synth.cpu-cores", 1);
    if (!settings.effects) {
      fluid.fluid_settings_setint(handles->settings, "synth.reverb.active", 0);
      fluid.fluid_settings_setint(handles->settings, "synth.chorus.active", 0);
    }
    handles->synth = fluid.new_fluid_synth(handles->settings);
  }
  if (!handles->synth) {
    messages.push_back(Message(WithDetail("Cannot start the synthesizer!", errors)));
    return nullptr;
  }
  return handles;
}

std::unique_ptr<Synth> Synth::Create(const std::string& soundFontPath, const SynthSettings& settings,
                                     Messages& messages) {
  const FluidApi* fluid = Fluid(messages);
  if (!fluid) return nullptr;
  FluidErrors errors;
  OneOpenMpThread(*fluid);
  std::unique_ptr<Handles> handles = MakeHandles(*fluid, settings, errors, messages);
  if (!handles) return nullptr;
  // Only SoundFont files (SF2, and SF3 with compressed samples) reach the loader:
  // other files would be handed to further loaders that talk on the terminal.
  if (!IsSoundFontFile(soundFontPath)) {
    messages.push_back(NotASoundFontMessage(soundFontPath));
    return nullptr;
  }
  if (fluid->fluid_synth_sfload(handles->synth, soundFontPath.c_str(), 1) == FLUID_FAILED) {
    messages.push_back(Message(WithDetail("Cannot load the SoundFont " + soundFontPath + "!", errors), Icon::Error,
                               Buttons::Ok, soundFontPath));
    return nullptr;
  }
  return std::unique_ptr<Synth>(new Synth(std::move(handles), settings.sampleRate, soundFontPath));
}

std::unique_ptr<Synth> Synth::CreateSharing(const Synth& loader, const SynthSettings& settings, Messages& messages) {
  const FluidApi& fluid = *loader.handles_->fluid;
  FluidErrors errors;
  OneOpenMpThread(fluid);
  std::unique_ptr<Handles> handles = MakeHandles(fluid, settings, errors, messages);
  if (!handles) return nullptr;
  // Added as sfload adds what it loaded: the same stack, the channels reset to it.
  fluid_sfont_t* sfont = fluid.fluid_synth_get_sfont(loader.handles_->synth, 0);
  if (!sfont || fluid.fluid_synth_add_sfont(handles->synth, sfont) == FLUID_FAILED) {
    messages.push_back(Message(WithDetail("Cannot load the SoundFont " + loader.soundFontPath_ + "!", errors),
                               Icon::Error, Buttons::Ok, loader.soundFontPath_));
    return nullptr;
  }
  handles->borrowed = sfont;
  return std::unique_ptr<Synth>(new Synth(std::move(handles), settings.sampleRate, loader.soundFontPath_));
}

void Synth::Send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  const FluidApi& f = *handles_->fluid;
  fluid_synth_t* s = handles_->synth;
  const int channel = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80: f.fluid_synth_noteoff(s, channel, data1); break;
    case 0x90:
      if (data2 == 0) {
        f.fluid_synth_noteoff(s, channel, data1);
      } else {
        f.fluid_synth_noteon(s, channel, data1, data2);
      }
      break;
    case 0xA0: f.fluid_synth_key_pressure(s, channel, data1, data2); break;
    case 0xB0: f.fluid_synth_cc(s, channel, data1, data2); break;
    case 0xC0:
      t_substitutions = &handles_->substitutions;
      f.fluid_synth_program_change(s, channel, data1);
      t_substitutions = nullptr;
      break;
    case 0xD0: f.fluid_synth_channel_pressure(s, channel, data1); break;
    case 0xE0: f.fluid_synth_pitch_bend(s, channel, data1 | (data2 << 7)); break;
    default: break;
  }
}

void Synth::SilenceChannel(int channel) { handles_->fluid->fluid_synth_all_sounds_off(handles_->synth, channel); }

void Synth::ReleaseAll() {
  const FluidApi& f = *handles_->fluid;
  for (int channel = 0; channel < 16; ++channel) {
    f.fluid_synth_cc(handles_->synth, channel, 64, 0);
    f.fluid_synth_cc(handles_->synth, channel, 66, 0);
    f.fluid_synth_all_notes_off(handles_->synth, channel);
  }
}

void Synth::Reset() { handles_->fluid->fluid_synth_system_reset(handles_->synth); }

void Synth::Render(float* out, int frames) {
  if (frames <= 0) return;
  OneOpenMpThread(*handles_->fluid);
  handles_->fluid->fluid_synth_write_float(handles_->synth, frames, out, 0, 2, out, 1, 2);
}

const std::vector<PresetSubstitution>& Synth::Substitutions() const { return handles_->substitutions; }

int Synth::ActiveVoices() const { return handles_->fluid->fluid_synth_get_active_voice_count(handles_->synth); }
