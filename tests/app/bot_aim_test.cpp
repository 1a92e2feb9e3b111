// The autoplayer's wizard: its shot leaves from a cast point beside the wizard that turns with
// it, and flies along the stick. Aimed from the wizard's own middle, shots at an enemy straight
// below or above went past it; aimed from the cast point, they meet it on every side.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/player_variants.h"
#include "app/controls.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "../actors/actor_scene.h"
#include "../support/game_fixture.h"

using nlohmann::json;

namespace {

class BotAimTest : public gloomtest::GameFixture {};

TEST_F(BotAimTest, TheWizardShootsAnEnemyOnEverySideOfItFromADistance) {
  struct Case {
    const char* where;
    plat::Vec2 offset;  // the enemy, from the wizard
  } cases[] = {
      {"right", {64, 0}}, {"left", {-64, 0}},  {"below", {0, -64}},     {"above", {0, 64}},
      {"below, a little to the right", {4, -80}}, {"above, a little to the left", {-4, 64}},
  };
  const std::string dummy =
      WriteTemplate("Enemy", actortest::EnemyTemplate("Enemy", 0, {{"max_entity_health", 50}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    plat::Eng().Reset();
    plat::PrefStore::Instance().SetString("Selected_Character", "wizard");
    json level = actortest::Level({0, 0, 0}, "wizard");
    // The HUD's attack button, which the autoplayer presses.
    for (json& o : level)
      if (o["name"] == "HUD")
        o["children"].push_back({{"name", "Attack"},
                                 {"components", json::array({{{"type", "Button"},
                                                              {"onClick", {{{"target", "HUD"}, {"handler", "Attack_Button"}}}}}})}});
    // An open room round the wizard, walled off at its edges.
    std::vector<std::string> rows(15, "#" + std::string(13, '.') + "#");
    rows.front() = rows.back() = std::string(15, '#');
    level.push_back(actortest::Maze(rows, {-7 * actortest::kCell, 7 * actortest::kCell}));
    Build(level);
    Step(2);
    auto* wizard = dynamic_cast<Player_Wizard*>(Player::player_instance.get());
    ASSERT_NE(wizard, nullptr) << LogText();
    plat::Object* enemy = plat::Eng().Instantiate(dummy, {c.offset.x, c.offset.y, 0});
    Step();
    Bot bot;
    for (long frame = 1; frame <= 120; ++frame) {
      bot.Apply(frame);
      Step();
    }
    const float health = enemy->GetComponent<Enemy>()->entity_health;
    EXPECT_LE(health, 50 - 2 * wizard->entity_damage) << "at least two shots met it";
    EXPECT_EQ(wizard->entity_health, wizard->Get_Entity_MaxHealth());
  }
}

}  // namespace
