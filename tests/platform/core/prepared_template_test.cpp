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

// A template's data as a file holds it: its JSON, or its chunk map converted.
json TemplateJson(const std::string& name) {
  json data;
  if (fs::exists(ChunkPath(name))) EXPECT_TRUE(TiledMapToObject(ChunkPath(name), name, data)) << name;
  else EXPECT_TRUE(ReadJsonFile(TemplatePath(name), data)) << name;
  return data;
}

// What an entry of a file stands for: itself, or for a template instance its template with the
// instance's own fields on top and its overrides laid into the components they name.
json Expanded(const json& d) {
  if (!d.is_object() || !d.contains("template")) return d;
  json out = TemplateJson(d["template"].get<std::string>());
  for (auto& [k, v] : d.items())
    if (k != "template" && k != "override") out[k] = v;
  if (d.contains("override"))
    for (auto& [type, fields] : d["override"].items())
      for (json& c : out["components"])
        if (c["type"] == type) {
          for (auto& [k, v] : fields.items()) c[k] = v;
          break;
        }
  return Expanded(out);
}

// A component's field as its entry gives it ("fields" laid over the entry), or null.
json FieldOf(const json& c, const char* name) {
  if (c.contains("fields") && c["fields"].contains(name)) return c["fields"][name];
  return c.contains(name) ? c[name] : json();
}

Vec3 VecOf(const json& v, Vec3 otherwise) {
  if (!v.is_array()) return otherwise;
  return {v[0].get<float>(), v[1].get<float>(), v.size() == 3 ? v[2].get<float>() : otherwise.z};
}

// `o` holds what its data says: name, tag, layer, shown flag, place, components of the types
// the data names in its order (sprites' drawing order and colliders' shapes, which nothing
// changes on waking, as the data gives them), and children likewise. The root's place is where
// it was put, not what its data says.
void ExpectBuiltAsData(const Object* o, const json& raw, bool root, const std::string& path) {
  SCOPED_TRACE(path);
  const json d = Expanded(raw);
  EXPECT_EQ(o->name, d.value("name", "Object"));
  EXPECT_EQ(o->tag, d.value("tag", "Untagged"));
  int layer = 0;
  if (d.contains("layer")) layer = d["layer"].is_string() ? Layers::FromName(d["layer"]) : d["layer"].get<int>();
  EXPECT_EQ(o->layer, layer);
  EXPECT_EQ(o->ActiveSelf(), d.value("active", true));
  if (!root) {
    const Vec3 at = VecOf(d.value("position", json()), Vec3{0, 0, 0});
    EXPECT_EQ(o->LocalPosition().x, at.x);
    EXPECT_EQ(o->LocalPosition().y, at.y);
    EXPECT_EQ(o->LocalPosition().z, at.z);
  }
  const Vec3 scale = VecOf(d.value("scale", json()), Vec3{1, 1, 1});
  EXPECT_EQ(o->LocalScale().x, scale.x);
  EXPECT_EQ(o->LocalScale().y, scale.y);
  EXPECT_EQ(o->RotationY(), d.value("rotation", 0.f));
  const json comps = d.value("components", json::array());
  ASSERT_EQ(o->Components().size(), comps.size());
  for (size_t i = 0; i < comps.size(); ++i) {
    const Component* c = o->Components()[i].get();
    const std::string type = comps[i]["type"];
    SCOPED_TRACE(type);
    std::unique_ptr<Component> like = Registry::Get().Create(type);
    ASSERT_NE(like, nullptr);
    const Component& made = *like;
    EXPECT_EQ(typeid(*c), typeid(made));
    if (auto* sprite = dynamic_cast<const SpriteRenderer*>(c)) {
      if (json order = FieldOf(comps[i], "order"); !order.is_null()) {
        EXPECT_EQ(sprite->order, order.get<int>());
      }
    }
    if (auto* box = dynamic_cast<const BoxCollider*>(c)) {
      if (json size = FieldOf(comps[i], "size"); !size.is_null()) {
        EXPECT_EQ(box->size.x, size[0].get<float>());
        EXPECT_EQ(box->size.y, size[1].get<float>());
      }
      const Vec3 offset = VecOf(FieldOf(comps[i], "offset"), Vec3{0, 0, 0});
      EXPECT_EQ(box->offset.x, offset.x);
      EXPECT_EQ(box->offset.y, offset.y);
      EXPECT_EQ(box->isTrigger, FieldOf(comps[i], "isTrigger").is_boolean() && FieldOf(comps[i], "isTrigger").get<bool>());
    }
  }
  const json children = d.value("children", json::array());
  ASSERT_EQ(size_t(o->ChildCount()), children.size());
  for (size_t i = 0; i < children.size(); ++i)
    ExpectBuiltAsData(o->Child(int(i)), children[i], false, path + "/" + o->Child(int(i))->name);
}

