// The headless summary's runs: a level manager of a reloaded scene starts a new run even when
// it takes the memory of the one before (the allocator usually hands it the same), so that a
// session's runs never depend on the allocator.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/run_log.h"
#include "platform/core/engine.h"
#include "run/level_manager.h"
#include "../support/game_fixture.h"

using nlohmann::json;

namespace {

class RunLogTest : public gloomtest::GameFixture {};

TEST_F(RunLogTest, EachLevelManagerIsARunOfItsOwn) {
  const json level = {{"name", "Level"}, {"components", json::array({{{"type", "LevelManager"}}})}};
  RunLog log;
  long frame = 0;
  for (int run = 0; run < 3; ++run) {
    plat::Object* o = Build(level);
    ASSERT_NE(o, nullptr);
    Step();
    LevelManager* manager = LevelManager::levelManager_instance.get();
    ASSERT_NE(manager, nullptr);
    log.Observe(++frame);
    manager->score = 10 * (run + 1);
    log.Observe(++frame);
    manager->state = LevelManager::LevelState::GameOver;
    log.Observe(++frame);
    log.Observe(++frame);  // over: nothing more counts
    plat::Eng().Destroy(o);
    Step();
  }
  const json runs = log.Runs();
  ASSERT_EQ(runs.size(), 3u) << runs;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(runs[run]["score"], 10 * (run + 1));
    EXPECT_EQ(runs[run]["frames"], 3);
  }
}

}  // namespace
