/*
 * Runs the attached work on the thread that calls Advance, under one mutex, so the work itself
 * must not call Advance, Attach, Detach or Wake.
 */
#include "play/play_clock.h"

#include <algorithm>
#include <cmath>

void DrivenClock::Advance(double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t target = now_.load() + std::max<std::int64_t>(std::llround(seconds * 1e6), 0);
  while (work_ && due_ <= target) {
    now_ = std::max(now_.load(), due_);
    // At least one microsecond on, so work that asks for the present time again cannot loop
    // forever.
    due_ = std::max(work_(now_), now_ + 1);
  }
  now_ = target;
  if (work_) due_ = std::max(work_(target), target + 1);
}

void DrivenClock::Attach(Work work) {
  std::lock_guard<std::mutex> lock(mutex_);
  work_ = std::move(work);
  due_ = now_.load();
}

void DrivenClock::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  work_ = nullptr;
  due_ = kNever;
}

void DrivenClock::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (work_) due_ = now_.load();
}
