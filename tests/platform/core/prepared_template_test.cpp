// Templates placed from their prepared form (read once, built many times) and read ahead when a
// scene loads: what they build must be what building from the data builds, and every fault must
// be reported as it was, where it was.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/json_file.h"
#include "platform/core/paths.h"
#include "platform/physics/physics.h"
#include "platform/core/random.h"
#include "platform/render/scene_view.h"
#include "platform/core/tiled.h"
#include "world/tileset.h"
#include "support/asset_folder_test.h"
#include "support/game_fixture.h"
#include "world/levels.h"

using namespace plat;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Fields of every kind a template can give, references by path included.
class PreparedProbe : public Behaviour {
 public:
  float speed = 0;
  std::string label;
  std::vector<std::string> kinds;
  std::string spawn;
  Ref<Object> target;
  std::vector<Ref<Object>> points;
  void LoadFields(Fields& f) override {
    f.Get("speed", speed);
    f.Get("label", label);
    f.Get("kinds", kinds);
    f.Template("spawn", spawn);
    f.ObjectRef("target", target);
    f.ObjectRefs("points", points);
  }
};

// The path of `o` below `root` ("" for the root itself).
std::string PathBelow(const Object* o, const Object* root) {
  std::string path;
  for (; o && o != root; o = o->Parent()) path = "/" + o->name + path;
  return o ? path : "(outside)";
}

void CollectIds(const Object* o, std::vector<uint64_t>& out) {
  out.push_back(o->Id());
  for (const Object* c : o->Children()) CollectIds(c, out);
}

// Two trees hold the same objects: names, tags, layers, shown flags, places, and components of
// the same types in the same order with the same fields where the engine can read them back.
void ExpectSameTree(const Object* a, const Object* b, const Object* root_a, const Object* root_b,
                    const std::string& path) {
  SCOPED_TRACE(path);
  EXPECT_EQ(a->name, b->name);
  EXPECT_EQ(a->tag, b->tag);
  EXPECT_EQ(a->layer, b->layer);
  EXPECT_EQ(a->ActiveSelf(), b->ActiveSelf());
  if (a != root_a) {
    EXPECT_EQ(a->LocalPosition().x, b->LocalPosition().x);
    EXPECT_EQ(a->LocalPosition().y, b->LocalPosition().y);
    EXPECT_EQ(a->LocalPosition().z, b->LocalPosition().z);
  }
  EXPECT_EQ(a->LocalScale().x, b->LocalScale().x);
  EXPECT_EQ(a->LocalScale().y, b->LocalScale().y);
  EXPECT_EQ(a->RotationY(), b->RotationY());
  ASSERT_EQ(a->Components().size(), b->Components().size());
  for (size_t i = 0; i < a->Components().size(); ++i) {
    const Component* ca = a->Components()[i].get();
    const Component* cb = b->Components()[i].get();
    ASSERT_EQ(typeid(*ca), typeid(*cb)) << "component " << i;
    EXPECT_EQ(ca->enabled, cb->enabled);
    if (auto* x = dynamic_cast<const Collider*>(ca)) {
      auto* y = dynamic_cast<const Collider*>(cb);
      EXPECT_EQ(x->shape, y->shape);
      EXPECT_EQ(x->size.x, y->size.x);
      EXPECT_EQ(x->size.y, y->size.y);
      EXPECT_EQ(x->offset.x, y->offset.x);
      EXPECT_EQ(x->offset.y, y->offset.y);
      EXPECT_EQ(x->radius, y->radius);
      EXPECT_EQ(x->isTrigger, y->isTrigger);
      EXPECT_EQ(x->Enabled(), y->Enabled());
      EXPECT_EQ(x->InWorld(), y->InWorld());
    }
    if (auto* x = dynamic_cast<const SpriteRenderer*>(ca)) {
      auto* y = dynamic_cast<const SpriteRenderer*>(cb);
      EXPECT_EQ(x->sprite, y->sprite);
      EXPECT_EQ(x->flipX, y->flipX);
      EXPECT_EQ(x->order, y->order);
      EXPECT_EQ(x->sortingLayer, y->sortingLayer);
    }
    if (auto* x = dynamic_cast<const PreparedProbe*>(ca)) {
      auto* y = dynamic_cast<const PreparedProbe*>(cb);
      EXPECT_EQ(x->speed, y->speed);
      EXPECT_EQ(x->label, y->label);
      EXPECT_EQ(x->kinds, y->kinds);
      EXPECT_EQ(x->spawn, y->spawn);
      EXPECT_EQ(PathBelow(x->target.get(), root_a), PathBelow(y->target.get(), root_b));
      ASSERT_EQ(x->points.size(), y->points.size());
      for (size_t p = 0; p < x->points.size(); ++p)
        EXPECT_EQ(PathBelow(x->points[p].get(), root_a), PathBelow(y->points[p].get(), root_b));
    }
  }
  ASSERT_EQ(a->ChildCount(), b->ChildCount());
  for (int i = 0; i < a->ChildCount(); ++i)
    ExpectSameTree(a->Child(i), b->Child(i), root_a, root_b, path + "/" + a->Child(i)->name);
}

