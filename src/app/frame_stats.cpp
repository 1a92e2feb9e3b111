/*
 * Sorts frame times into play and scene loading, keeps every play time, and works out the
 * percentiles only when the summary is asked for. Add relies on one call per frame, in order,
 * since a load also marks the call after it. The log writes its lines to a file of its own and
 * skips them while none is open.
 */
#include "app/frame_stats.h"

#include <algorithm>
#include <cmath>

using nlohmann::json;

void FrameStats::Add(double ms, bool loaded_scene, long frame) {
  // A load happens at the end of a frame; the frame after it starts the scene's objects.
  if (loaded_scene || after_load_) {
    ++scene_frames_;
    scene_max_ = std::max(scene_max_, ms);
  } else {
    play_.push_back(float(ms));
    // Ties keep the earlier frame: the list is the same for the same times.
    const float v = float(ms);
    // Once eight are held, a time must beat the last and fastest of them to get in.
    if (slowest_.size() < kSlowest || v > slowest_.back().second) {
      auto at = std::find_if(slowest_.begin(), slowest_.end(), [v](const auto& s) { return v > s.second; });
      slowest_.insert(at, {frame, v});
      if (slowest_.size() > kSlowest) slowest_.pop_back();
    }
  }
  after_load_ = loaded_scene;
}

double FrameStats::Quantile(double q) const {
  if (play_.empty()) return 0;
  // A copy, because nth_element reorders what it works on.
  std::vector<float> sorted = play_;
  // Nearest rank counted from 0: of 5 frames, q = 0.5 gives ceil(2.5) - 1 = 2, the middle one. At
  // q = 0 nothing is subtracted, or the unsigned rank would wrap around.
  const size_t rank = std::min(sorted.size() - 1, size_t(std::ceil(q * double(sorted.size()))) - (q > 0 ? 1 : 0));
  std::nth_element(sorted.begin(), sorted.begin() + long(rank), sorted.end());
  return sorted[rank];
}

json FrameStats::Json() const {
  auto round3 = [](double v) { return std::round(v * 1000.0) / 1000.0; };
  json slowest = json::array();
  for (const auto& [frame, ms] : slowest_) slowest.push_back({frame, round3(ms)});
  return {{"p50", round3(Quantile(0.5))},
          {"p99", round3(Quantile(0.99))},
          {"p999", round3(Quantile(0.999))},
          {"max", round3(Quantile(1.0))},
          {"frames", play_.size()},
          {"scene_frames", scene_frames_},
          {"scene_max", round3(scene_max_)},
          {"slowest", slowest}};
}

FrameLog::~FrameLog() {
  if (file_) std::fclose(file_);
}

bool FrameLog::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) return false;
  std::fprintf(file_, "# frame steps step_ms draw_ms present_ms\n");
  return true;
}

void FrameLog::Write(long frame, int steps, double step_ms, double draw_ms, double present_ms) {
  if (file_) std::fprintf(file_, "%ld %d %.4f %.4f %.4f\n", frame, steps, step_ms, draw_ms, present_ms);
}

void FrameLog::Note(const std::string& text) {
  if (file_) std::fprintf(file_, "# %s\n", text.c_str());
}
