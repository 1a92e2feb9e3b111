// Scenes and templates from data: fields by name, references, Tiled chunk maps, scene loads,
// and errors that name file, object path and field without crashing.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/core/singleton.h"
#include "platform/core/tiled.h"
#include "support/asset_folder_test.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Writes scenes and templates as JSON into a temporary asset folder, loads them through the
// engine, and checks the resulting objects and the messages gathered in `errors`. Probe takes
// numbers, text, a list and object references from data, while Keeper stands for an object that
// outlives its scene. Both put themselves in a static reference in Awake, which the scene test
// reads before and after a change of scene. Their type names must be registered, as SetUp does,
// before data can name them. The Tiled test goes one step further back: a map is first converted
// to object JSON, then instantiated.
class Probe : public Behaviour {
 public:
  static Ref<Probe> probe_instance;
  float speed = 0;
  int count = 0;
  std::string label;
  std::vector<std::string> kinds;
  Ref<Object> target;
  std::vector<Ref<Object>> points;
  void Awake() override { RegisterSceneInstance(probe_instance, this); }
  // Ties each name in the data to a member. Fields may be left out, as scene One does with its
  // bare Probe, but a name not asked for here, such as "sped", is reported as unknown.
  void LoadFields(Fields& f) override {
    f.Get("speed", speed);
    f.Get("count", count);
    f.Get("label", label);
    // The list may be written as one comma-separated text: "a, b,c" gives a, b and c, with the
    // space dropped.
    f.Get("kinds", kinds);
    // References are paths starting below the object that holds the component, so "Arm/Hand" is
    // the child Hand of its child Arm. A path that leads nowhere fails the whole load.
    f.ObjectRef("target", target);
    f.ObjectRefs("points", points);
  }
};
Ref<Probe> Probe::probe_instance;

class Keeper : public Behaviour {
 public:
  static Ref<Keeper> keeper_instance;
  // The first Keeper stays through scene loads; a second one arriving with the next scene gives
  // way to it.
  void Awake() override { RegisterOnlyInstance(keeper_instance, this, true); }
};
Ref<Keeper> Keeper::keeper_instance;

class LoaderTest : public gloomtest::AssetFolderTest {
 protected:
  void SetUp() override {
    plat::Registry::Get().Add<Probe>("Probe");
    plat::Registry::Get().Add<Keeper>("Keeper");
    // The process id keeps test programs running at the same time out of each other's folders.
    UseAssetFolder(fs::temp_directory_path() / ("gloomrun_loader_" + std::to_string(::getpid())),
                   {"scenes", "templates", "chunks"});
  }
};

TEST_F(LoaderTest, TemplateFieldsAndReferencesByPath) {
  Write("templates/Thing.json", R"({"name": "Thing", "tag": "Enemy", "layer": 3, "components": [
      {"type": "Probe", "speed": 2.5, "count": 4, "label": "x", "kinds": "a, b,c",
       "target": "Eye", "points": ["Eye", "Arm/Hand"]}],
      "children": [{"name": "Eye", "position": [1, 2]}, {"name": "Arm", "children": [{"name": "Hand"}]}]})");
  Object* o = Eng().Instantiate("Thing", {10, 20, 0});
  ASSERT_NE(o, nullptr) << (errors.empty() ? "" : errors[0]);
  auto* p = o->GetComponent<Probe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(o->tag, "Enemy");
  EXPECT_EQ(o->layer, 3);
  EXPECT_FLOAT_EQ(p->speed, 2.5f);
  EXPECT_EQ(p->count, 4);
  EXPECT_EQ(p->kinds, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_TRUE(p->target.get());
  EXPECT_EQ(p->target->name, "Eye");
  // Eye's own x of 1 is added to the 10 passed to Instantiate.
  EXPECT_FLOAT_EQ(p->target->Position().x, 11);  // placed at the given position
  ASSERT_EQ(p->points.size(), 2u);
  EXPECT_EQ(p->points[1]->name, "Hand");
  EXPECT_TRUE(errors.empty());
}

