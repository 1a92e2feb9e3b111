// The analytics stand-in: one JSON line per event in its file, with the fixed texts, and a
// file that cannot be written said once without disturbing the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/services.h"
#include "run/analytics_manager.h"
#include "support/game_fixture.h"

using nlohmann::json;

namespace {

// Sends events through the game's manager and straight through the platform's service, then reads
// back what was recorded. The first test checks the parsed events by position, so its expectations
// follow the order of the calls. The second points the service at a path it cannot open and looks
// at the log and the trace instead.
class AnalyticsTest : public gloomtest::GameFixture {};

TEST_F(AnalyticsTest, EachEventIsOneTimedLineWithItsFixedText) {
  AnalyticsManager manager;  // its operations only send; no scene needed
  manager.Level_Start("DarkCastle");
  manager.Level_Lost("DarkCastle", 37);
  manager.Character_Purchase("lizard");
  manager.Retry_Level("Hell");
  const std::vector<json> events = AnalyticsEvents();
  // Stops the test here on a wrong count, since the lines below index events 0 to 3.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].value("event", ""), "progression");
  EXPECT_EQ(events[0].value("status", ""), "start");
  EXPECT_EQ(events[0].value("level1", ""), "level_started");
  EXPECT_EQ(events[0].value("level2", ""), "DarkCastle");
  EXPECT_FALSE(events[0].contains("score"));
  EXPECT_EQ(events[1].value("status", ""), "fail");
  EXPECT_EQ(events[1].value("level1", ""), "level_lost");
  // The default of -1 makes a missing score fail instead of passing for a real one.
  EXPECT_EQ(events[1].value("score", -1), 37);
  EXPECT_EQ(events[2].value("event", ""), "design");
  EXPECT_EQ(events[2].value("text", ""), "character_purchased: lizard");
  EXPECT_EQ(events[3].value("text", ""), "Retry level clicked: Hell");
  for (const json& e : events) {
    const std::string time = e.value("time", "");
    // Ten characters of date, the T, eight of time and the Z make 20.
    EXPECT_EQ(time.size(), 20u) << e.dump();  // 2026-12-24T03:40:12Z
    EXPECT_EQ(time.back(), 'Z');
  }
}

TEST_F(AnalyticsTest, AFileThatCannotBeWrittenIsSaidOnceAndTheEventsStillReachTheTrace) {
  plat::Analytics::SetFile((temp / "no_such_folder" / "analytics.jsonl").string());
  plat::Analytics::DesignEvent("Store clicked");
  plat::Analytics::DesignEvent("HandBook clicked");
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_NE(LogText().find("Cannot write analytics events to"), std::string::npos);
  int traced = 0;
  // Each comparison adds 1 for an analytics line and 0 for any other kind.
  for (const json& l : FinishTrace()) traced += l.value("kind", "") == "analytics";
  EXPECT_EQ(traced, 2);
}

}  // namespace
