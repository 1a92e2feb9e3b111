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

TEST(FrameStatsTest, SlowestListsTheSlowestFramesOfPlayWithTheirNumbers) {
  FrameStats stats;
  stats.Add(90.0, false, 1);  // the first frame of the scene: never among the frames of play
  const double times[] = {0.1, 2.5, 0.2, 4.0, 0.3, 2.5, 0.1, 1.0, 3.0, 0.4, 0.5, 0.6, 0.7};
  long frame = 2;
  for (double t : times) stats.Add(t, false, frame++);
  stats.Add(40.0, true, frame++);  // a reload and the new scene's first frame are left out too
  stats.Add(20.0, false, frame++);
  stats.Add(5.0, false, frame++);
  const nlohmann::json s = stats.Json()["slowest"];
  ASSERT_EQ(s.size(), FrameStats::kSlowest);
  // Slowest first; of equal times the earlier frame first.
  const std::vector<std::pair<long, double>> want = {{17, 5.0}, {5, 4.0}, {10, 3.0}, {3, 2.5},
                                                     {7, 2.5},  {9, 1.0}, {14, 0.7}, {13, 0.6}};
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s[i][0].get<long>(), want[i].first);
    EXPECT_DOUBLE_EQ(s[i][1].get<double>(), want[i].second);
  }
}

}  // namespace
