// The player character: movement and facing from the joystick, one hit per swing and per
// contact, hits ignored while it cannot take damage, coins and health elixirs, the death
// sequence, and the spawner's lookup of the equipped character.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>
#include <string>
#include <vector>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/player_spawner.h"
#include "hazards/elixr.h"
#include "platform/render/animator.h"
#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/store/prefs.h"
#include "platform/render/scene_view.h"
#include "platform/ui/ui.h"
#include "run/level_manager.h"
#include "../support/game_fixture.h"

using nlohmann::json;

// An enemy that stays put: counts the hits and attacks it receives.
class Test_Dummy_Fighter : public Enemy {
 public:
  void LoadFields(plat::Fields& f) override { Entity::LoadFields(f); }  // no sensors: it does not walk
  int hits = 0;
  int attacks = 0;
  float last_damage = 0;
  void DealDamage(float damage) override {
    ++hits;
    last_damage = damage;
    Enemy::DealDamage(damage);
  }
  void Attack() override {
    ++attacks;
    Enemy::Attack();
  }
};

namespace {

// What the player reaches in a level: sounds, analytics, the run, the HUD's joystick and
// game-over screen, the hit flash, and one spawn point that creates the knight under `name`.
json PlayerScene(const std::string& name) {
  json audios = json::array();
  for (const char* s : {"Pain_1", "Coin_1", "Drinking", "GameOver", "Attack_knight", "Button_1"})
    audios.push_back({{"name", s}, {"clip", s}, {"volume", 0.5}});
  json spawner = {{"type", "Player_Spawner"},
                  {"players", json::array({{{"player_name", name}, {"player_object", "knight"}}})}};
  json spawn = {{"name", "Spawn"}, {"active", false}, {"components", json::array({spawner})}};
  json level = {{"type", "LevelManager"}, {"level_name", "DarkCastle"}, {"player_spawners", {"Spawners/Spawn"}}};
  json gui = {{"type", "LevelGUI"}, {"gameOver_screen", "HUD/GameOver_Screen"}};
  json stick = {{"name", "Joystick"}, {"components", json::array({{{"type", "Joystick"}, {"deadZone", 0.12}}})}};
  json screen = {{"name", "GameOver_Screen"}, {"active", false}};
  json flash = {{"name", "HitFlash"},
                {"tag", "Player_hit_effect"},
                {"components", json::array({{{"type", "SpriteRenderer"}, {"sprite", "white"}},
                                            {{"type", "Animator"}, {"controller", "hit_flash"}}})}};
  return json::array({
      {{"name", "Bootstrap"}, {"components", json::array({{{"type", "AnalyticsManager"}}})}},
      {{"name", "LevelManager"}, {"components", json::array({level})}},
      {{"name", "Spawners"}, {"children", json::array({spawn})}},
      {{"name", "AudioManager"}, {"components", json::array({{{"type", "AudioManager"}, {"audios", audios}}})}},
      flash,
      {{"name", "HUD"},
       {"components", json::array({{{"type", "Canvas"}}, gui})},
       {"children", json::array({stick, screen})}},
  });
}

class PlayerTest : public gloomtest::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    plat::Registry::Get().Add<Test_Dummy_Fighter>("Test_Dummy_Fighter");
  }
  // Builds the level with the character equipped under `name` and runs until it stands.
  Player* StartLevel(const std::string& name = "knight") {
    plat::PrefStore::Instance().SetString("Selected_Character", name);
    Build(PlayerScene(name));
    Step(2);
    Player* p = Player::player_instance.get();
    EXPECT_NE(p, nullptr);
    return p;
  }
  plat::Joystick* Stick() { return plat::UI::FindJoystick(); }
  LevelManager* Level() { return LevelManager::levelManager_instance.get(); }

  // A fighter tagged Enemy at `at`, with a solid box of `size` (no body: it stays put).
  Test_Dummy_Fighter* MakeEnemy(const std::string& name, plat::Vec3 at, float size = 6) {
    plat::Object* o = plat::Eng().InstantiateJson(
        {{"name", name},
         {"tag", "Enemy"},
         {"layer", "Enemy"},
         {"components",
          {{{"type", "Test_Dummy_Fighter"}, {"max_entity_health", 100}, {"entity_damage", 2}},
           {{"type", "BoxCollider"}, {"size", {size, size}}}}}},
        "test", at, nullptr);
    return o->GetComponent<Test_Dummy_Fighter>();
  }

  int Plays(const std::vector<json>& trace, const std::string& sound) {
    int n = 0;
    for (const json& l : trace)
      n += l.value("kind", "") == "sound" && l.value("op", "") == "play" && l.value("name", "") == sound;
    return n;
  }
};

