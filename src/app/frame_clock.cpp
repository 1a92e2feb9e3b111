/*
 * Adds real time to a debt paid off in whole fixed steps, and counts a scene's fade down in real
 * time.
 */
#include "app/frame_clock.h"

#include <algorithm>
#include <cmath>

FrameClock::FrameClock(double step_seconds, int max_steps) : step_(step_seconds), max_steps_(max_steps) {}

FrameClock::Tick FrameClock::Advance(double elapsed_seconds) {
  Tick tick;
  double elapsed = std::max(elapsed_seconds, 0.0);
  tick.real_seconds = std::min(elapsed, kMaxRealStep);
  const double whole = std::round(elapsed / step_);
  // With 1/60 s steps, 16.8 ms counts as 16.67; without the lower bound, intervals under 0.2 ms
  // would snap to zero and never add up.
  if (whole >= 1 && std::abs(elapsed - whole * step_) < kSnapSeconds) elapsed = whole * step_;
  owed_ += elapsed;
  // The tolerance keeps a sum of exact frames from falling a hair short of a whole one.
  const double frames = std::floor(owed_ / step_ + 1e-9);
  if (frames > max_steps_) {
    tick.steps = max_steps_;
    // The fraction of a frame goes too.
    owed_ = 0;
  } else {
    tick.steps = int(frames);
    // The tolerance may round up, leaving a tiny negative remainder.
    owed_ = std::max(owed_ - frames * step_, 0.0);
  }
  return tick;
}

void SceneFade::Advance(double real_seconds) { left_ = std::max(left_ - real_seconds, 0.0); }

double SceneFade::Shade() const { return seconds_ > 0 ? std::clamp(left_ / seconds_, 0.0, 1.0) : 0.0; }
