// Damaged and hostile data files, one row each: every one is refused with an error that names
// the file (and where it can, the place in it), nothing of it is left behind, and nothing
// crashes or stalls the start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/controls.h"
#include "platform/core/engine.h"
#include "platform/diag/log.h"
#include "platform/core/paths.h"
#include "platform/render/render.h"
#include "platform/services/services.h"
#include "platform/audio/sfxr.h"
#include "platform/audio/tune.h"
#include "support/asset_folder_test.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Each test gets its own asset folder with a two-layer table, and the base class supplies dir,
// Write and the errors list that the checks read.
class DamagedAssetsTest : public gloomtest::AssetFolderTest {
 protected:
  void SetUp() override {
    UseAssetFolder(fs::temp_directory_path() / ("gloomrun_damaged_" + std::to_string(::getpid())),
                   {"scenes", "templates", "chunks", "sounds", "music", "sprites"});
    Write("layers.json", R"({"layers": ["Default", "Wall"]})");
    Layers::Load();
  }
  void TearDown() override {
    // The layer table is static and outlives the fixture, so the added Wall is taken out before
    // another test runs.
    Layers::Set({"Default"});
    Settings::Reload();
    AssetFolderTest::TearDown();
  }
  std::string All() const {
    std::string all;
    for (auto& e : errors) all += e + "\n";
    return all;
  }
};

// A Tiled map of one 1x1 layer with `map_fields` and `cell` spliced in.
std::string Map(const std::string& map_fields, const std::string& cell = "1", const std::string& objects = "[]") {
  // The texts are spliced in raw: map_fields is empty or ends with a comma, as "version": 1e999,
  // does, and objects is a whole JSON array. The tileset starts at number 1, so the usual cell 1
  // is tile id 0, the floor sprite.
  return R"({"width": 1, "height": 1, "tilewidth": 16, "tileheight": 16, )" + map_fields +
         R"("tilesets": [{"firstgid": 1, "tiles": [{"id": 0, "properties": [{"name": "sprite", "type": "string",
         "value": "floor"}]}]}], "layers": [{"type": "tilelayer", "name": "Floor", "width": 1, "height": 1,
         "data": [)" + cell + R"(]}, {"type": "objectgroup", "name": "Marks", "objects": )" + objects + "}]}";
}

// `text` with the first `from` replaced by `to`.
std::string With(std::string text, const std::string& from, const std::string& to) {
  // The text must contain from: find would otherwise give npos and replace would throw. Only the
  // first match changes, so "width": 1, alters the map's own width and leaves the layer's as it
  // is.
  return text.replace(text.find(from), from.size(), to);
}

// A PNG file's signature and header only: enough for anything that reads the size first.
std::string PngHeader(uint32_t w, uint32_t h) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  // The length is given because there are zero bytes in the literal, and a string built from it
  // without one would end at the first zero.
  png += std::string("\0\0\0\x0dIHDR", 8);
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) png += char((v >> s) & 0xff);
  png += std::string("\x08\x06\0\0\0", 5);
  return png + std::string(4, '\0');
}

// A template that places `n` copies of `child` (a template name) as its children.
std::string Fan(const std::string& name, const std::string& child, int n) {
  std::string children;
  // The comma goes before every child but the first. Fan("Ping", "Pong", 2) gives {"name": "Ping",
  // "children": [{"template": "Pong"},{"template": "Pong"}]}.
  for (int i = 0; i < n; ++i) children += std::string(i ? "," : "") + R"({"template": ")" + child + "\"}";
  return R"({"name": ")" + name + R"(", "children": [)" + children + "]}";
}

// One set of damaged files and what its refusal must look like. The loop at the end of the test
// writes the files, calls load and compares the captured errors, so a new case needs only a new
// row.
struct Row {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // relative path, text
  std::function<bool()> load;  // true when the load was accepted
  // All parts have to stand in the same line; a file name in one error and the place in another do
  // not count.
  std::vector<std::string> expect;  // parts of one error line
  // Rows with several faulty children set it themselves: Loop has 4 children and allows 5 lines,
  // Ping with 4 * 4 grandchildren allows 17.
  size_t max_errors = 25;           // a fault is told, not repeated
};

bool Template(const char* name) { return Eng().Instantiate(name, {}) != nullptr; }
bool Scene(const char* name) { return Eng().LoadSceneNow(name); }
bool Sound(const char* file) { return LoadSfxj(AssetPath(file)).has_value(); }
bool Music(const char* file) { return LoadTune(AssetPath(file)).has_value(); }
// An input script, whose refusal the game prints as it is.
bool Script(const std::string& path) {
  InputScript s;
  std::string error;
  if (s.Load(path, error)) return true;
  // Load hands its message back in a string; logging it here brings it into the errors list that
  // the rows are checked against.
  LogError(error);
  return false;
}