// Each broken input is refused with an error naming the file, the object path and the field,
// and leaves no object behind.
TEST_F(LoaderTest, BrokenTemplatesAreReportedAndLeaveNothing) {
  // One bad template, with a piece of text that must appear somewhere in the reported errors.
  struct Case {
    const char* text;
    const char* expect;  // part of the error
  } cases[] = {
      {R"({"name": "T", "components": [{"type": "Probe", "speed": "fast"}]})", "T: Probe: field \"speed\": expected a number"},
      {R"({"name": "T", "components": [{"type": "Probe", "count": 1.5}]})", "field \"count\": expected a whole number"},
      {R"({"name": "T", "components": [{"type": "Nope"}]})", "T: unknown component type \"Nope\""},
      {R"({"name": "T", "components": [{"type": "Probe", "sped": 1}]})", "unknown field \"sped\""},
      {R"({"name": "T", "children": [{"name": "C", "components": [{"type": "Probe", "target": "Missing"}]}]})",
       "T/C: Probe: field \"target\": no object at path \"Missing\""},
      {R"({"name": "T", "layer": "NoSuchLayer"})", "field \"layer\": unknown layer"},
      {R"({"name": "T", "position": [1]})", "field \"position\""},
      {R"({"name": "T", "children": 5})", "field \"children\""},
      {R"({"name": "T", "components": [{"type": "Probe"}, 7]})", "each component needs a \"type\""},
      {R"({"name": "T", "template": "T"})", "T"},  // a template that contains itself
      {R"([1, 2)", "is not valid JSON"},
      {"[1]", "holds a list, not a template object"},
      {"[]", "holds a list, not a template object"},
      {R"("text")", "holds a text, not a template object"},
      {"0", "holds a number, not a template object"},
      {"null", "holds null, not a template object"},
      {"", "is not valid JSON"},
  };
  for (const Case& c : cases) {
    // Otherwise a message left from an earlier case could satisfy the checks below.
    errors.clear();
    Write("templates/T.json", c.text);
    Eng().Reset();  // drops the cached template
    EXPECT_EQ(Eng().Instantiate("T", {}), nullptr) << c.text;
    ASSERT_FALSE(errors.empty()) << c.text;
    // The file name and the expected text may stand in different messages, so they are searched as
    // one text.
    std::string all;
    for (auto& e : errors) all += e + "\n";
    EXPECT_NE(all.find("T.json"), std::string::npos) << all;
    EXPECT_NE(all.find(c.expect), std::string::npos) << all;
    // Matters most for faults found late, such as the missing target in T/C, where the parent has
    // already been read.
    EXPECT_EQ(Eng().ObjectCount(), 0u) << c.text;
  }
}

TEST_F(LoaderTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  std::string deep;
  // Brackets that never close: the depth limit has to stop the parser before it reaches the end
  // and finds the text incomplete.
  for (int i = 0; i < 100000; ++i) deep += "[";
  Write("templates/Deep.json", deep);
  EXPECT_EQ(Eng().Instantiate("Deep", {}), nullptr);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("nested too deeply"), std::string::npos);
  std::string objects = "{\"name\":\"a\"";
  // Each round closes the object so far and leaves the new outer one open; the last brace is added
  // when writing. The result is valid JSON of 201 objects inside one another, so only its depth
  // can be at fault.
  for (int i = 0; i < 200; ++i) objects = "{\"name\":\"n\",\"children\":[" + objects + "}]";
  Write("templates/Tower.json", objects + "}");
  errors.clear();
  EXPECT_EQ(Eng().Instantiate("Tower", {}), nullptr);
  EXPECT_FALSE(errors.empty());
}

TEST_F(LoaderTest, ScenesLoadReloadAndKeepOnlyTheSurvivors) {
  Write("scenes/One.json", R"({"objects": [
      {"name": "Keep", "components": [{"type": "Keeper"}]},
      {"name": "Probe", "components": [{"type": "Probe"}]},
      {"name": "Thing", "template": "Thing", "position": [5, 0], "override": {"Probe": {"count": 9}}}]})");
  Write("scenes/Two.json", R"({"objects": [{"name": "Keep", "components": [{"type": "Keeper"}]}]})");
  Write("templates/Thing.json", R"({"name": "Thing", "components": [{"type": "Probe", "count": 1, "target": "Eye"}],
      "children": [{"name": "Eye"}]})");
  ASSERT_TRUE(Eng().LoadSceneNow("One")) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(Eng().SceneName(), "One");
  Object* thing = Eng().Find("Thing");
  ASSERT_NE(thing, nullptr);
  // The template says 1 and the scene's override says 9; the target, which the override doesn't
  // mention, still comes from the template.
  EXPECT_EQ(thing->GetComponent<Probe>()->count, 9);       // scene override
  EXPECT_EQ(thing->GetComponent<Probe>()->target->name, "Eye");  // reference inside the template instance
  EXPECT_FLOAT_EQ(thing->Position().x, 5);
  Ref<Probe> first_probe = Probe::probe_instance;
  Ref<Keeper> keeper = Keeper::keeper_instance;
  ASSERT_TRUE(first_probe.get());

  ASSERT_TRUE(Eng().LoadScene("Two"));
  EXPECT_EQ(Eng().SceneName(), "One");  // takes effect at the end of the frame
  Eng().Step();
  EXPECT_EQ(Eng().SceneName(), "Two");
  EXPECT_FALSE(Probe::probe_instance.get());  // destroyed with its scene: counts as none
  EXPECT_EQ(Keeper::keeper_instance.get(), keeper.get());  // survived; the new copy removed itself
  Eng().Step();
  // Objects without a tag count as "Untagged", so the one found is the surviving Keep: the rest of
  // scene One and the second Keep are gone.
  EXPECT_EQ(Eng().FindAllWithTag("Untagged").size(), 1u);

  EXPECT_FALSE(Eng().LoadScene("Nowhere"));
  // This path would lead to a file that exists, so it is refused for its form, not for being
  // absent.
  EXPECT_FALSE(Eng().LoadScene("../scenes/Two"));
  EXPECT_FALSE(errors.empty());
  // The refused loads above must not have changed which scene is current, so this brings back Two.
  Eng().ReloadScene();
  Eng().Step();
  EXPECT_EQ(Eng().SceneName(), "Two");
}

