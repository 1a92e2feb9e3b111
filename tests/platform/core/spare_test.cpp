// Spares: a template built ahead between frames, detached, and adopted by its next placement.
// What the placement makes must be what a fresh build makes (objects, their order, ids, fields,
// colliders and what waking draws), building ahead must leave the game untouched, and a spare
// that is never placed must be freed.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/random.h"
#include "platform/render/scene_view.h"
#include "support/game_fixture.h"
#include "world/levels.h"

using namespace plat;
using nlohmann::json;

namespace {

// Counts the probes alive and how many woke, so that a spare's objects can be seen without
// reaching into the loader.
class SpareProbe : public Behaviour {
 public:
  static int alive;
  static int awoken;
  float weight = 0;
  SpareProbe() { ++alive; }
  ~SpareProbe() override { --alive; }
  void Awake() override { ++awoken; }
  void LoadFields(Fields& f) override { f.Get("weight", weight); }
};
int SpareProbe::alive = 0;
int SpareProbe::awoken = 0;

// The path of `o` below its root.
std::string PathOf(const Object* o) {
  std::string path;
  for (; o->Parent(); o = o->Parent()) path = "/" + o->name + path;
  return path.empty() ? "." : path;
}

// Everything a placement made, in the engine's order: each object of `placed` as it stands in
// the object list (ids counted from the first), its fields and place, its components with what
// the game reads of them, and each collider's place in the engine's collider list (counted from
// the first collider of the placement).
std::string Fingerprint(const Object* placed) {
  const auto& objects = Eng().Objects();
  size_t first = objects.size();
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].get() == placed) first = i;
  const auto& colliders = Eng().Colliders();
  size_t first_collider = colliders.size();
  std::string out;
  for (size_t i = first; i < objects.size(); ++i) {
    const Object* o = objects[i].get();
    if (o != placed && !o->IsChildOf(placed)) continue;
    const Vec3 p = o->Position();
    out += std::to_string(o->Id() - placed->Id()) + " " + PathOf(o) + " " + o->tag + " " +
           std::to_string(o->layer) + (o->ActiveInHierarchy() ? " shown" : " hidden") + " @" + std::to_string(p.x) +
           "," + std::to_string(p.y) + "\n";
    for (const auto& c : o->Components()) {
      const Component& comp = *c;
      out += std::string("  ") + typeid(comp).name();
      if (auto* b = dynamic_cast<const Behaviour*>(&comp)) out += b->Awoken() ? " awoken" : " asleep";
      if (auto* s = dynamic_cast<const SpriteRenderer*>(&comp)) out += " " + s->sprite + " " + std::to_string(s->order);
      if (auto* col = dynamic_cast<const Collider*>(&comp)) {
        size_t slot = colliders.size();
        for (size_t k = 0; k < colliders.size(); ++k)
          if (colliders[k] == col) slot = k;
        if (first_collider == colliders.size()) first_collider = slot;
        out += " collider " + std::to_string(slot - first_collider) + (col->InWorld() ? " in world " : " out ") +
               std::to_string(col->size.x) + "x" + std::to_string(col->size.y) + (col->isTrigger ? " trigger" : "");
      }
      if (auto* probe = dynamic_cast<const SpareProbe*>(&comp)) out += " weight " + std::to_string(probe->weight);
      out += "\n";
    }
  }
  return out;
}

class SpareTest : public gloomtest::GameFixture {
 protected:
  void TearDown() override {
    GameFixture::TearDown();
    EXPECT_EQ(SpareProbe::alive, 0) << "a spare outlived the test";
  }
  // Frames until the spare of `name` is ready (at most `limit`); returns how many it took.
  int StepUntilReady(const std::string& name, int limit = 200) {
    int frames = 0;
    while (!Eng().SpareReady(name) && frames < limit) {
      Step();
      ++frames;
    }
    return frames;
  }
  // A placement of `name` under `seed` (from the spare when one is ready), its fingerprint,
  // then gone again.
  std::string Placement(const std::string& name, uint32_t seed, Vec3 at) {
    Random::Seed(seed);
    Object* placed = Eng().Instantiate(name, at);
    EXPECT_NE(placed, nullptr);
    if (!placed) return "";
    const std::string print = Fingerprint(placed);
    Eng().Destroy(placed);
    Step();
    return print;
  }
};

