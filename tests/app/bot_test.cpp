// The autoplayer as balance and soak runs use it: it keeps up with the view through the first
// level's maze for minutes, with every character, and plays a seed the same way every time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/child_process.h"
#include "../support/game_fixture.h"

using nlohmann::json;

namespace {

class BotTest : public gloomtest::GameFixture {
 protected:
  json Play(const std::string& character, int seed, int frames) {
    // A fresh store each time: the saved coin balance is part of the summary.
    const std::string prefs = (temp / ("prefs_" + std::to_string(++plays_) + ".sqlite")).string();
    auto o = gloomtest::RunGame(temp.string(),
                                {"--headless", "--bot", "--scene", "DarkCastle", "--frames", std::to_string(frames), "--seed",
                                 std::to_string(seed), "--prefs", prefs, "--pref-text", "Selected_Character=" + character},
                                240);
    EXPECT_EQ(o.code, 0) << o.err;
    json s = json::parse(o.out, nullptr, false);
    EXPECT_FALSE(s.is_discarded()) << o.out;
    return s;
  }
  int plays_ = 0;
};

TEST_F(BotTest, EveryCharacterKeepsUpWithTheViewForThreeMinutes) {
  constexpr int kFrames = 3 * 60 * 60;
  for (const char* character : {"knight", "lizard", "wizard", "samurai", "holypig"}) {
    SCOPED_TRACE(character);
    const json s = Play(character, 3, kFrames);
    ASSERT_TRUE(s.contains("runs"));
    ASSERT_GE(s["runs"].size(), 1u);
    const json& first = s["runs"][0];
    // The first run lasts the three minutes, or ends some other way than by falling behind.
    EXPECT_TRUE(first["end"] == "playing" || first["end"] != "edge") << first.dump();
    if (first["end"] == "playing") {
      EXPECT_EQ(first["frames"], kFrames);
    }
    // It went somewhere: the view scrolled, coins were picked up on the way.
    EXPECT_GT(s["camera_x"].get<double>(), 240 + 16 * 60.0);
    EXPECT_GT(first["coins"].get<int>(), 0);
    EXPECT_EQ(s["errors"], 0);
    // The autoplayer presses on to the right-hand limit: the whole hero stays in view there.
    for (const json& run : s["runs"]) EXPECT_EQ(run["past_right_frames"], 0) << run["past_right_most"];
  }
}

TEST_F(BotTest, TheHeroStaysWholeInViewInEveryLevel) {
  for (const char* level : {"WarCamp", "Hell"}) {
    SCOPED_TRACE(level);
    const std::string prefs = (temp / (std::string(level) + ".sqlite")).string();
    auto o = gloomtest::RunGame(temp.string(),
                                {"--headless", "--bot", "--scene", level, "--frames", "7200", "--seed", "4", "--prefs",
                                 prefs},
                                240);
    ASSERT_EQ(o.code, 0) << o.err;
    const json s = json::parse(o.out, nullptr, false);
    ASSERT_FALSE(s.is_discarded()) << o.out;
    for (const json& run : s["runs"]) {
      EXPECT_EQ(run["past_right_frames"], 0) << run["past_right_most"];
      EXPECT_FALSE(run["view_started"].is_null()) << "the view moved";
    }
  }
}

TEST_F(BotTest, ASeedIsPlayedTheSameWayTwice) {
  json a = Play("knight", 11, 4000), b = Play("knight", 11, 4000);
  a.erase("ms_per_frame");
  a.erase("frame_ms");
  b.erase("ms_per_frame");
  b.erase("frame_ms");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, [&] {
    json c = Play("knight", 12, 4000);
    c.erase("ms_per_frame");
    c.erase("frame_ms");
    return c;
  }()) << "another seed, another run";
}

}  // namespace
