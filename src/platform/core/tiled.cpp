/*
 * Turns the parsed JSON of a Tiled map into a tree of objects: a root, a container per tile layer
 * with its cells below it, and the map's objects straight under the root. One Converter serves one
 * run. Convert checks the map's size, ReadTilesets fills the table from tile number to sprite, a
 * pass over the objects fills the table from id to path, and then the layers are built in map
 * order. Both tables must be full before that last step. A fault stops the run: false goes up the
 * calls while its message waits in the converter.
 */
#include "platform/core/tiled.h"

#include <nlohmann/json.hpp>

#include <map>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/core/json_file.h"
#include "platform/diag/log.h"

using nlohmann::json;

namespace plat {
namespace {

// A tile number carries flip flags in its top three bits and the tile itself in the lower 29.
// 0x80000005 is tile 5 flipped horizontally: masking leaves 5, and the top bit becomes flipX. The
// other two flags are masked off and do not reach the output.
constexpr uint32_t kFlipH = 0x80000000u;
constexpr uint32_t kGidMask = 0x1FFFFFFFu;
// Caps each side as well as their product, at 262144 cells. With tiles of at most 1024 pixels, a
// pixel coordinate stays within 262144 * 1024 = 2^28, so the int products in CellPosition cannot
// overflow.
constexpr int kMaxCells = 512 * 512;
constexpr int kMaxTileSize = 1024;
// Object rectangles lie within this many pixels of the map's corner.
constexpr double kMaxCoordinate = 1e7;

// State of one conversion. It holds the map by reference, so the map must outlive it.
struct Converter {
  const json& map;
  std::string file;
  std::string error;
  std::map<int, std::string> object_paths;  // Tiled object id -> our path
  std::map<uint32_t, std::string> sprites;  // gid -> sprite name
  int tile_w = 16, tile_h = 16, width = 0, height = 0;

  // Keeps the first message, and returns false so that a caller can write return Fail(...).
  bool Fail(const std::string& where, const std::string& why) {
    if (error.empty()) error = file + ": " + where + ": " + why;
    return false;
  }

  // Field `key` of `obj` as a whole number in [lo, hi], or `def` when absent.
  bool Whole(const json& obj, const char* key, int64_t def, int64_t lo, int64_t hi, const std::string& where,
             int64_t& out) {
    // The default is not checked against the range. Convert relies on this for the map's size: a
    // missing width yields 0, below the minimum of 1, and is turned down there as a bad map size.
    auto it = obj.find(key);
    if (it == obj.end()) {
      out = def;
      return true;
    }
    std::optional<int64_t> n = WholeNumber(*it, lo, hi);
    if (!n)
      return Fail(where, "\"" + std::string(key) + "\" must be a whole number from " + std::to_string(lo) + " to " +
                             std::to_string(hi) + ", not " + ShownJson(*it));
    out = *n;
    return true;
  }
  bool Coordinate(const json& obj, const char* key, const std::string& where, float& out) {
    auto it = obj.find(key);
    if (it == obj.end()) {
      out = 0;
      return true;
    }
    std::optional<double> d = NumberIn(*it, -kMaxCoordinate, kMaxCoordinate);
    if (!d) return Fail(where, "\"" + std::string(key) + "\" must be a number of pixels, not " + ShownJson(*it));
    out = float(*d);
    return true;
  }

  // Converts a Tiled property value into our field value.
  bool Value(const json& p, const std::string& where, json& out) {
    std::string type = p.value("type", "string");
    const json& v = p.contains("value") ? p["value"] : json();
    if (type == "object") {
      std::optional<int64_t> n = WholeNumber(v, 0, INT32_MAX);
      if (!n) return Fail(where, "object property without an object");
      int id = int(*n);
      // Id 0 is how Tiled writes an unset reference, and it becomes null. Other ids must be in
      // object_paths, which is why Convert fills that table before it applies properties.
      if (id == 0) {
        out = nullptr;
        return true;
      }
      auto it = object_paths.find(id);
      if (it == object_paths.end()) return Fail(where, "refers to a missing object " + std::to_string(id));
      out = it->second;
      return true;
    }
    if (type == "color" && v.is_string()) {
      // Tiled writes #aarrggbb; we read #rrggbbaa.
      std::string s = v.get<std::string>();
      // Nine characters mean that an alpha pair is present: "#80ff0000" gives "ff0000" + "80", so
      // "#ff000080". A seven-character "#rrggbb" passes unchanged.
      if (s.size() == 9) s = "#" + s.substr(3) + s.substr(1, 2);
      out = s;
      return true;
    }
    if (type == "class") return Fail(where, "class properties are not supported");
    out = v;
    return true;
  }