// Objects of one tree were made in the order the tree lists them, as the builder goes.
void ExpectMadeInOrder(const Object* root) {
  std::vector<uint64_t> ids;
  CollectIds(root, ids);
  for (size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]) << "object " << i;
}

class PreparedChunkTest : public gloomtest::GameFixture {};

// Every chunk that follows another in the three levels, and the things a chunk is filled with:
// each placement (the first prepares the template, the next build from what was prepared) builds
// what the file says, and from the same seed the same draws (a floor cell's look is drawn at
// random when it wakes).
TEST_F(PreparedChunkTest, EveryPlacementBuildsWhatItsFileSays) {
  std::vector<std::string> names = {"Coin", "Chest_Treasure", "Chest_Mimic", "Enemy_Skeleton", "Trap_Spike",
                                    "Breakable_Wall"};
  for (const gloomtest::LevelCase& level : gloomtest::Levels())
    for (const std::string& chunk : level.followers) names.push_back(chunk);
  float x = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const json data = TemplateJson(name);
    std::vector<std::string> looks;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first placement" : "second placement");
      Random::Seed(77);
      Object* placed = Eng().Instantiate(name, {x, 0, 0});
      ASSERT_NE(placed, nullptr);
      EXPECT_EQ(placed->Position().x, x);
      ExpectBuiltAsData(placed, data, true, name);
      ExpectMadeInOrder(placed);
      std::string look;
      for (const Object* cell : placed->Children())
        if (auto* sprite = cell->GetComponent<SpriteRenderer>()) look += sprite->sprite + " ";
      looks.push_back(look);
      Eng().Destroy(placed);
      Step();
    }
    EXPECT_EQ(looks[0], looks[1]);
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

// The Whole template of the test below, as its file says, wherever it was put. Its part's "/Base"
// names the object of that name in the outermost file: Whole's own child when Whole is placed,
// the scene's when a scene holds it.
void ExpectWhole(Object* whole, Vec3 at, const Object* outer_base) {
  EXPECT_EQ(whole->name, "Whole");
  EXPECT_EQ(whole->tag, "Enemy");
  EXPECT_EQ(whole->layer, 2);
  EXPECT_EQ(whole->Position().x, at.x);
  EXPECT_EQ(whole->Position().y, at.y);
  ASSERT_EQ(whole->Components().size(), 2u);
  auto* probe = dynamic_cast<PreparedProbe*>(whole->Components()[0].get());
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->speed, 2.5f);
  EXPECT_EQ(probe->label, "x");
  EXPECT_EQ(probe->kinds, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(probe->spawn, "Spawned");
  EXPECT_EQ(PathBelow(probe->target.get(), whole), "/Arm/Hand");
  ASSERT_EQ(probe->points.size(), 2u);
  EXPECT_EQ(PathBelow(probe->points[0].get(), whole), "/Base");
  EXPECT_EQ(PathBelow(probe->points[1].get(), whole), "/Arm");
  auto* box = dynamic_cast<BoxCollider*>(whole->Components()[1].get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size.x, 8);
  EXPECT_EQ(box->size.y, 4);
  EXPECT_EQ(box->offset.x, 1);
  EXPECT_EQ(box->offset.y, 2);
  EXPECT_TRUE(box->isTrigger);
  EXPECT_TRUE(box->InWorld());
  ASSERT_EQ(whole->ChildCount(), 3);
  Object* base = whole->Child(0);
  EXPECT_EQ(base->name, "Base");
  EXPECT_EQ(base->LocalPosition().x, 1);
  EXPECT_EQ(base->LocalPosition().y, 2);
  EXPECT_EQ(base->LocalPosition().z, 3);
  EXPECT_EQ(base->LocalScale().x, 2);
  EXPECT_EQ(base->LocalScale().y, 3);
  EXPECT_EQ(base->LocalScale().z, 1);
  EXPECT_EQ(base->RotationY(), 180);
  Object* arm = whole->Child(1);
  EXPECT_FALSE(arm->ActiveSelf());
  ASSERT_EQ(arm->ChildCount(), 1);
  EXPECT_EQ(arm->Child(0)->LocalPosition().x, -5);
  EXPECT_FALSE(arm->Child(0)->ActiveInHierarchy());
  Object* fitted = whole->Child(2);
  EXPECT_EQ(fitted->name, "Fitted");
  EXPECT_EQ(fitted->LocalPosition().x, 10);
  ASSERT_EQ(fitted->ChildCount(), 1);
  EXPECT_EQ(fitted->Child(0)->LocalPosition().y, 4);
  auto* inner = fitted->GetComponent<PreparedProbe>();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->speed, 1);
  EXPECT_EQ(inner->label, "over");
  EXPECT_EQ(PathBelow(inner->target.get(), whole), "/Fitted/Tip");
  ASSERT_EQ(inner->points.size(), 2u);
  // References inside the instance are resolved first, then "/Base" in the outer file.
  EXPECT_EQ(PathBelow(inner->points[0].get(), whole), "/Fitted/Tip");
  EXPECT_EQ(inner->points[1].get(), outer_base) << "\"/\" names an object of the outermost file";
}

