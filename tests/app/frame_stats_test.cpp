// Frame step statistics of the headless summary.
#include <gtest/gtest.h>

#include "app/frame_stats.h"

namespace {

TEST(FrameStatsTest, QuantilesAreNearestRankOverFramesOfPlay) {
  FrameStats stats;
  stats.Add(50.0, false);  // the first frame of the scene loaded before the loop
  for (int i = 1; i <= 1000; ++i) stats.Add(i * 0.01, false);
  const nlohmann::json j = stats.Json();
  EXPECT_EQ(j["frames"], 1000);
  EXPECT_EQ(j["scene_frames"], 1);
  EXPECT_DOUBLE_EQ(j["scene_max"].get<double>(), 50.0);
  EXPECT_NEAR(j["p50"].get<double>(), 5.0, 1e-6);
  EXPECT_NEAR(j["p99"].get<double>(), 9.9, 1e-6);
  EXPECT_NEAR(j["p999"].get<double>(), 9.99, 1e-6);
  EXPECT_NEAR(j["max"].get<double>(), 10.0, 1e-6);
}

TEST(FrameStatsTest, ALoadAndTheFrameAfterItCountApart) {
  FrameStats stats;
  stats.Add(0.1, false);  // first frame
  stats.Add(0.2, false);
  stats.Add(30.0, true);  // a reload at its end
  stats.Add(8.0, false);  // the new scene's first frame
  stats.Add(0.3, false);
  const nlohmann::json j = stats.Json();
  EXPECT_EQ(j["frames"], 2);
  EXPECT_EQ(j["scene_frames"], 3);
  EXPECT_DOUBLE_EQ(j["scene_max"].get<double>(), 30.0);
  EXPECT_NEAR(j["max"].get<double>(), 0.3, 1e-6);
}

TEST(FrameStatsTest, NoFramesGiveZeros) {
  const nlohmann::json j = FrameStats().Json();
  EXPECT_EQ(j["frames"], 0);
  EXPECT_EQ(j["p50"], 0.0);
  EXPECT_EQ(j["max"], 0.0);
}

}  // namespace