  // Applies "tag", "layer", "components" and "Type.field" properties to an object.
  bool ApplyProperties(const json& props, const std::string& where, json& obj, json* cell_template = nullptr) {
    if (props.is_null()) return true;
    if (!props.is_array()) return Fail(where, "\"properties\" must be a list");
    json comps = obj.value("components", json::array());
    // Finds the entry of this type or appends one, so "components" and "Type.field" may come in
    // either order and still share one entry. The reference is good only until the next append,
    // which may move the list's elements.
    auto component = [&](const std::string& type) -> json& {
      for (auto& c : comps)
        if (c["type"] == type) return c;
      comps.push_back({{"type", type}});
      return comps.back();
    };
    for (const json& p : props) {
      if (!p.is_object() || !p.contains("name") || !p["name"].is_string())
        return Fail(where, "a property without a name");
      const std::string pname = p["name"].get<std::string>();
      json value;
      if (!Value(p, where + ": property \"" + pname + "\"", value)) return false;
      if (pname == "tag" || pname == "layer") {
        obj[pname] = value;
      } else if (pname == "active") {
        obj["active"] = value;
      } else if (pname == "components") {
        if (!value.is_string()) return Fail(where, "property \"components\" must be a text");
        std::stringstream ss(value.get<std::string>());
        for (std::string t; std::getline(ss, t, ',');) {
          // For a blank entry the first search gives npos, which erases the whole text; the second
          // gives npos too, and npos + 1 wraps to 0. So "A, B,,C" yields A, B and C.
          t.erase(0, t.find_first_not_of(" \t"));
          t.erase(t.find_last_not_of(" \t") + 1);
          if (!t.empty()) component(t);
        }
      } else if (auto dot = pname.find('.'); dot != std::string::npos && dot > 0) {
        // Splits at the first dot: "Door.target" sets field "target" of the Door component, and
        // "A.b.c" sets field "b.c" of A. A name starting with a dot has no type and ends at the
        // error below.
        component(pname.substr(0, dot))["fields"][pname.substr(dot + 1)] = value;
      } else if (cell_template && (pname == "collider" || pname == "sorting_order" || pname == "sorting_layer")) {
        (*cell_template)[pname] = value;
      } else if (pname == "template" && !cell_template) {
        obj["template"] = value;
      } else if (pname == "collider" || pname == "sprite" || pname == "sorting_order" || pname == "sorting_layer") {
        // Parked under a "__" key until the rest of the object is known: ObjectLayer reads its
        // settings from such keys and erases them before the object goes out.
        obj["__" + pname] = value;
      } else {
        return Fail(where, "unknown property \"" + pname + "\"");
      }
    }
    if (!comps.empty()) obj["components"] = comps;
    return true;
  }

  bool ReadTilesets() {
    if (!map.contains("tilesets")) return true;
    if (!map["tilesets"].is_array()) return Fail("tilesets", "must be a list");
    for (const json& ts : map["tilesets"]) {
      if (!ts.is_object()) return Fail("tilesets", "each entry must be an object");
      if (ts.contains("source")) return Fail("tilesets", "external tilesets are not supported; embed the tileset");
      int64_t first = 1;
      if (!Whole(ts, "firstgid", 1, 1, kGidMask, "tilesets", first)) return false;
      if (!ts.contains("tiles")) continue;
      if (!ts["tiles"].is_array()) return Fail("tilesets", "\"tiles\" must be a list");
      for (const json& t : ts["tiles"]) {
        if (!t.is_object() || !t.contains("id")) continue;
        std::optional<int64_t> id = WholeNumber(t["id"], 0, kGidMask);
        if (!id || first + *id > kGidMask) return Fail("tilesets", "tile id " + ShownJson(t["id"]) + " is out of range");
        // Tile ids count from 0 within a tileset, and firstgid shifts them into the map's
        // numbering: firstgid 101 and id 4 give 105. A tile without a sprite is no fault here;
        // TileLayer fails only when a cell uses it.
        uint32_t gid = uint32_t(first + *id);
        if (t.contains("properties") && t["properties"].is_array())
          for (const json& p : t["properties"])
            if (p.is_object() && p.value("name", "") == "sprite" && p.contains("value") && p["value"].is_string())
              sprites[gid] = p["value"].get<std::string>();
      }
    }
    return true;
  }

  // Centre of cell (col, row) in our y-up space, origin at the map's centre-left.
  json CellPosition(int col, int row) const {
    // Rows count down from the top while y grows up, hence the subtraction. With 16-pixel tiles
    // and a map 10 rows high, cell (0, 0) lands at (8, 80 - 0 - 8) = (8, 72), and row 9 at y = 80
    // - 144 - 8 = -72.
    float x = float(col * tile_w) + float(tile_w) / 2;
    float y = float(height * tile_h) / 2 - float(row * tile_h) - float(tile_h) / 2;
    return json::array({x, y});
  }

