#pragma once
// The loudness of rendered audio by EBU R128 (ITU-R BS.1770): integrated
// loudness in LUFS, gated as the recommendation says, and the true peak in dBTP
// (the peak between the samples, found by oversampling), measured by libebur128.
//
// A normalized render is given the one gain that brings its integrated loudness
// to the target, unless its true peak would then pass the ceiling: the gain is
// then as much as the ceiling allows (no limiter changes the sound), and the file
// is quieter than the target. An album (every song of a render-all) takes the
// same rule with the loudness of all its songs together and the highest of their
// peaks, so the songs keep their levels relative to each other.
#include <memory>
#include <span>

#include "common/messages.h"

inline constexpr double kDefaultTargetLufs = -16.0;
inline constexpr double kTruePeakCeilingDb = -1.0;
inline constexpr double kMinTargetLufs = -70.0;
inline constexpr double kMaxTargetLufs = -5.0;
inline constexpr double kMaxGainDb = 60.0;  // --gain: -60 to 60 dB

// True when libebur128 is loaded (on the first call); else false, and the
// message naming the package to install.
bool LoudnessAvailable(Messages& messages);

class LoudnessMeter {
 public:
  // Null (and a message) when libebur128 cannot be loaded or the meter made.
  static std::unique_ptr<LoudnessMeter> Open(int sampleRate, Messages& messages);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  // Adds `frames` interleaved stereo frames.
  void Add(const float* interleaved, int frames);
  // The integrated loudness in LUFS; -infinity for silence.
  double Integrated() const;
  // The true peak of both channels in dBTP; -infinity for silence.
  double TruePeakDb() const;
  // The integrated loudness of several meters' audio together.
  static double Integrated(std::span<const LoudnessMeter* const> meters);

 private:
  struct State;
  explicit LoudnessMeter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The gain in dB that brings `integratedLufs` to `targetLufs` with the true
// peak at most `ceilingDb`; 0 for silence (nothing to bring up).
double NormalizingGainDb(double integratedLufs, double truePeakDb, double targetLufs,
                         double ceilingDb = kTruePeakCeilingDb);