// Nested instances with overrides, "fields" laid over a component, references inside and out
// of an instance, layers by number, turned, scaled and hidden objects: placed as a template
// (again and again), handed over as data, and listed in a scene, it builds what its file says.
TEST_F(PreparedTemplateTest, EveryKindOfFieldBuildsAsTheDataSays) {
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
  Write("scenes/S.json", R"({"objects": [{"name": "Base"}, {"template": "Whole", "position": [7, 8]},
      {"name": "After", "components": [{"type": "PreparedProbe", "target": "Whole/Arm/Hand"}]}]})");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("placed, round " + std::to_string(round));
    Object* placed = Eng().Instantiate("Whole", {5, 6, 0});
    ASSERT_NE(placed, nullptr) << AllErrors();
    ExpectWhole(placed, {5, 6, 0}, placed->Child(0));
    ExpectBuiltAsData(placed, TemplateJson("Whole"), true, "Whole");
    ExpectMadeInOrder(placed);
  }
  {
    SCOPED_TRACE("handed over as data");
    Object* handed = Eng().InstantiateJson(TemplateJson("Whole"), (dir / "templates/Whole.json").string(), {-3, 1, 0},
                                           nullptr);
    ASSERT_NE(handed, nullptr) << AllErrors();
    ExpectWhole(handed, {-3, 1, 0}, handed->Child(0));
    ExpectMadeInOrder(handed);
  }
  {
    SCOPED_TRACE("listed in a scene");
    ASSERT_TRUE(Eng().LoadSceneNow("S")) << AllErrors();
    ASSERT_EQ(Eng().ObjectCount(), 8u);  // Base, Whole with its five, After
    Object* whole = Eng().Find("Whole");
    ASSERT_NE(whole, nullptr);
    Object* scene_base = Eng().Objects().front().get();
    EXPECT_EQ(scene_base->name, "Base");
    EXPECT_EQ(scene_base->Parent(), nullptr);
    ExpectWhole(whole, {7, 8, 0}, scene_base);
    EXPECT_EQ(scene_base->Id() + 1, whole->Id()) << "made in the order the scene lists them";
    auto* after = Eng().Find("After")->GetComponent<PreparedProbe>();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(PathBelow(after->target.get(), whole), "/Arm/Hand") << "scene paths start at its top-level objects";
  }
  EXPECT_TRUE(errors.empty()) << AllErrors();
}