  bool TileLayer(const json& layer, json& out) {
    const std::string lname = layer.value("name", "tiles");
    const std::string where = "layer \"" + lname + "\"";
    int64_t w = 0, h = 0;
    if (!Whole(layer, "width", width, 1, kMaxCells, where, w) || !Whole(layer, "height", height, 1, kMaxCells, where, h))
      return false;
    if (layer.value("encoding", "csv") != "csv" || layer.contains("compression"))
      return Fail(where, "only uncompressed CSV layer data is supported");
    if (!layer.contains("data") || !layer["data"].is_array()) return Fail(where, "\"data\" must be a list of tiles");
    const json& data = layer["data"];
    // Multiplied in 64 bits, since two sides of 262144 would overflow an int. The exact match also
    // keeps the index row * w + col inside the data.
    if (w * h > kMaxCells || data.size() != size_t(w) * size_t(h))
      return Fail(where, "data does not match the layer size");
    json container = {{"name", lname}, {"children", json::array()}};
    json cell_base = json::object();
    json settings = json::object();
    // The layer's properties are read once into cell_base, which is copied for each filled cell;
    // collider and sorting values go to settings, since they shape components built per cell.
    if (!ApplyProperties(layer.value("properties", json()), where, cell_base, &settings)) return false;
    std::string collider = settings.value("collider", std::string("none"));
    if (collider != "solid" && collider != "trigger" && collider != "none")
      return Fail(where, "property \"collider\" must be solid, trigger or none");
    if (layer.contains("visible") && layer["visible"].is_boolean() && !layer["visible"].get<bool>())
      container["active"] = false;
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) {
        const json& cellv = data[size_t(row) * size_t(w) + size_t(col)];
        std::optional<int64_t> tile = WholeNumber(cellv, 0, UINT32_MAX);
        if (!tile) return Fail(where, "tile data must be tile numbers, not " + ShownJson(cellv));
        uint32_t raw = uint32_t(*tile);
        uint32_t gid = raw & kGidMask;
        if (gid == 0) continue;
        auto sprite = sprites.find(gid);
        if (sprite == sprites.end())
          return Fail(where, "tile " + std::to_string(gid) + " has no \"sprite\" property in its tileset");
        json cell = cell_base;
        cell["name"] = lname + "_" + std::to_string(col) + "_" + std::to_string(row);
        cell["position"] = CellPosition(col, row);
        json comps = cell.value("components", json::array());
        json sr = {{"type", "SpriteRenderer"}, {"sprite", sprite->second}};
        if (raw & kFlipH) sr["flipX"] = true;
        if (settings.contains("sorting_order")) sr["order"] = settings["sorting_order"];
        if (settings.contains("sorting_layer")) sr["sortingLayer"] = settings["sorting_layer"];
        comps.insert(comps.begin(), sr);
        if (collider != "none")
          comps.push_back({{"type", "BoxCollider"},
                           {"size", {tile_w, tile_h}},
                           {"isTrigger", collider == "trigger"}});
        cell["components"] = comps;
        container["children"].push_back(std::move(cell));
      }
    out["children"].push_back(std::move(container));
    return true;
  }

  bool ObjectLayer(const json& layer, json& out) {
    const std::string lname = layer.value("name", "objects");
    if (!layer.contains("objects") || !layer["objects"].is_array())
      return Fail("layer \"" + lname + "\"", "\"objects\" must be a list");
    for (const json& o : layer["objects"]) {
      if (!o.is_object()) return Fail("layer \"" + lname + "\"", "each object must be an object");
      const std::string oname = o.value("name", std::string());
      const std::string where = "layer \"" + lname + "\": object \"" + oname + "\"";
      if (oname.empty()) return Fail(where, "every object needs a name");
      float x = 0, y = 0, w = 0, h = 0;
      if (!Coordinate(o, "x", where, x) || !Coordinate(o, "y", where, y) || !Coordinate(o, "width", where, w) ||
          !Coordinate(o, "height", where, h))
        return false;
      // Tiled gives the top-left corner with y down, while we store the centre with y up. On a map
      // 160 pixels high, a 16x32 object at (32, 16) becomes (32 + 8, 80 - (16 + 16)) = (40, 48). A
      // point object has no size and keeps its own spot.
      json obj = {{"name", oname},
                  {"position", {x + w / 2, float(height * tile_h) / 2 - (y + h / 2)}}};
      if (!ApplyProperties(o.value("properties", json()), where, obj)) return false;
      json comps = obj.value("components", json::array());
      if (obj.contains("__sprite")) {
        comps.insert(comps.begin(), json{{"type", "SpriteRenderer"}, {"sprite", obj["__sprite"]}});
        if (obj.contains("__sorting_order")) comps.front()["order"] = obj["__sorting_order"];
      }
      if (obj.contains("__collider")) {
        std::string c = obj["__collider"].is_string() ? obj["__collider"].get<std::string>() : "";
        if (c != "box" && c != "trigger") return Fail(where, "property \"collider\" must be box or trigger");
        if (w <= 0 || h <= 0) return Fail(where, "a collider object needs a width and a height");
        comps.push_back({{"type", "BoxCollider"}, {"size", {w, h}}, {"isTrigger", c == "trigger"}});
      }
      for (const char* k : {"__sprite", "__collider", "__sorting_order", "__sorting_layer"}) obj.erase(k);
      if (!comps.empty()) obj["components"] = comps;
      // Comes after the properties, so a hidden object is inactive even if its "active" property
      // says otherwise.
      if (o.contains("visible") && o["visible"].is_boolean() && !o["visible"].get<bool>()) obj["active"] = false;
      out["children"].push_back(std::move(obj));
    }
    return true;
  }