// Objects of one tree were made in the order the tree lists them, as the builder goes.
void ExpectMadeInOrder(const Object* root) {
  std::vector<uint64_t> ids;
  CollectIds(root, ids);
  for (size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]) << "object " << i;
}

class PreparedChunkTest : public gloomtest::GameFixture {};

// Every chunk that follows another in the three levels, and the things a chunk is filled with,
// placed twice from the prepared template and once from the map's own data, each from the same
// seed: waking draws at random (a floor cell's look), so equal looks mean equal draws too.
TEST_F(PreparedChunkTest, APlacedChunkEqualsOneBuiltFromItsData) {
  std::vector<std::string> names = {"Coin", "Chest_Treasure", "Chest_Mimic", "Enemy_Skeleton", "Trap_Spike",
                                    "Breakable_Wall"};
  for (const gloomtest::LevelCase& level : gloomtest::Levels())
    for (const std::string& chunk : level.followers) names.push_back(chunk);
  float x = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    json data;
    std::string file = ChunkPath(name);
    if (fs::exists(file)) {
      ASSERT_TRUE(TiledMapToObject(file, name, data));
    } else {
      file = TemplatePath(name);
      ASSERT_TRUE(ReadJsonFile(file, data));
    }
    const int colliders_before = Eng().physics().ColliderCount();
    Random::Seed(77);
    Object* plain = Eng().InstantiateJson(data, file, {x, 0, 0}, nullptr);
    ASSERT_NE(plain, nullptr);
    const int plain_colliders = Eng().physics().ColliderCount() - colliders_before;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first placement" : "second placement");
      const int before = Eng().physics().ColliderCount();
      Random::Seed(77);
      Object* placed = Eng().Instantiate(name, {x, 0, 0});
      ASSERT_NE(placed, nullptr);
      EXPECT_EQ(Eng().physics().ColliderCount() - before, plain_colliders);
      EXPECT_EQ(placed->Position().x, plain->Position().x);
      ExpectSameTree(placed, plain, placed, plain, name);
      ExpectMadeInOrder(placed);
      Eng().Destroy(placed);
    }
    Eng().Destroy(plain);
    Step();
    x += 1000;
  }
  const std::vector<std::string> errors = Errors();
  EXPECT_TRUE(errors.empty()) << errors.front();
}

class PreparedTemplateTest : public gloomtest::AssetFolderTest {
 protected:
  void SetUp() override {
    plat::Registry::Get().Add<PreparedProbe>("PreparedProbe");
    UseAssetFolder(fs::temp_directory_path() / ("gloomrun_prepared_" + std::to_string(::getpid())),
                   {"scenes", "templates", "chunks"});
  }
  std::string AllErrors() const {
    std::string all;
    for (const std::string& e : errors) all += e + "\n";
    return all;
  }
};

