#pragma once
// The window's clock. However fast or unevenly the screen draws, the game runs whole frames
// of a fixed length; the clock turns the real time between two drawings into the number of
// frames to run before the next one, and into the time that things drawn in real time (the
// scene fade) move on by.
//
// A screen that draws at the game's own rate gets one frame per drawing even when its timing
// wobbles a little; a faster screen draws some pictures without a frame; after a stall the
// game catches up a few frames and lets the rest go, so that a long load never ends in a burst
// of frames the player cannot follow.

class FrameClock {
 public:
  // `step_seconds`: real time of one game frame (1/60 s; shorter when a replay is watched
  // faster). `max_steps`: the most frames one drawing runs after a stall.
  FrameClock(double step_seconds, int max_steps);

  struct Tick {
    int steps = 0;          // game frames to run before this drawing
    double real_seconds = 0;  // real time for what runs in real time, a stall counted short
  };
  // The real time since the last drawing, in seconds.
  Tick Advance(double elapsed_seconds);
  // Drops the time owed to the game, for a pause: nothing is caught up after it.
  void Drop() { owed_ = 0; }

  // A stall moves real-time drawing on by at most this, so a fade that starts with a slow load
  // is still seen.
  static constexpr double kMaxRealStep = 0.05;
  // Drawing intervals this close to a whole number of frames count as exactly that many: a
  // 59.94 Hz screen or timer jitter would otherwise run 0 and 2 frames in turns.
  static constexpr double kSnapSeconds = 0.0002;

 private:
  double step_;
  int max_steps_;
  double owed_ = 0;  // real time not yet run as frames
};

// A new scene comes in from black over a fixed real time.
class SceneFade {
 public:
  explicit SceneFade(double seconds) : seconds_(seconds) {}
  void Start() { left_ = seconds_; }
  void Clear() { left_ = 0; }
  void Advance(double real_seconds);
  // How dark the picture is drawn over: 1 black, 0 not at all.
  double Shade() const;

 private:
  double seconds_;
  double left_ = 0;
};