  bool Convert(const std::string& name, json& out) {
    if (!map.is_object()) return Fail("map", "expected a Tiled map object");
    if (map.value("orientation", "orthogonal") != "orthogonal") return Fail("map", "only orthogonal maps are supported");
    if (map.value("infinite", false)) return Fail("map", "infinite maps are not supported");
    int64_t n[4];
    if (!Whole(map, "width", 0, 1, kMaxCells, "map", n[0]) || !Whole(map, "height", 0, 1, kMaxCells, "map", n[1]) ||
        !Whole(map, "tilewidth", 16, 1, kMaxTileSize, "map", n[2]) ||
        !Whole(map, "tileheight", 16, 1, kMaxTileSize, "map", n[3]))
      return false;
    width = int(n[0]);
    height = int(n[1]);
    tile_w = int(n[2]);
    tile_h = int(n[3]);
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxCells) return Fail("map", "bad map size");
    if (!map.contains("layers") || !map["layers"].is_array()) return Fail("map", "\"layers\" must be a list");
    if (!ReadTilesets()) return false;
    // Object paths first, so that properties may refer to objects of any layer.
    for (const json& layer : map["layers"])
      if (layer.is_object() && layer.value("type", "") == "objectgroup" && layer.contains("objects") &&
          layer["objects"].is_array())
        for (const json& o : layer["objects"])
          if (o.is_object() && o.contains("id"))
            if (std::optional<int64_t> id = WholeNumber(o["id"], 1, INT32_MAX))
              object_paths[int(*id)] = o.value("name", std::string());
    // The root needs its children list before the layers are built, since both layer methods
    // append to it.
    out = {{"name", name}, {"children", json::array()}};
    if (!ApplyProperties(map.value("properties", json()), "map", out)) return false;
    // Only ObjectLayer takes these keys out again, so on the root they would stay in the result. k
    // + 2 skips the underscores to show the name as the map has it.
    for (const char* k : {"__sprite", "__collider", "__sorting_order", "__sorting_layer"})
      if (out.contains(k)) return Fail("map", std::string("property \"") + (k + 2) + "\" is not allowed on the map");
    for (const json& layer : map["layers"]) {
      if (!layer.is_object()) return Fail("layers", "each layer must be an object");
      std::string type = layer.value("type", "");
      if (type == "tilelayer") {
        if (!TileLayer(layer, out)) return false;
      } else if (type == "objectgroup") {
        if (!ObjectLayer(layer, out)) return false;
      } else {
        return Fail("layer \"" + layer.value("name", "") + "\"", "unsupported layer type \"" + type + "\"");
      }
    }
    return true;
  }
};

}  // namespace

// The JSON library throws when a field read with a default has another kind, so the whole
// conversion runs inside the try and the caller gets false and a message either way. On false, out
// may already hold part of the tree.
bool TiledJsonToObject(const json& map, const std::string& file, const std::string& name, json& out,
                       std::string& error) {
  Converter c{map, file, {}, {}, {}};
  try {
    bool ok = c.Convert(name, out);
    error = c.error;
    return ok;
  } catch (const std::exception& e) {
    // A field of the wrong kind read with a default (a number for a name, say).
    error = file + ": " + (c.error.empty() ? e.what() : c.error);
    return false;
  }
}

// The caller gets only true or false, with the fault already logged. When the file cannot be read,
// out is left as it was.
bool TiledMapToObject(const std::string& path, const std::string& name, json& out) {
  json map;
  std::string why;
  if (!ReadJsonFile(path, map, &why)) {
    LogError("Cannot load the chunk map \"" + name + "\": " + path + " " + why);
    return false;
  }
  std::string error;
  if (!TiledJsonToObject(map, path, name, out, error)) {
    LogError("Cannot load the chunk map \"" + name + "\": " + error);
    return false;
  }
  return true;
}

}  // namespace plat