TEST_F(DamagedAssetsTest, EveryDamagedFileIsRefusedNamingItsFileAndPlace) {
  std::string many_objects = R"({"name": "Crowd", "children": [)";
  // 60,000 empty children in one flat list: the depth stays small, so it is the object count that
  // has to stop the load.
  for (int i = 0; i < 60000; ++i) many_objects += std::string(i ? "," : "") + "{}";
  many_objects += "]}";
  std::string chain;
  const std::vector<Row> rows = {
      {"a number too large in a scene",
       {{"scenes/S.json", R"({"objects": [{"name": "A", "position": [1e999, 0]}]})"}},
       [] { return Scene("S"); },
       {"S.json", "line 1, column", "1e999", "out of range"}},
      {"a number too large in a template",
       {{"templates/T.json", "{\"name\": \"T\",\n \"scale\": [2, -1e999]}"}},
       [] { return Template("T"); },
       {"T.json", "line 2", "out of range"}},
      {"a number too large in a chunk map",
       {{"chunks/C.tmj", Map(R"("version": 1e999, )")}},
       [] { return Template("C"); },
       {"C.tmj", "out of range"}},
      {"a number too large in the layer table",
       {{"layers.json", R"({"layers": ["Default"], "x": 1e999})"}},
       [] { return Layers::Load(); },
       {"layers.json", "out of range"}},
      {"a number too large in the settings",
       {{"settings.json", R"({"ads_app_game_id": "1", "x": -1e999})"}},
       [] {
         // Reload returns nothing that is checked, so acceptance is read from a value. The good
         // setting stands before the bad number: if that part of the file were kept it would read
         // 1, while a refused file leaves the fallback "none".
         Settings::Reload();
         return Settings::Text("ads_app_game_id", "none") == "1";
       },
       {"settings.json", "out of range"}},
      {"a number for an object's name",
       {{"scenes/S.json", R"({"objects": [{"name": 5}]})"}},
       [] { return Scene("S"); },
       {"S.json", "field \"name\": expected a text"}},
      {"wrong kinds of field",
       {{"templates/T.json", R"({"name": "T", "tag": 5, "active": 1, "rotation": "left"})"}},
       [] { return Template("T"); },
       {"T.json", "T: field \"tag\": expected a text"}},
      {"a number for a component type in an override",
       {{"templates/Part.json", R"({"name": "Part", "components": [{"type": 5}]})"},
        {"templates/T.json", R"({"name": "T", "children": [{"template": "Part", "override": {"Probe": {"a": 1}}}]})"}},
       [] { return Template("T"); },
       {"T.json", "field \"override\""}},
      {"a number beyond a float in a field",
       {{"templates/T.json", R"({"name": "T", "position": [1e300, 0]})"}},
       [] { return Template("T"); },
       {"T.json", "field \"position\""}},
      {"a layer number beyond the 32 layers",
       {{"templates/T.json", R"({"name": "T", "layer": 4294967296})"}},
       [] { return Template("T"); },
       {"T.json", "field \"layer\": unknown layer"}},
      {"a chunk map's tile width of 2e9",
       {{"chunks/C.tmj", With(Map(""), "\"tilewidth\": 16", "\"tilewidth\": 2000000000")}},
       [] { return Template("C"); },
       {"C.tmj", "\"tilewidth\" must be a whole number"}},
      {"a chunk map's width of 1e20",
       {{"chunks/C.tmj", With(Map(""), "\"width\": 1,", "\"width\": 1e20,")}},
       [] { return Template("C"); },
       {"C.tmj", "\"width\" must be a whole number"}},
      {"a tile number of 1e20",
       {{"chunks/C.tmj", Map("", "1e20")}},
       [] { return Template("C"); },
       {"C.tmj", "layer \"Floor\": tile data"}},
      {"an object placed at 1e300",
       {{"chunks/C.tmj", Map("", "1", R"([{"id": 1, "name": "M", "x": 1e300, "y": 0}])")}},
       [] { return Template("C"); },
       {"C.tmj", "object \"M\": \"x\" must be a number"}},
      {"a tile id of 1e20 in the tileset",
       {{"chunks/C.tmj", With(Map(""), "\"id\": 0", "\"id\": 1e20")}},
       [] { return Template("C"); },
       {"C.tmj", "tile id"}},
      {"four children that name their own template",
       {{"templates/Loop.json", Fan("Loop", "Loop", 4)}},
       [] { return Template("Loop"); },
       {"Loop.json", "holds itself", "\"Loop\" > \"Loop\""},
       5},
      {"two templates that name each other",
       {{"templates/Ping.json", Fan("Ping", "Pong", 4)}, {"templates/Pong.json", Fan("Pong", "Ping", 4)}},
       [] { return Template("Ping"); },
       {"Pong.json", "\"Ping\" > \"Pong\" > \"Ping\""},
       17},
      {"templates nested too deep",
       {},
       [] {
         // N0 holds N1 and so on up to N20, a chain of 21 templates against a limit of 16. The
         // names are all different, so the check for a template that holds itself cannot be what
         // stops it.
         for (int i = 0; i < 20; ++i) {
           std::ofstream(AssetPath("templates/N" + std::to_string(i) + ".json"))
               << Fan("N" + std::to_string(i), "N" + std::to_string(i + 1), 1);
         }
         std::ofstream(AssetPath("templates/N20.json")) << R"({"name": "Leaf"})";
         return Template("N0");
       },
       {"field \"template\": templates nested more than 16 deep"},
       5},
      {"too many objects in one template",
       {{"templates/Crowd.json", many_objects}},
       [] { return Template("Crowd"); },
       {"Crowd.json", "too many objects"}},
      {"nesting too deep for the reader",
       {{"templates/Deep.json", std::string(5000, '[') + std::string(5000, ']')}},
       [] { return Template("Deep"); },
       {"Deep.json", "nested too deeply", "line 1, column 137"}},
      {"a tune whose long notes repeat over a long loop",
       {{"music/Bomb.json", R"({"version": 1, "tempo": 400, "stepsPerBeat": 16,
          "instruments": {"a": {"release": 10, "detune": 50}},
          "voices": [{"instrument": "a", "notes": "C4 C4 C4 C4"}, {"instrument": "a", "notes": "x:1024 x:1024"}]})"}},
       [] { return Music("music/Bomb.json"); },
       {"Bomb.json", "million samples", "refused"}},
      {"a tune of sixteen long voices",
       {{"music/Choir.json",
         [] {
           // One voice makes the loop long; fifteen more strike a ringing note at every step of it.
           std::string voices = R"({"instrument": "a", "notes": ")";
           // 12 * 1024 = 12288 steps of 60 / 400 / 16 = 0.009375 s make a loop of 115.2 s.
           for (int i = 0; i < 12; ++i) voices += "C4:1024 ";
           voices += "\"}";
           // Each of the fifteen repeats its one-step note to fill the loop: 15 * 12288 = 184,320
           // notes, each with a release of 10. The definition stays short; the total of what it
           // would sound is what gets refused.
           for (int i = 1; i < 16; ++i) voices += R"(, {"instrument": "a", "notes": "C4"})";
           return R"({"version": 1, "tempo": 400, "stepsPerBeat": 16, "instruments": {"a": {"release": 10}},
                      "voices": [)" + voices + "]}";
         }()}},
       [] { return Music("music/Choir.json"); },
       {"Choir.json", "million samples"}},
      {"a number too large in a sound definition",
       {{"sounds/S.sfxj", R"({"version": 1, "properties": {"attackTime": 1e999}})"}},
       [] { return Sound("sounds/S.sfxj"); },
       {"S.sfxj", "not valid JSON", "line 1"}},
      {"a tune nested too deep",
       {{"music/Deep.json", std::string(40, '[') + std::string(40, ']')}},
       [] { return Music("music/Deep.json"); },
       {"Deep.json", "nested too deeply"}},
      {"a sprite sheet whose small image claims 16384x16384 pixels",
       {{"sprites/big.png", PngHeader(16384, 16384)},
        {"sprites/big.json", R"({"texture": "big.png", "sprites": {"a": {"x": 0, "y": 0, "w": 4, "h": 4}}})"}},
       [] { return Renderer().LoadSheet(AssetPath("sprites/big.json")); },
       {"big.json", "16384x16384"}},
      {"a sprite sheet whose image is no PNG",
       {{"sprites/odd.png", "GIF89a not at all a png"},
        {"sprites/odd.json", R"({"texture": "odd.png", "sprites": {}})"}},
       [] { return Renderer().LoadSheet(AssetPath("sprites/odd.json")); },
       {"odd.json", "not a PNG"}},
      {"a sprite sheet whose image is no PNG, the images decoded ahead",
       {{"sprites/odd.png", "GIF89a not at all a png"},
        {"sprites/odd.json", R"({"texture": "odd.png", "sprites": {}})"}},
       [] {
         // A named Renderer, because the images have to be decoded ahead by the same object that
         // then loads the sheet. The image is touched before any sheet is asked for, yet the error
         // must still name the sheet.
         Renderer r;
         r.PrefetchSheetImages();
         return r.LoadSheet(AssetPath("sprites/odd.json"));
       },
       {"odd.json", "not a PNG"}},
      {"a sprite sheet whose image ends after its header, the images decoded ahead",
       {{"sprites/cut.png", PngHeader(8, 8)},
        {"sprites/cut.json", R"({"texture": "cut.png", "sprites": {"a": {"x": 0, "y": 0, "w": 4, "h": 4}}})"}},
       [] {
         Renderer r;
         r.PrefetchSheetImages();
         // The row asks for both the sheet and its sprite, so leaving out sprite a counts as a
         // refusal just as a false return does.
         return r.LoadSheet(AssetPath("sprites/cut.json")) && r.HasSprite("a");
       },
       {"cut.json", "cannot load", "cut.png"}},
      {"a sprite's pivot of 1e300",
       {{"sprites/p.png", PngHeader(8, 8)},
        {"sprites/p.json", R"({"texture": "p.png", "sprites": {"a": {"x": 0, "y": 0, "w": 4, "h": 4, "pivot": [1e300, 0]}}})"}},
       [] {
         Renderer r;
         return r.LoadSheet(AssetPath("sprites/p.json")) && r.HasSprite("a");
       },
       {"p.json", "field \"pivot\""}},
      {"an input script line without end",
       {{"script.jsonl", "{\"frame\": 1, \"press\": \"" + std::string(10000, 'x') + "\"}\n"}},
       [] { return Script(AssetPath("script.jsonl")); },
       {"script.jsonl:1", "longer than 4096"}},
      {"an input script that is a folder",
       {},
       [] { return Script(AssetPath("scenes")); },
       {"scenes", "is not a regular file"}},
      {"an input script that is a device",
       {},
       [] { return Script("/dev/zero"); },
       {"/dev/zero", "is not a regular file"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Objects of an earlier row would spoil the count of 0 checked after the load.
    Eng().Reset();
    for (auto& [rel, text] : row.files) Write(rel, text);
    // Cleared last before the load, so messages from the reset or from reloading the layers do not
    // count for this row.
    errors.clear();
    EXPECT_FALSE(row.load());
    EXPECT_EQ(Eng().ObjectCount(), 0u);
    ASSERT_FALSE(errors.empty());
    EXPECT_LE(errors.size(), row.max_errors) << All().substr(0, 2000);
    bool found = false;
    for (const std::string& e : errors) {
      bool all = true;
      for (const std::string& part : row.expect) all = all && e.find(part) != std::string::npos;
      found = found || all;
    }
    EXPECT_TRUE(found) << All().substr(0, 2000);
    // Rows reuse names such as S.json and T.json; a file left behind could be read by a later one.
    for (auto& [rel, text] : row.files) fs::remove(dir / rel);
    // One row replaces layers.json with a broken table and the line above then deletes it, so a
    // good one is written and loaded again for the rows that follow.
    Write("layers.json", R"({"layers": ["Default", "Wall"]})");
    Layers::Load();
  }
}

