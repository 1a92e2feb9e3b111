// The layer table: names of the 32 layers and the pairs whose colliders never meet, read from
// layers.json in the data folder.
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/json_file.h"
#include "platform/diag/log.h"
#include "platform/core/paths.h"
#include "platform/physics/physics.h"

using nlohmann::json;

namespace plat {

namespace {
// Holds just "Default" at index 0 until Set replaces the list; a name's index is its layer number.
std::vector<std::string>& LayerNames() {
  static auto* names = new std::vector<std::string>{"Default"};
  return *names;
}
}  // namespace

void Layers::Set(const std::vector<std::string>& names) { LayerNames() = names; }

namespace {
// Never destroyed: the engine's own destruction at exit still reads it.
std::vector<std::pair<int, int>>& NoCollisionPairs() {
  static auto* pairs = new std::vector<std::pair<int, int>>();
  return *pairs;
}
}  // namespace

void Layers::SetNoCollision(const std::vector<std::pair<int, int>>& pairs) {
  NoCollisionPairs() = pairs;
  // The running world gets the pairs at once. ApplyTo passes false for the listed pairs and leaves
  // all others as the world has them.
  ApplyTo(Engine::Get().physics());
}
const std::vector<std::pair<int, int>>& Layers::NoCollision() { return NoCollisionPairs(); }

void Layers::ApplyTo(PhysicsWorld& world) {
  for (auto [a, b] : NoCollisionPairs()) world.SetLayerCollision(a, b, false);
}

bool Layers::Load() {
  const std::string path = AssetPath("layers.json");
  json data;
  std::string why;
  if (!ReadJsonFile(path, data, &why)) {
    LogError("Cannot read the layer table " + path + ": " + why);
    return false;
  }
  // The order of the tests matters: `contains` comes before `[]`, which would add a missing key.
  // The cap of 32 lets every layer have its own bit in Mask.
  if (!data.is_object() || !data.contains("layers") || !data["layers"].is_array() || data["layers"].size() > 32) {
    LogError("Cannot read the layer table " + path + ": field \"layers\": expected a list of at most 32 names");
    return false;
  }
  std::vector<std::string> names;
  for (auto& n : data["layers"]) {
    if (!n.is_string()) {
      LogError("Cannot read the layer table " + path + ": field \"layers\": every name must be a text");
      return false;
    }
    names.push_back(n.get<std::string>());
  }
  // Set before the pairs are read, because FromName looks them up in this table. If a pair then
  // fails, the new names stay and the earlier pairs remain in force.
  Set(names);
  std::vector<std::pair<int, int>> pairs;
  // The field is optional: without it the list stays empty, and SetNoCollision below replaces the
  // earlier pairs with nothing.
  if (data.contains("no_collision")) {
    for (auto& p : data["no_collision"]) {
      // -1 survives a malformed entry and is also what FromName gives for an unknown name, so one
      // test below catches both.
      int a = -1, b = -1;
      if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_string()) {
        a = FromName(p[0].get<std::string>());
        b = FromName(p[1].get<std::string>());
      }
      if (a < 0 || b < 0) {
        LogError("Cannot read the layer table " + path + ": field \"no_collision\": unknown pair " + p.dump());
        return false;
      }
      pairs.push_back({a, b});
    }
  }
  SetNoCollision(pairs);
  return true;
}

// With duplicate names the lowest index wins. Set takes a list of any length, so the bound of 32
// here is what keeps Mask's shift in range.
int Layers::FromName(const std::string& name) {
  auto& names = LayerNames();
  for (size_t i = 0; i < names.size() && i < 32; ++i)
    if (names[i] == name) return int(i);
  return -1;
}

std::string Layers::Name(int layer) {
  auto& names = LayerNames();
  return layer >= 0 && size_t(layer) < names.size() ? names[size_t(layer)] : std::to_string(layer);
}

// Unknown names add no bit and are not reported. With "Default" at 0 and a second name at 2,
// asking for both gives 1 | 4 = 5.
uint32_t Layers::Mask(std::initializer_list<const char*> names) {
  uint32_t m = 0;
  for (const char* n : names) {
    int l = FromName(n);
    if (l >= 0) m |= 1u << l;
  }
  return m;
}

}  // namespace plat