TEST_F(PlayerTest, AnyPushMovesAtFullSpeedAndOnlySidewaysPushesTurn) {
  Player* p = StartLevel();
  ASSERT_NE(p, nullptr);
  plat::Body* body = p->object->GetComponent<plat::Body>();
  plat::Animator* anim = p->object->GetComponent<plat::Animator>();
  ASSERT_TRUE(body && anim);
  const float speed = p->entity_speed;
  ASSERT_GT(speed, 0);

  const struct {
    float h, v;
    bool mirrored;  // facing left
  } steps[] = {
      {0.2f, 0, false},      // a little right: full speed right
      {-1, 0, true},         // turn left
      {0, -1, true},         // straight down after left: still facing left
      {0, 0.05f, true},      // a slight push up, as fast
      {0.3f, 0.3f, false},   // diagonal: full speed too
      {-0.01f, 0.9f, true},  // any leftward part turns
  };
  for (auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "push " << s.h << ", " << s.v);
    Stick()->SetAxes(s.h, s.v);
    Step(2);  // physics runs at 50 steps a second: two frames hold at least one
    const plat::Vec2 vel = body->Velocity();
    EXPECT_NEAR(vel.Length(), speed, 1e-3f);
    const float len = std::hypot(s.h, s.v);
    EXPECT_NEAR(vel.x, s.h / len * speed, 1e-3f);
    EXPECT_NEAR(vel.y, s.v / len * speed, 1e-3f);
    EXPECT_EQ(p->object->Mirrored(), s.mirrored);
    EXPECT_TRUE(p->is_running);
    EXPECT_TRUE(anim->GetBool("run"));
  }
  // The sword turns with the character.
  EXPECT_LT(p->object->Child(0)->Position().x, p->object->Position().x);

  // Release: stopped at the next physics step, "run" cleared, facing kept.
  Stick()->SetAxes(0, 0);
  Step(2);
  EXPECT_EQ(body->Velocity().Length(), 0.f);
  EXPECT_FALSE(p->is_running);
  EXPECT_FALSE(anim->GetBool("run"));
  EXPECT_TRUE(p->object->Mirrored());
  const plat::Vec3 at = p->object->Position();
  Step(10);
  EXPECT_EQ(p->object->Position().x, at.x);
  EXPECT_EQ(p->object->Position().y, at.y);

  // A speed change counts at once.
  p->entity_speed = speed + 10;
  Stick()->SetAxes(1, 0);
  Step(2);
  EXPECT_NEAR(body->Velocity().x, speed + 10, 1e-3f);
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(PlayerTest, OneSwingHurtsOneTargetUntilTheAnimationReArmsTheLatch) {
  Player* p = StartLevel();
  ASSERT_NE(p, nullptr);
  plat::Object* weapon = p->object->Child(0);
  ASSERT_EQ(weapon->name, "Weapon");
  ASSERT_FALSE(weapon->ActiveSelf());
  // Two enemies both inside the reach of the sword, clear of the character's own box.
  const plat::Vec3 at = p->object->Position();
  Test_Dummy_Fighter* a = MakeEnemy("A", at + plat::Vec3(13, 6, 0));
  Test_Dummy_Fighter* b = MakeEnemy("B", at + plat::Vec3(16, 9, 0));
  Step();
  ASSERT_EQ(a->hits + b->hits, 0) << "a hidden sword touches nothing";

  p->entity_damage = 3;  // e.g. a power elixir: the damage at the moment of contact counts
  p->Attack();
  EXPECT_TRUE(p->is_attacking);
  EXPECT_TRUE(weapon->ActiveSelf());
  Step();
  EXPECT_EQ(a->hits + b->hits, 1) << "two enemies touched: only the first is hurt";
  EXPECT_TRUE(p->attacked);
  EXPECT_EQ(a->hits ? a->last_damage : b->last_damage, 3.f);

  // A third one arriving while the latch is set is not hurt either.
  Test_Dummy_Fighter* c = MakeEnemy("C", at + plat::Vec3(14, 12, 0));
  Step();
  EXPECT_EQ(c->hits, 0);

  // The attack clip hides the sword, re-arms the latch and ends the attack.
  int frames = 0;
  while (p->is_attacking && frames < 120) {
    Step();
    ++frames;
  }
  ASSERT_FALSE(p->is_attacking) << "the attack clip never ended the attack";
  EXPECT_FALSE(p->attacked);
  EXPECT_FALSE(weapon->ActiveSelf());
  EXPECT_EQ(a->hits + b->hits + c->hits, 1);

  // The next swing hurts one target again.
  p->Attack();
  Step();
  EXPECT_EQ(a->hits + b->hits + c->hits, 2);
  Step(60);
  EXPECT_EQ(a->hits + b->hits + c->hits, 2);

  // The clip's swing sound was played for each swing.
  EXPECT_EQ(Plays(FinishTrace(), "Attack_knight"), 2);
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(PlayerTest, ContactHurtsOncePerOverlapAndNotAtAllWhileTheCharacterCannotTakeDamage) {
  Player* p = StartLevel();
  ASSERT_NE(p, nullptr);
  // An enemy whose contact box sits 40 to the right of the character.
  const plat::Vec3 home = p->object->Position();
  const plat::Vec3 inside = home + plat::Vec3(40, 0, 0);
  Build(json::array({{{"name", "Enemy"},
                      {"tag", "Enemy"},
                      {"layer", "Enemy"},
                      {"position", {inside.x, inside.y + 30}},
                      {"components", {{{"type", "Test_Dummy_Fighter"}, {"max_entity_health", 5}, {"entity_damage", 2}}}},
                      {"children",
                       {{{"name", "Hurtbox"},
                         {"layer", "Enemy"},
                         {"position", {0, -30}},
                         {"components",
                          {{{"type", "DamageCollider"}, {"my_enemy", "Enemy"}},
                           {{"type", "BoxCollider"}, {"size", {20, 20}}, {"isTrigger", true}}}}}}}}}));
  auto* enemy = plat::Eng().Find("Enemy")->GetComponent<Test_Dummy_Fighter>();
  Step();
  ASSERT_EQ(enemy->attacks, 0);
  const float full = p->entity_health;

  // Staying inside hurts once.
  p->object->SetPosition(inside);
  Step(30);
  EXPECT_EQ(enemy->attacks, 1);
  EXPECT_TRUE(enemy->attacked);
  EXPECT_EQ(p->entity_health, full - 2);
  // The enemy's clip re-arms its latch; the overlap goes on, and still no new hit.
  enemy->Set_Attacked("false");
  Step(30);
  EXPECT_EQ(enemy->attacks, 1);
  EXPECT_EQ(p->entity_health, full - 2);
  // A new contact hurts again.
  p->object->SetPosition(home);
  Step(2);
  p->object->SetPosition(inside);
  Step(2);
  EXPECT_EQ(enemy->attacks, 2);
  EXPECT_EQ(p->entity_health, full - 4);

  // While it cannot take damage, a contact does not even start the enemy's attack.
  enemy->Set_Attacked("false");
  p->object->SetPosition(home);
  Step(2);
  p->can_take_damage = false;
  p->object->SetPosition(inside);
  Step(2);
  EXPECT_EQ(enemy->attacks, 2);
  EXPECT_FALSE(enemy->attacked) << "the latch stays open";
  EXPECT_EQ(p->entity_health, full - 4);
  // Once it can again, the next contact attacks.
  p->can_take_damage = true;
  p->object->SetPosition(home);
  Step(2);
  p->object->SetPosition(inside);
  Step(2);
  EXPECT_EQ(enemy->attacks, 3);
  EXPECT_EQ(p->entity_health, full - 6);
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(PlayerTest, AHitWhileTheCharacterCannotTakeDamageHasNoEffectAtAll) {
  Player* p = StartLevel();
  ASSERT_NE(p, nullptr);
  plat::Animator* anim = p->object->GetComponent<plat::Animator>();
  plat::Animator* flash = plat::Eng().FindWithTag("Player_hit_effect")->GetComponent<plat::Animator>();
  ASSERT_TRUE(anim && flash);
  const float full = p->entity_health;

  p->can_take_damage = false;
  p->DealDamage(4);
  EXPECT_FALSE(anim->HasTrigger("hit"));
  EXPECT_FALSE(flash->HasTrigger("trigger"));
  EXPECT_EQ(p->entity_health, full);
  Step(3);
  EXPECT_EQ(p->entity_health, full);

  // The same hit when it can: pain sound, flash, "hit", damage.
  p->can_take_damage = true;
  p->DealDamage(4);
  EXPECT_TRUE(anim->HasTrigger("hit"));
  EXPECT_TRUE(flash->HasTrigger("trigger"));
  EXPECT_EQ(p->entity_health, full - 4);
  // Two hits in one frame both count.
  p->DealDamage(1);
  EXPECT_EQ(p->entity_health, full - 5);
  Step();
  EXPECT_EQ(Plays(FinishTrace(), "Pain_1"), 2) << "only the hits taken sound";
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(PlayerTest, ACoinScoresOneAndAddsTheCharactersCoinValueAtOnce) {
  const struct {
    std::string name;
    int added;
  } cases[] = {{"knight", 1}, {"lizard", 2}, {"samurai", 1}, {"wizard", 1}, {"Lizard", 1}, {"lizard ", 1}};
  for (auto& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\"");
    plat::Eng().Reset();
    FreshPrefs();
    plat::PrefStore::Instance().SetInt("Player_Coin", 5);
    Player* p = StartLevel(c.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->CoinValue(), c.added);
    EXPECT_EQ(p->extra_effect_time, c.name == "wizard" ? 3.f : 0.f);
    plat::Ref<plat::Object> coin = plat::Eng().Instantiate("Coin", p->object->Position());
    ASSERT_NE(coin.get(), nullptr);
    Step();
    // Picked up in this frame's contacts; the balance is already stored.
    EXPECT_EQ(coin.get(), nullptr);
    EXPECT_EQ(Level()->score, 1);
    EXPECT_EQ(plat::PrefStore::Instance().GetInt("Player_Coin"), 5 + c.added);
    // A second coin adds as much again.
    plat::Eng().Instantiate("Coin", p->object->Position());
    Step();
    EXPECT_EQ(Level()->score, 2);
    EXPECT_EQ(plat::PrefStore::Instance().GetInt("Player_Coin"), 5 + 2 * c.added);
    // Already saved: quitting now keeps the coins picked up.
    const std::string file = plat::PrefStore::Instance().Path();
    plat::PrefStore::Instance().Close();
    plat::PrefStore::Instance().Open(file);
    EXPECT_EQ(plat::PrefStore::Instance().GetInt("Player_Coin"), 5 + 2 * c.added);
  }
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(PlayerTest, ACoinAtTheLargestBalanceKeepsItInsteadOfWrappingToADebt) {
  for (const char* name : {"knight", "lizard"}) {
    SCOPED_TRACE(name);
    plat::Eng().Reset();
    FreshPrefs();
    plat::PrefStore::Instance().SetInt("Player_Coin", INT32_MAX - 1);
    Player* p = StartLevel(name);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 3; ++i) {
      plat::Eng().Instantiate("Coin", p->object->Position());
      Step();
    }
    EXPECT_EQ(Level()->score, 3);
    EXPECT_EQ(plat::PrefStore::Instance().GetInt("Player_Coin"), INT32_MAX);
  }
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(PlayerTest, AHealthElixirHealsPastTheCapUntilTheNextFrameStep) {
  Player* p = StartLevel();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->max_entity_health, 10.f);

  // At full health: drunk, gone, no change.
  plat::Ref<plat::Object> first = plat::Eng().Instantiate("Elixr_Health", p->object->Position());
  ASSERT_NE(first.get(), nullptr);
  ASSERT_EQ(first->GetComponent<Elixr>()->effect_number, 3.f);
  Step();
  EXPECT_EQ(first.get(), nullptr);
  EXPECT_EQ(p->entity_health, 10.f);
  Step();
  EXPECT_TRUE(plat::Eng().FindAllWithTag("Elixr").empty());

  // At 9 of 10, +3: 12 until the next frame step, then the cap.
  p->entity_health = 9;
  plat::Object* second = plat::Eng().Instantiate("Elixr_Health", p->object->Position() + plat::Vec3(200, 0, 0));
  p->OnTriggerEnter(second->GetComponent<plat::Collider>());
  EXPECT_EQ(p->entity_health, 12.f);
  Step();
  EXPECT_EQ(p->entity_health, 10.f);
  EXPECT_TRUE(plat::Eng().FindAllWithTag("Elixr").empty());

  // Through a real contact at 9 of 10, the frame ends capped.
  p->entity_health = 9;
  plat::Eng().Instantiate("Elixr_Health", p->object->Position());
  Step();
  EXPECT_EQ(p->entity_health, 10.f);
  EXPECT_EQ(Plays(FinishTrace(), "Drinking"), 3);
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(PlayerTest, DeathRepeatsGameOverUntilTheBehaviourGoesAndReportsTheLossOnce) {
  Player* p = StartLevel();
  ASSERT_NE(p, nullptr);
  plat::Object* body = p->object;
  const plat::Ref<plat::Object> body_ref = body;
  plat::Object* weapon = body->Child(0);
  plat::Object* light = body->Child(1);
  ASSERT_EQ(light->name, "Light");
  Level()->score = 4;
  p->Attack();  // dies mid-swing: the sword goes too
  Step(2);
  ASSERT_TRUE(weapon->ActiveSelf());

  auto count_blood = [] {
    int n = 0;
    for (const auto& o : plat::Eng().Objects()) n += !o->IsDestroyed() && o->name == "Blood_Player";
    return n;
  };
  p->DealDamage(10);
  EXPECT_EQ(p->entity_health, 0.f);
  EXPECT_EQ(Level()->GameOverCalls(), 0) << "the death rule acts at the frame step";
  Step();
  EXPECT_EQ(Level()->GameOverCalls(), 1);
  EXPECT_EQ(Level()->state, LevelManager::LevelState::GameOver);
  EXPECT_EQ(count_blood(), 1);
  EXPECT_FALSE(weapon->ActiveSelf());
  EXPECT_FALSE(light->ActiveSelf());
  EXPECT_FALSE(body->GetComponent<plat::SpriteRenderer>()->enabled);
  for (plat::BoxCollider* box : body->GetComponents<plat::BoxCollider>()) EXPECT_FALSE(box->Enabled());
  for (const auto& o : plat::Eng().Objects()) {
    if (o->name == "Blood_Player") {
      EXPECT_EQ(o->Parent(), nullptr) << "the player's blood has no parent";
    }
  }

  // Every frame step until the behaviour goes (0.1 s) repeats the sequence.
  Step();
  EXPECT_EQ(Level()->GameOverCalls(), 2);
  EXPECT_EQ(count_blood(), 2);
  Step(30);
  const int calls = Level()->GameOverCalls();
  EXPECT_GE(calls, 6);
  EXPECT_LE(calls, 7);
  EXPECT_EQ(count_blood(), calls);
  Step(30);
  EXPECT_EQ(Level()->GameOverCalls(), calls) << "no more once the behaviour is gone";
  ASSERT_NE(body_ref.get(), nullptr) << "only the behaviour goes";
  EXPECT_EQ(body->GetComponent<Player>(), nullptr);

  // The singleton still reads the dead character.
  ASSERT_EQ(Player::player_instance.get(), p);
  EXPECT_EQ(p->entity_health, 0.f);

  int lost = 0;
  for (const json& e : AnalyticsEvents()) lost += e.value("status", "") == "fail";
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(Plays(FinishTrace(), "GameOver"), calls);
  EXPECT_EQ(plat::PrefStore::Instance().GetInt("DarkCastle_Score"), 4);

  // The attack key after death: the dead character does not swing.
  p->Attack();
  Step(30);
  EXPECT_FALSE(weapon->ActiveSelf());
  EXPECT_TRUE(Errors().empty()) << LogText();
}

TEST_F(PlayerTest, TheSpawnerFindsTheEquippedCharacterByItsExactName) {
  json players = json::array({{{"player_name", "knight"}, {"player_object", "knight"}},
                               {{"player_name", "lizard"}, {"player_object", "knight"}},
                               {{"player_name", "lizard"}, {"player_object", "Coin"}}});
  plat::Object* spawn = Build(json::array({{{"name", "Spawn"},
                                           {"active", false},
                                           {"components", json::array({{{"type", "Player_Spawner"}, {"players", players}}})}}}));
  ASSERT_NE(spawn, nullptr) << LogText();
  auto* spawner = spawn->GetComponent<Player_Spawner>();
  ASSERT_NE(spawner, nullptr);
  EXPECT_EQ(spawner->FindPlayer("knight"), 0);
  EXPECT_EQ(spawner->FindPlayer("lizard"), 1) << "the first entry of the name";
  EXPECT_TRUE(Errors().empty()) << LogText();
  for (const std::string name : {"Knight", "", "wizard"}) {
    log.clear();
    EXPECT_EQ(spawner->FindPlayer(name), -1);
    EXPECT_EQ(LogCount("Cannot find player with name: " + name), 1) << LogText();
    EXPECT_EQ(Errors().size(), 1u);
  }

  // Shown with an unknown character equipped: no character, the error logged.
  log.clear();
  plat::PrefStore::Instance().SetString("Selected_Character", "holypig");
  spawn->SetActive(true);
  Step(2);
  EXPECT_EQ(Player::player_instance.get(), nullptr);
  EXPECT_TRUE(plat::Eng().FindAllWithTag("Player").empty());
  EXPECT_EQ(LogCount("Cannot find player with name: holypig"), 1) << LogText();
}

}  // namespace
