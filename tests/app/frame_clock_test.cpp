// The window's clock: frames of 1/60 s and a scene fade of 0.3 s of real time at any drawing
// rate, with or without vsync, and after stalls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/frame_clock.h"

namespace {

constexpr double kStep = 1.0 / 60.0;
constexpr int kMaxSteps = 4;
constexpr double kFade = 0.3;

struct Window {
  std::string name;
  std::function<double(int)> interval;  // real time before drawing i
  double load_stall = 0;                // the drawing after the scene load comes this late
};

struct Seen {
  long steps = 0;
  int fewest = 1 << 20, most = 0;  // steps of a single drawing
  double fade_gone = -1;           // real time from the load to the first picture without fade
  double shade_at_half = -1;       // the shade of the first picture at or after 0.15 s
};

// Two seconds of a window drawing as `w` does; the scene loads in the first drawing's frames.
Seen Play(const Window& w) {
  FrameClock clock(kStep, kMaxSteps);
  SceneFade fade(kFade);
  Seen seen;
  double t = 0;
  for (int i = 0; t < 2.0; ++i) {
    const double dt = i == 0 ? 0 : (i == 1 && w.load_stall > 0 ? w.load_stall : w.interval(i));
    t += dt;
    const FrameClock::Tick tick = clock.Advance(dt);
    fade.Advance(tick.real_seconds);
    if (i == 0) fade.Start();  // as a load inside this drawing's frames does
    seen.steps += tick.steps;
    if (i > 1) {
      seen.fewest = std::min(seen.fewest, tick.steps);
      seen.most = std::max(seen.most, tick.steps);
    }
    if (seen.shade_at_half < 0 && t >= kFade / 2) seen.shade_at_half = fade.Shade();
    if (seen.fade_gone < 0 && fade.Shade() == 0) seen.fade_gone = t;
  }
  return seen;
}

TEST(FrameClockTest, FramesAndFadeFollowRealTimeAtAnyRate) {
  auto every = [](double s) { return [s](int) { return s; }; };
  struct Row {
    Window window;
    long steps;           // frames run in the two seconds
    int fewest, most;     // steps per drawing after the first two
    double fade_gone;     // when the fade is over, to within one drawing
    double drawing;       // the longest interval between drawings
  };
  const Row rows[] = {
      {{"vsync 30 Hz", every(1.0 / 30)}, 120, 2, 2, kFade, 1.0 / 30},
      {{"vsync 60 Hz", every(1.0 / 60)}, 120, 1, 1, kFade, 1.0 / 60},
      {{"vsync 59.94 Hz", every(1.0 / 59.94)}, 120, 1, 1, kFade, 1.0 / 59.94},
      {{"vsync 144 Hz", every(1.0 / 144)}, 120, 0, 1, kFade, 1.0 / 144},
      // Without vsync the window sleeps whole milliseconds to the next frame.
      {{"no vsync, sleeping to 60 Hz", [](int i) { return i % 3 == 0 ? 0.016 : 0.017; }}, 120, 1, 1, kFade, 0.017},
      // A window that draws as fast as it can: the fade used to take many seconds here.
      {{"no vsync, 0.3 ms a drawing", every(0.0003)}, 120, 0, 1, kFade, 0.0003},
      {{"no vsync, 30 Hz machine", every(0.034)}, 120, 2, 3, kFade, 0.034},
      // The load stalls the window half a second: a few frames are caught up, the rest let go,
      // and the fade is still seen for all but one drawing's worth of its time.
      {{"60 Hz, 0.5 s load", every(1.0 / 60), 0.5}, 120 - 30 + kMaxSteps, 1, 1,
       0.5 + kFade - FrameClock::kMaxRealStep, 1.0 / 60},
      {{"144 Hz, 2 s load", every(1.0 / 144), 2.0}, kMaxSteps, 0, 0, -1, 1.0 / 144},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.window.name);
    const Seen seen = Play(row.window);
    EXPECT_NEAR(double(seen.steps), double(row.steps), 1.0);
    if (row.fewest > 0 || row.most > 0) {
      EXPECT_EQ(seen.fewest, row.fewest);
      EXPECT_EQ(seen.most, row.most);
    }
    if (row.fade_gone < 0) {
      EXPECT_LT(seen.fade_gone, 0) << "the fade is not over before the stalled drawing";
      continue;
    }
    EXPECT_GE(seen.fade_gone, row.fade_gone - 1e-9);
    EXPECT_LE(seen.fade_gone, row.fade_gone + row.drawing + 1e-9);
    if (row.window.load_stall == 0) {
      EXPECT_NEAR(seen.shade_at_half, 0.5, row.drawing / kFade + 1e-9);
    }
  }
}

TEST(FrameClockTest, APauseOwesNothingAfterIt) {
  FrameClock clock(kStep, kMaxSteps);
  EXPECT_EQ(clock.Advance(kStep * 0.9).steps, 0);
  clock.Drop();
  EXPECT_EQ(clock.Advance(kStep * 0.5).steps, 0) << "the time before the pause is not run";
  EXPECT_EQ(clock.Advance(kStep * 0.5).steps, 1);
}

TEST(FrameClockTest, AFasterReplayRunsMoreFramesPerDrawing) {
  FrameClock clock(kStep / 4, 16);
  long steps = 0;
  for (int i = 0; i < 60; ++i) steps += clock.Advance(1.0 / 60).steps;
  EXPECT_EQ(steps, 240);
}

TEST(FrameClockTest, TimeGoingBackwardsRunsNothing) {
  FrameClock clock(kStep, kMaxSteps);
  const FrameClock::Tick tick = clock.Advance(-1.0);
  EXPECT_EQ(tick.steps, 0);
  EXPECT_EQ(tick.real_seconds, 0);
}

}  // namespace
