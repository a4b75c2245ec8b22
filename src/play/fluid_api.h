#pragma once
// FluidSynth's functions, from the library loaded on first use. The pointers
// take their types from FluidSynth's own declarations, so a call through them is
// checked as a direct call would be.
#include <fluidsynth.h>

#include <string>

#include "common/messages.h"

// clang-format off
#define TARROW_FLUID_FUNCTIONS(X) \
  X(fluid_set_log_function) \
  X(new_fluid_settings) \
  X(delete_fluid_settings) \
  X(fluid_settings_setnum) \
  X(fluid_settings_setint) \
  X(fluid_settings_setstr) \
  X(fluid_settings_getstr_default) \
  X(fluid_settings_foreach_option) \
  X(new_fluid_synth) \
  X(delete_fluid_synth) \
  X(fluid_synth_sfload) \
  X(fluid_synth_get_sfont) \
  X(fluid_synth_add_sfont) \
  X(fluid_synth_remove_sfont) \
  X(fluid_synth_noteon) \
  X(fluid_synth_noteoff) \
  X(fluid_synth_key_pressure) \
  X(fluid_synth_cc) \
  X(fluid_synth_program_change) \
  X(fluid_synth_channel_pressure) \
  X(fluid_synth_pitch_bend) \
  X(fluid_synth_all_sounds_off) \
  X(fluid_synth_all_notes_off) \
  X(fluid_synth_system_reset) \
  X(fluid_synth_write_float) \
  X(fluid_synth_get_active_voice_count) \
  X(new_fluid_audio_driver2) \
  X(delete_fluid_audio_driver)
// clang-format on

struct FluidApi {
#define TARROW_FLUID_POINTER(name) decltype(&::name) name = nullptr;
  TARROW_FLUID_FUNCTIONS(TARROW_FLUID_POINTER)
#undef TARROW_FLUID_POINTER
  // The OpenMP runtime's, when FluidSynth was built with OpenMP; else null.
  void (*omp_set_num_threads)(int) = nullptr;
};

// The soname this build loads.
inline constexpr const char* kFluidSoname = TARROW_FLUIDSYNTH_SONAME;

// Loads FluidSynth from `soname` into `api`; false, and the message why (naming
// the package to install), when it or one of the functions is missing.
bool LoadFluidApi(const std::string& soname, FluidApi& api, Message& failure);

// FluidSynth, loaded on the first call (once, whichever thread asks first). Null,
// and the message naming the package to install, when it cannot be loaded.
const FluidApi* Fluid(Messages& messages);