// Whatever is wrong is reported at every placement, naming the file (a nested template's own,
// for what is wrong inside it), the object and the field, and leaves nothing behind.
TEST_F(PreparedTemplateTest, FaultsAreReportedAtEveryPlacement) {
  // Six levels of templates, each holding twelve of the next: far more objects than one load may make.
  for (int level = 0; level < 6; ++level) {
    std::string children;
    for (int i = 0; i < 12; ++i) children += std::string(i ? "," : "") + "{\"template\": \"Fan" + std::to_string(level + 1) + "\"}";
    Write("templates/Fan" + std::to_string(level) + ".json",
          "{\"name\": \"F\", \"children\": [" + (level < 5 ? children : "") + "]}");
  }
  Write("templates/Part.json", R"({"name": "Part", "components": [{"type": "PreparedProbe"}]})");
  Write("templates/Faulty.json", R"({"name": "Faulty", "components": [{"type": "Nope"}]})");
  Write("templates/Loop.json", R"({"name": "Loop", "children": [{"template": "T"}]})");
  Write("templates/Garbled.json", R"({"name": )");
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
      {R"({"name": "T", "layer": "NoSuchLayer"})", "T.json: T: field \"layer\": unknown layer \"NoSuchLayer\""},
      {R"({"name": "T", "bogus": 1})", "T: unknown field \"bogus\""},
      {R"({"name": 5})", "T.json: Object: field \"name\": expected a text, found 5"},
      {R"({"name": "T", "components": [{"type": "PreparedProbe", "fields": 3}]})",
       "T.json: T: PreparedProbe: field \"fields\": expected an object"},
      {R"({"name": "T", "children": [{"template": "Part", "override": {"Mover": {"speed": 1}}}]})",
       "T.json: T: field \"override\": the template \"Part\" has no component Mover"},
      {R"({"name": "T", "children": [{"template": "Faulty"}]})", "Faulty.json: Faulty: unknown component type \"Nope\""},
      {R"({"name": "T", "children": [{"template": "Loop"}]})",
       "the template \"T\" holds itself (\"T\" > \"Loop\" > \"T\")"},
      {R"({"name": "T", "children": [{"template": "Garbled"}]})",
       "T.json: T: field \"template\": Cannot load the template \"Garbled\": "},
      {R"({"name": "T", "children": [{"template": "Fan0"}]})", "Fan5.json: too many objects"},
      {R"({"name": "T", "children": [3]})", "T.json: T: expected an object"},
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
// when the scene loads, in the words it would have without reading ahead, and a good one places
// as it would have.
TEST_F(PreparedTemplateTest, ReadingAheadReportsNothingOfItsOwn) {
  Write("templates/Good.json", R"({"name": "Good", "children": [{"name": "Inside"}]})");
  Write("templates/Broken.json", R"({"name": "Broken", )");
  Write("chunks/Bad_Map.tmj", R"({"width": 1})");
  Write("templates/Holder.json", R"({"name": "Holder", "children": [{"template": "Broken"}]})");
  Write("scenes/S.json", R"({"objects": [{"name": "Spawner", "components": [
      {"type": "PreparedProbe", "kinds": "Good, Broken, Bad_Map, Holder", "label": "Good"}]}]})");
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
  // What holds a broken template says why it is broken, as it would without reading ahead.
  errors.clear();
  EXPECT_EQ(Eng().Instantiate("Holder", {}), nullptr);
  EXPECT_NE(AllErrors().find("Holder.json: Holder: field \"template\": Cannot load the template \"Broken\""),
            std::string::npos)
      << AllErrors();
}

// What the templates of a scene's load name (a chunk's fill, placed 0.1 s in) is read and
// prepared by the load itself, quietly: its first placement reads no file, even before the
// reading ahead is taken in. The fill's file is gone by then here, so only a load that read
// it places it; a broken one is reported at its placement, not at the load.
TEST_F(PreparedTemplateTest, ALoadPreparesWhatItsTemplatesPlace) {
  Write("templates/Chunk.json", R"({"name": "Chunk", "components": [
      {"type": "PreparedProbe", "spawn": "Fill", "kinds": "Broken_Fill"}]})");
  Write("templates/Fill.json", R"({"name": "Fill", "children": [{"name": "Coin"}]})");
  Write("templates/Broken_Fill.json", R"({"name": )");
  Write("scenes/S.json", R"({"objects": [{"template": "Chunk"}]})");
  ASSERT_TRUE(Eng().LoadSceneNow("S"));
  EXPECT_TRUE(errors.empty()) << AllErrors();
  fs::remove(dir / "templates" / "Fill.json");
  Object* fill = Eng().Instantiate("Fill", {});
  ASSERT_NE(fill, nullptr) << AllErrors();
  EXPECT_EQ(fill->ChildCount(), 1);
  EXPECT_EQ(Eng().Instantiate("Broken_Fill", {}), nullptr);
  EXPECT_NE(AllErrors().find("Cannot load the template \"Broken_Fill\""), std::string::npos) << AllErrors();
}

}  // namespace