// Nested instances with overrides, "fields" laid over a component, references inside and out
// of an instance, layers by name, turned, scaled and hidden objects.
TEST_F(PreparedTemplateTest, EveryKindOfFieldBuildsAsFromTheData) {
  Write("templates/Part.json", R"({"name": "Part", "components": [{"type": "PreparedProbe", "speed": 1,
      "target": "Tip", "points": ["/Base", "Tip"]}], "children": [{"name": "Tip", "position": [3, 4]}]})");
  Write("templates/Spawned.json", R"({"name": "Spawned"})");
  Write("templates/Whole.json", R"({"name": "Whole", "tag": "Enemy", "layer": 2, "components": [
      {"type": "PreparedProbe", "fields": {"speed": 2.5, "label": "x"}, "kinds": " a, b ,,c,", "spawn": "Spawned",
       "target": "Arm/Hand", "points": ["Base", "Arm"]},
      {"type": "BoxCollider", "size": [8, 4], "offset": [1, 2], "isTrigger": true}],
      "children": [
        {"name": "Base", "position": [1, 2, 3], "scale": [2, 3], "rotation": 180},
        {"name": "Arm", "active": false, "children": [{"name": "Hand", "position": [-5, 0]}]},
        {"name": "Fitted", "template": "Part", "position": [10, 0], "override": {"PreparedProbe": {"label": "over"}}}]})");
  json data;
  ASSERT_TRUE(ReadJsonFile((dir / "templates/Whole.json").string(), data));
  Object* plain = Eng().InstantiateJson(data, (dir / "templates/Whole.json").string(), {5, 6, 0}, nullptr);
  ASSERT_NE(plain, nullptr) << AllErrors();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Object* placed = Eng().Instantiate("Whole", {5, 6, 0});
    ASSERT_NE(placed, nullptr) << AllErrors();
    ExpectSameTree(placed, plain, placed, plain, "Whole");
    ExpectMadeInOrder(placed);
    auto* probe = placed->GetComponent<PreparedProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->kinds, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(probe->label, "x");
    auto* inner = placed->Child(2)->GetComponent<PreparedProbe>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->label, "over");
    EXPECT_EQ(PathBelow(inner->target.get(), placed), "/Fitted/Tip");
    ASSERT_EQ(inner->points.size(), 2u);
    // References inside the instance are resolved first, then "/Base" in the outer file.
    EXPECT_EQ(PathBelow(inner->points[0].get(), placed), "/Fitted/Tip");
    EXPECT_EQ(PathBelow(inner->points[1].get(), placed), "/Base") << "\"/\" names an object of the outer file";
  }
  EXPECT_TRUE(errors.empty()) << AllErrors();
}

// A fault found while reading fields is reported at every placement, in the words of the plain
// builder; a fault of the template's shape too, and neither leaves anything behind.
TEST_F(PreparedTemplateTest, FaultsAreReportedAtEveryPlacementAsBefore) {
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {R"({"name": "T", "children": [{"name": "C", "components": [{"type": "PreparedProbe", "speed": "fast"}]}]})",
       "T.json: T/C: PreparedProbe: field \"speed\": expected a number"},
      {R"({"name": "T", "components": [{"type": "PreparedProbe", "spawn": "Nowhere"}]})",
       "field \"spawn\": no such template \"Nowhere\""},
      {R"({"name": "T", "components": [{"type": "PreparedProbe", "sped": 1}]})",
       "T: PreparedProbe: unknown field \"sped\""},
      {R"({"name": "T", "components": [{"type": "PreparedProbe", "target": "Missing"}]})",
       "field \"target\": no object at path \"Missing\""},
      {R"({"name": "T", "children": [{"name": "N", "template": "Nested"}]})", "no such template \"Nested\""},
      {R"({"name": "T", "layer": "NoSuchLayer"})", "field \"layer\": unknown layer"},
      {R"({"name": "T", "bogus": 1})", "T: unknown field \"bogus\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write("templates/T.json", c.text);
    Eng().Reset();  // drops the cached template
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      errors.clear();
      EXPECT_EQ(Eng().Instantiate("T", {}), nullptr);
      EXPECT_NE(AllErrors().find(c.expect), std::string::npos) << AllErrors();
      EXPECT_EQ(Eng().ObjectCount(), 0u);
    }
  }
}

// Reading ahead is quiet: a broken template a scene names is reported when it is placed, not
// when the scene loads, and a good one places as it would have.
TEST_F(PreparedTemplateTest, ReadingAheadReportsNothingOfItsOwn) {
  Write("templates/Good.json", R"({"name": "Good", "children": [{"name": "Inside"}]})");
  Write("templates/Broken.json", R"({"name": "Broken", )");
  Write("chunks/Bad_Map.tmj", R"({"width": 1})");
  Write("scenes/S.json", R"({"objects": [{"name": "Spawner", "components": [
      {"type": "PreparedProbe", "kinds": "Good, Broken, Bad_Map", "label": "Good"}]}]})");
  ASSERT_TRUE(Eng().LoadSceneNow("S"));
  ASSERT_TRUE(Eng().LoadSceneNow("S"));  // the second load takes in what the first read ahead
  Eng().Step();
  EXPECT_TRUE(errors.empty()) << AllErrors();
  Object* good = Eng().Instantiate("Good", {});
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->ChildCount(), 1);
  EXPECT_EQ(Eng().Instantiate("Broken", {}), nullptr);
  EXPECT_EQ(Eng().Instantiate("Bad_Map", {}), nullptr);
  EXPECT_NE(AllErrors().find("Cannot load the template \"Broken\""), std::string::npos) << AllErrors();
  EXPECT_NE(AllErrors().find("Cannot load the chunk map \"Bad_Map\""), std::string::npos) << AllErrors();
}

}  // namespace