// Every chunk that may follow another, in the three levels: placed from its spare it is what a
// fresh placement makes, down to the looks its floor cells draw when they wake; while the spare
// is built the game sees nothing of it (no object, no draw, no log line).
TEST_F(SpareTest, AChunkPlacedFromItsSpareIsWhatAFreshBuildMakes) {
  const Vec3 at{640, -16, 0};
  for (const gloomtest::LevelCase& level : gloomtest::Levels())
    for (const std::string& chunk : level.followers) {
      SCOPED_TRACE(chunk);
      const std::string fresh = Placement(chunk, 99, at);
      ASSERT_FALSE(fresh.empty());

      Eng().KeepSpare(chunk);
      const size_t objects = Eng().ObjectCount();
      const size_t lines = log.size();
      uint64_t a = 0, b = 0, a_after = 0, b_after = 0;
      Random::State(a, b);
      const int frames = StepUntilReady(chunk);
      ASSERT_TRUE(Eng().SpareReady(chunk)) << "not ready after " << frames << " frames";
      EXPECT_EQ(Eng().ObjectCount(), objects);
      EXPECT_EQ(log.size(), lines) << LogText();
      Random::State(a_after, b_after);
      EXPECT_TRUE(a == a_after && b == b_after) << "building the spare drew at random";

      Random::Seed(99);
      Object* placed = Eng().Instantiate(chunk, at);
      ASSERT_NE(placed, nullptr);
      EXPECT_FALSE(Eng().SpareReady(chunk));
      EXPECT_EQ(Fingerprint(placed), fresh);
      Eng().Destroy(placed);
      Eng().UnloadScene();  // the spare being rebuilt goes too
      Step();
    }
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// A placement that comes before the spare is complete, or that puts the template under a
// parent, builds afresh and leaves the spare as it was; the spare is adopted by the next
// placement without a parent, and is then built again.
TEST_F(SpareTest, PlacementsTheSpareCannotServeBuildAfresh) {
  const std::string chunk = gloomtest::Levels().front().followers.front();
  const Vec3 at{320, 0, 0};
  const std::string fresh = Placement(chunk, 3, at);

  Eng().KeepSpare(chunk);
  Step();
  ASSERT_FALSE(Eng().SpareReady(chunk)) << "the case needs a spare still being built";
  EXPECT_EQ(Placement(chunk, 3, at), fresh);

  StepUntilReady(chunk);
  ASSERT_TRUE(Eng().SpareReady(chunk));
  Object* holder = Eng().CreateObject("Holder");
  Random::Seed(3);
  Object* held = Eng().Instantiate(chunk, at, holder);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Parent(), holder);
  EXPECT_TRUE(Eng().SpareReady(chunk));
  Eng().Destroy(holder);
  Step();

  EXPECT_EQ(Placement(chunk, 3, at), fresh);
  EXPECT_FALSE(Eng().SpareReady(chunk));
  StepUntilReady(chunk);
  EXPECT_TRUE(Eng().SpareReady(chunk));
  EXPECT_EQ(Placement(chunk, 3, at), fresh);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// A spare is built but never woken, and one that is never placed is freed when the scene goes
// or the engine is reset.
TEST_F(SpareTest, ASpareNeverPlacedIsFreed) {
  const json probe = {{"type", "SpareProbe"}, {"weight", 2.5}};
  const json data = {{"name", "Probed"},
                     {"components", {probe}},
                     {"children", {{{"name", "A"}, {"components", {probe}}}, {{"name", "B"}, {"components", {probe}}}}}};
  Registry::Get().Add<SpareProbe>("SpareProbe");
  const std::string name = WriteTemplate("Probed", data);
  struct Case {
    const char* how;
    void (*drop)();
  };
  const Case cases[] = {
      {"scene unloaded", [] { Eng().UnloadScene(); }},
      {"engine reset", [] { Eng().Reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    SpareProbe::awoken = 0;
    Eng().Destroy(Eng().Instantiate(name, {}));  // prepares the template
    Step();
    ASSERT_EQ(SpareProbe::alive, 0);
    SpareProbe::awoken = 0;
    Eng().KeepSpare(name);
    StepUntilReady(name);
    ASSERT_TRUE(Eng().SpareReady(name));
    EXPECT_EQ(SpareProbe::alive, 3);
    EXPECT_EQ(SpareProbe::awoken, 0);
    c.drop();
    EXPECT_EQ(SpareProbe::alive, 0);
    EXPECT_FALSE(Eng().SpareReady(name));
    Step(5);
    EXPECT_EQ(SpareProbe::alive, 0) << "a spare was built again after it was dropped";
  }
  // Adopted, the probes wake as a fresh build's do.
  Eng().KeepSpare(name);
  Eng().Destroy(Eng().Instantiate(name, {}));
  Step();
  StepUntilReady(name);
  SpareProbe::awoken = 0;
  Object* placed = Eng().Instantiate(name, {});
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(SpareProbe::awoken, 3);
  EXPECT_EQ(placed->Child(1)->GetComponent<SpareProbe>()->weight, 2.5f);
}

// A template whose fault shows only when it is built (a component's unknown field) gets no
// spare: building ahead reports nothing, and every placement reports the fault as before.
TEST_F(SpareTest, ATemplateWithFaultsIsReportedByEachPlacementNotByItsSpare) {
  Registry::Get().Add<SpareProbe>("SpareProbe");
  const std::string name =
      WriteTemplate("Faulty", {{"name", "Faulty"}, {"components", {{{"type", "SpareProbe"}, {"wieght", 1}}}}});
  for (int placement = 0; placement < 2; ++placement) {
    SCOPED_TRACE(placement);
    Eng().KeepSpare(name);
    const size_t lines = log.size();
    Step(20);
    EXPECT_EQ(log.size(), lines) << LogText();
    EXPECT_FALSE(Eng().SpareReady(name));
    EXPECT_EQ(Eng().Instantiate(name, {}), nullptr);
    EXPECT_NE(LogText().find("unknown field \"wieght\""), std::string::npos) << LogText();
    log.clear();
  }
  EXPECT_EQ(SpareProbe::alive, 0);
}

}  // namespace