TEST_F(LoaderTest, TiledChunkMapsBecomeObjects) {
  // A map of 3 by 2 tiles of 16, so 48 wide and 32 high. The map's properties name the component
  // and fill its fields as "Probe.label"; the object property holds the id 7 of the marker to
  // point at.
  nlohmann::json map = nlohmann::json::parse(R"({
    "type": "map", "orientation": "orthogonal", "width": 3, "height": 2, "tilewidth": 16, "tileheight": 16,
    "properties": [{"name": "components", "type": "string", "value": "Probe"},
                   {"name": "Probe.label", "type": "string", "value": "chunk"},
                   {"name": "Probe.target", "type": "object", "value": 7}],
    "tilesets": [{"firstgid": 1, "tiles": [{"id": 0, "properties": [{"name": "sprite", "type": "string", "value": "floor_1"}]},
                                           {"id": 1, "properties": [{"name": "sprite", "type": "string", "value": "wall_1"}]}]}],
    "layers": [
      {"type": "tilelayer", "name": "floor", "width": 3, "height": 2, "data": [1, 1, 0, 0, 1, 2147483649],
       "properties": [{"name": "collider", "type": "string", "value": "trigger"}, {"name": "tag", "type": "string", "value": "Floor"}]},
      {"type": "objectgroup", "name": "markers", "objects": [
        {"id": 7, "name": "spawn_pos", "x": 48, "y": 16, "width": 0, "height": 0},
        {"id": 8, "name": "sensor", "x": 0, "y": 0, "width": 48, "height": 32,
         "properties": [{"name": "collider", "type": "string", "value": "trigger"}]}]}]})");
  nlohmann::json out;
  std::string error;
  ASSERT_TRUE(TiledJsonToObject(map, "m.tmj", "Chunk", out, error)) << error;
  Object* root = Eng().InstantiateJson(out, "m.tmj", {100, 0, 0}, nullptr);
  ASSERT_NE(root, nullptr) << (errors.empty() ? "" : errors[0]);
  auto* probe = root->GetComponent<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->label, "chunk");
  ASSERT_TRUE(probe->target.get());
  EXPECT_EQ(probe->target->name, "spawn_pos");
  // 100 from the root plus the marker's 48.
  EXPECT_FLOAT_EQ(probe->target->Position().x, 148);  // right edge
  // The root lies at the map's left edge, halfway up, and y is turned to point upwards: 32 / 2 -
  // 16 = 0.
  EXPECT_FLOAT_EQ(probe->target->Position().y, 0);    // centre line
  Object* floor = root->Child(0);
  // Of six cells two are 0, meaning empty. The last, 2147483649, is tile 1 with the top bit set,
  // Tiled's mark for a horizontal flip, and still counts as a tile.
  ASSERT_EQ(floor->ChildCount(), 4);
  Object* first = floor->Child(0);  // column 0, top row
  EXPECT_EQ(first->tag, "Floor");
  // Tiles are placed by their centre: x is 100 + 8, and y is 16 - 8, half a tile below the top
  // edge.
  EXPECT_FLOAT_EQ(first->Position().x, 108);
  EXPECT_FLOAT_EQ(first->Position().y, 8);

  // In order: a tile no tileset describes, two cells for a one-cell map, encoded data, an infinite
  // map, a marker with nothing but an id, a reference to an id that isn't there, and a size far
  // too large.
  const char* broken[] = {
      R"({"width": 1, "height": 1, "layers": [{"type": "tilelayer", "name": "f", "data": [1]}]})",  // tile without sprite
      R"({"width": 1, "height": 1, "layers": [{"type": "tilelayer", "name": "f", "data": [1, 2]}]})",
      R"({"width": 1, "height": 1, "layers": [{"type": "tilelayer", "name": "f", "encoding": "base64", "data": "AAAA"}]})",
      R"({"width": 1, "height": 1, "infinite": true, "layers": []})",
      R"({"width": 1, "height": 1, "layers": [{"type": "objectgroup", "name": "o", "objects": [{"id": 1}]}]})",
      R"({"width": 1, "height": 1, "properties": [{"name": "X.y", "type": "object", "value": 99}], "layers": []})",
      R"({"width": 100000, "height": 100000, "layers": []})",
  };
  for (const char* b : broken) {
    nlohmann::json m = nlohmann::json::parse(b);
    std::string why;
    EXPECT_FALSE(TiledJsonToObject(m, "bad.tmj", "Bad", out, why)) << b;
    // The maps come from memory here, so the file name in the message is the one passed in.
    EXPECT_NE(why.find("bad.tmj"), std::string::npos) << why;
  }
}

}  // namespace