// Contrasts the two ways to load. LoadSceneNow tells by its return value whether the scene was
// built, while LoadScene returns true even for Bad, and the failure is read from SceneError after
// the next Step.
TEST_F(DamagedAssetsTest, ABrokenSceneLoadedDuringPlayIsAnErrorThatNamesItsFile) {
  Write("scenes/Good.json", R"({"objects": [{"name": "A"}]})");
  Write("scenes/Bad.json", R"({"objects": [{"name": "B", "components": [{"type": "Nope"}]}]})");
  ASSERT_TRUE(Eng().LoadSceneNow("Good"));
  EXPECT_EQ(Eng().SceneError(), "");
  ASSERT_TRUE(Eng().LoadScene("Bad"));
  Eng().Step();
  EXPECT_NE(Eng().SceneError().find("Bad.json"), std::string::npos) << Eng().SceneError();
  EXPECT_NE(Eng().SceneError().find("unknown component type \"Nope\""), std::string::npos) << Eng().SceneError();
  EXPECT_EQ(Eng().ObjectCount(), 0u);  // nothing half-built
  // The failure is not final: a good load afterwards works and empties the error text.
  ASSERT_TRUE(Eng().LoadSceneNow("Good"));
  EXPECT_EQ(Eng().SceneError(), "");
}

}  // namespace
