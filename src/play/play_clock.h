#pragma once
// The clock a test drives instead of real time: a player given one opens no
// device and waits for nothing; each Advance does the player's work up to the new
// time on the caller's thread, event by event, as the real output would have done
// it by then. So a test hears minutes of a song in milliseconds, and every message
// goes out at its scheduled time exactly.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class DrivenClock {
 public:
  // The player's work due at `now` (microseconds since the clock was made); it
  // returns when it next has work (now or later), and is called again then.
  using Work = std::function<std::int64_t(std::int64_t now)>;
  static constexpr std::int64_t kNever = INT64_MAX;

  // Any thread, also from inside the work.
  std::int64_t Now() const { return now_.load(); }
  // Moves the clock on by `seconds` (0 or more), doing the attached player's work
  // at each time it asked for on the way, and at the new time.
  void Advance(double seconds);
  // For the player: `work` is done as the clock moves, from the next Advance on
  // (first at the time it was attached); Detach stops that, waiting for an Advance
  // in progress.
  void Attach(Work work);
  void Detach();
  // For the player: there is work now (a song was handed over).
  void Wake();

 private:
  mutable std::mutex mutex_;
  std::atomic<std::int64_t> now_{0};
  std::int64_t due_ = kNever;
  Work work_;
};
