/*
 * Wraps a libebur128 meter and turns its readings into a gain. Open makes the meter, Add feeds it
 * rendered audio, and the queries read what has gathered so far. The gain function is plain
 * arithmetic on those figures and needs no library.
 */
#include "play/loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "play/ebur128_api.h"

struct LoudnessMeter::State {
  const Ebur128Api* api = nullptr;
  ebur128_state* meter = nullptr;
  // A State whose meter could not be made has nothing to destroy, which is the case when Open
  // gives up early.
  ~State() {
    if (meter) api->ebur128_destroy(&meter);
  }
};

bool LoudnessAvailable(Messages& messages) { return Ebur128(messages) != nullptr; }

LoudnessMeter::LoudnessMeter(std::unique_ptr<State> state) : state_(std::move(state)) {}
LoudnessMeter::~LoudnessMeter() = default;

std::unique_ptr<LoudnessMeter> LoudnessMeter::Open(int sampleRate, Messages& messages) {
  const Ebur128Api* api = Ebur128(messages);
  if (!api) return nullptr;
  auto state = std::make_unique<State>();
  state->api = api;
  // The histogram keeps the gating in constant memory, however long the song.
  state->meter = api->ebur128_init(2, static_cast<unsigned long>(sampleRate),
                                   EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM);
  if (!state->meter) {
    messages.push_back(Message("Cannot measure the loudness of audio at " + std::to_string(sampleRate) + " Hz!"));
    return nullptr;
  }
  return std::unique_ptr<LoudnessMeter>(new LoudnessMeter(std::move(state)));
}

void LoudnessMeter::Add(const float* interleaved, int frames) {
  if (frames > 0) state_->api->ebur128_add_frames_float(state_->meter, interleaved, static_cast<std::size_t>(frames));
}

double LoudnessMeter::Integrated() const {
  double lufs = -std::numeric_limits<double>::infinity();
  if (state_->api->ebur128_loudness_global(state_->meter, &lufs) != EBUR128_SUCCESS)
    return -std::numeric_limits<double>::infinity();
  return lufs;
}

double LoudnessMeter::TruePeakDb() const {
  // The library gives peaks as linear amplitudes, so the louder channel is picked first and
  // converted once: 0.5 becomes about -6.02 dB.
  double peak = 0;
  for (unsigned int channel = 0; channel < 2; ++channel) {
    double p = 0;
    if (state_->api->ebur128_true_peak(state_->meter, channel, &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
  }
  return peak > 0 ? 20 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

double LoudnessMeter::Integrated(std::span<const LoudnessMeter* const> meters) {
  std::vector<ebur128_state*> states;
  for (const LoudnessMeter* m : meters) states.push_back(m->state_->meter);
  double lufs = -std::numeric_limits<double>::infinity();
  // The empty test must come first, since the call goes through meters[0].
  if (states.empty() ||
      meters[0]->state_->api->ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS)
    return -std::numeric_limits<double>::infinity();
  return lufs;
}

double NormalizingGainDb(double integratedLufs, double truePeakDb, double targetLufs, double ceilingDb) {
  if (!std::isfinite(integratedLufs)) return 0;
  // At -20 LUFS with a -3 dB peak, a -16 target asks for 4 dB, but a -1 ceiling leaves room for 2,
  // so the gain is 2.
  double gain = targetLufs - integratedLufs;
  if (std::isfinite(truePeakDb)) gain = std::min(gain, ceilingDb - truePeakDb);
  return std::clamp(gain, -kMaxGainDb, kMaxGainDb);
}
