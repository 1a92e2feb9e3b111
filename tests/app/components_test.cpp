// The two component lists against the game's data: every type a scene, a template or a chunk
// map names can be made, so a behaviour left out of the lists fails here and not in a level.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <string>

#include "app/components.h"
#include "platform/components.h"
#include "platform/core/json_file.h"
#include "platform/core/registry.h"
#include "platform/core/tiled.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

void CollectTypes(const json& data, std::set<std::string>& out) {
  if (data.is_object()) {
    auto comps = data.find("components");
    if (comps != data.end() && comps->is_array())
      for (const json& c : *comps)
        if (c.is_object() && c.contains("type") && c["type"].is_string()) out.insert(c["type"].get<std::string>());
    for (const json& v : data) CollectTypes(v, out);
  } else if (data.is_array()) {
    for (const json& v : data) CollectTypes(v, out);
  }
}

std::set<std::string> TypesNamedByTheData() {
  std::set<std::string> types;
  const fs::path assets = GLOOMRUN_SOURCE_ASSETS;
  for (const char* folder : {"scenes", "templates"})
    for (const fs::directory_entry& e : fs::directory_iterator(assets / folder)) {
      json data;
      EXPECT_TRUE(plat::ReadJsonFile(e.path().string(), data)) << e.path();
      CollectTypes(data, types);
    }
  for (const fs::directory_entry& e : fs::directory_iterator(assets / "chunks")) {
    if (e.path().extension() != ".tmj") continue;
    json data;
    EXPECT_TRUE(plat::TiledMapToObject(e.path().string(), e.path().stem().string(), data)) << e.path();
    CollectTypes(data, types);
  }
  return types;
}

}  // namespace

TEST(ComponentListsTest, EveryTypeTheDataNamesIsListedAndEveryListedTypeIsMade) {
  plat::Registry all;
  RegisterAllComponents(all);
  const std::set<std::string> named = TypesNamedByTheData();
  ASSERT_FALSE(named.empty());
  for (const std::string& type : named) EXPECT_TRUE(all.Has(type)) << type << " is named by the data but not listed";

  // Each list holds its own layer's types: the engine layer's list needs nothing of the game.
  plat::Registry engine;
  plat::RegisterEngineComponents(engine);
  for (const char* type : {"BoxCollider", "SpriteRenderer", "Animator", "Button", "AdvertScreen"})
    EXPECT_TRUE(engine.Has(type)) << type;
  for (const char* type : {"Player", "LevelManager", "MenuGUI"}) EXPECT_FALSE(engine.Has(type)) << type;

  for (const std::string& type : named) {
    SCOPED_TRACE(type);
    EXPECT_NE(all.Create(type), nullptr);
  }
}
