#pragma once
// Frame timing: what the headless summary reports of the frame step, and the window's
// per-frame log of step, draw and present times.
//
// Frames that load a scene, and the first frame of the scene they load, are counted apart:
// building a scene is allowed its cost once, while every frame of play has a budget.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class FrameStats {
 public:
  // Records the step of frame `frame` (counted from 1), `ms` milliseconds; `loaded_scene` when
  // a scene load happened inside it.
  void Add(double ms, bool loaded_scene, long frame = 0);
  // {"p50","p99","p999","max"} of the frames of play, with "frames" counted, the scene frames
  // apart under "scene_frames" and "scene_max", and "slowest": the few slowest frames of play
  // as [frame, ms] pairs, slowest first, to look up in a trace.
  nlohmann::json Json() const;
  // How many frames "slowest" lists.
  static constexpr size_t kSlowest = 8;
  // The q-quantile (0..1) of the frames of play, nearest rank; 0 when there are none.
  double Quantile(double q) const;

 private:
  std::vector<float> play_;
  std::vector<std::pair<long, float>> slowest_;  // at most kSlowest, slowest first
  long scene_frames_ = 0;
  double scene_max_ = 0;
  bool after_load_ = true;  // the first frame starts the scene loaded before it
};

// One line per drawn frame: frame number, steps run, then step, draw and present times in
// milliseconds; "#" lines are comments (the first says how long after start the first frame
// was drawn). tools/framelog/histogram.py turns it into a picture.
class FrameLog {
 public:
  ~FrameLog();
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  void Write(long frame, int steps, double step_ms, double draw_ms, double present_ms);
  // A comment line ("# text"), such as the start-up time.
  void Note(const std::string& text);

 private:
  std::FILE* file_ = nullptr;
};
