// The window's feel of blows: a hit-stop holds as long in real time at any refresh rate, a
// shake moves the picture by whole pixels and dies out, bursts live their time and never
// grow past their cap, and none of it draws from the game's random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "platform/core/random.h"
#include "platform/render/feedback.h"

namespace {

using plat::Feedback;

TEST(Feedback, AHitStopHoldsItsRealTimeAtAnyRefreshRate) {
  const struct {
    const char* name;
    float frame;
    int held;  // drawn frames held for a 0.07 s stop
  } cases[] = {{"30 Hz", 1.0f / 30, 3}, {"60 Hz", 1.0f / 60, 5}, {"144 Hz", 1.0f / 144, 11}, {"a stall", 0.5f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Feedback f;
    f.HitStop(0.07f);
    int held = 0;
    while (f.Holding() && held < 1000) {
      ++held;
      f.Advance(c.frame);
    }
    EXPECT_EQ(held, c.held);
    // A shorter stop during a longer one does not cut it short.
    f.HitStop(0.1f);
    f.HitStop(0.02f);
    f.Advance(0.05f);
    EXPECT_TRUE(f.Holding());
  }
}

TEST(Feedback, AShakeMovesByWholePixelsWithinItsStrengthAndDiesOut) {
  for (float frame : {1.0f / 30, 1.0f / 60, 1.0f / 144}) {
    SCOPED_TRACE(frame);
    Feedback f;
    f.Shake(4, 0.2f);
    std::set<std::pair<float, float>> seen;
    int changes = 0;
    plat::Vec2 last = f.ShakeOffset();
    for (float t = 0; t < 0.2f - 1e-4f; t += frame) {
      f.Advance(frame);
      const plat::Vec2 o = f.ShakeOffset();
      EXPECT_EQ(o.x, std::round(o.x));
      EXPECT_EQ(o.y, std::round(o.y));
      EXPECT_LE(std::fabs(o.x), 4);
      EXPECT_LE(std::fabs(o.y), 4);
      seen.insert({o.x, o.y});
      if (!(o == last)) ++changes;
      last = o;
    }
    EXPECT_GT(seen.size(), 1u) << "it moves";
    EXPECT_LE(changes, 13) << "no faster than 60 steps a second";
    f.Advance(frame);
    EXPECT_EQ(f.ShakeOffset(), plat::Vec2{}) << "over once its time is up";
  }
  // A weaker shake during a stronger one changes nothing; a stronger one takes over.
  Feedback f;
  f.Shake(4, 1);
  f.Shake(1, 5);
  for (int i = 0; i < 70; ++i) f.Advance(1.0f / 60);
  EXPECT_EQ(f.ShakeOffset(), plat::Vec2{}) << "the weak one did not lengthen it";
}

TEST(Feedback, BurstsLiveTheirTimeAndStayWithinTheCap) {
  Feedback f;
  plat::BurstStyle s;
  s.count = 12;
  s.life_min = 0.2f;
  s.life_max = 0.4f;
  f.Burst({10, 20}, s);
  EXPECT_EQ(f.ParticleCount(), 12);
  f.Advance(0.19f);
  EXPECT_EQ(f.ParticleCount(), 12) << "none goes before its shortest life";
  f.Advance(0.22f);
  EXPECT_EQ(f.ParticleCount(), 0) << "all gone after the longest";

  s.count = 100;
  for (int i = 0; i < 8; ++i) f.Burst({0, 0}, s);
  EXPECT_EQ(f.ParticleCount(), Feedback::kMaxParticles);
  f.Clear();
  EXPECT_EQ(f.ParticleCount(), 0);
  EXPECT_FALSE(f.Holding());
}

TEST(Feedback, NothingDrawsFromTheGamesGenerator) {
  plat::Random::Seed(7);
  uint64_t a0, b0, a1, b1;
  plat::Random::State(a0, b0);
  Feedback f;
  plat::BurstStyle s;
  s.count = 50;
  f.Burst({0, 0}, s);
  f.Shake(3, 0.3f);
  f.HitStop(0.05f);
  for (int i = 0; i < 30; ++i) f.Advance(1.0f / 60);
  plat::Random::State(a1, b1);
  EXPECT_EQ(a0, a1);
  EXPECT_EQ(b0, b1);
}

}  // namespace
