#pragma once
// Chunk layouts drawn in the Tiled map editor (JSON export, .tmj), turned into our object data.
//
// - The map becomes the root object. Its properties give the root's "tag", "layer", a
//   "components" list (comma-separated types) and component fields as "Type.field".
// - Each tile layer becomes a child object named after the layer holding one object per cell,
//   with the tile's sprite (the tileset tile's "sprite" property) and, by the layer's
//   "collider" property ("solid", "trigger" or "none"), a 16x16 box; the layer's "tag",
//   "layer", "sorting_order", "components" and "Type.field" properties apply to every cell.
// - Each object of an object layer becomes a child of the root under its own name, with the
//   same properties, plus "collider" ("box" or "trigger") sized by the object's rectangle,
//   "sprite" and "sorting_order", or "template": an instance of that template placed there.
// Property values of type object (a reference to another map object) become object paths.
// The map's centre-left is the root's origin: x grows right, y grows up.
#include <nlohmann/json.hpp>

#include <string>

namespace plat {

bool TiledMapToObject(const std::string& path, const std::string& name, nlohmann::json& out);
// The same from already-parsed map data (tests).
bool TiledJsonToObject(const nlohmann::json& map, const std::string& file, const std::string& name,
                       nlohmann::json& out, std::string& error);

}  // namespace plat
