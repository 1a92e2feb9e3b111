// Reading a template's data from its JSON file or its chunk map.
#include "platform/core/template_files.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "platform/core/app_identity.h"
#include "platform/core/json_file.h"
#include "platform/core/tiled.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace plat {

// Only joins the paths and looks at no disk; a name with a slash, such as "a/b", lands in a
// subfolder.
TemplateFiles FilesOf(const std::string& name, const std::string& assets) {
  const AppIdentity& app = App();
  return {(fs::path(assets) / (app.layout.templates + "/" + name + ".json")).string(),
          (fs::path(assets) / (app.layout.chunks + "/" + name + ".tmj")).string()};
}

namespace {
std::string JsonKind(const json& j) {
  if (j.is_array()) return "a list";
  if (j.is_string()) return "a text";
  if (j.is_number()) return "a number";
  if (j.is_boolean()) return "true or false";
  if (j.is_null()) return "null";
  return "something else";
}
}  // namespace

// The JSON file wins over a chunk map of the same name. On failure, `exists` tells a file that is
// there but does not load (true, with `message` set) from no file at all (false).
bool LoadTemplateFile(const std::string& name, const TemplateFiles& files, std::string& file, json& data,
                      std::string& message, bool& exists) {
  std::error_code ec;
  std::string why;
  exists = true;
  if (fs::is_regular_file(files.json_path, ec)) {
    file = files.json_path;
    if (!ReadJsonFile(files.json_path, data, &why)) {
      message = "Cannot load the template \"" + name + "\": " + files.json_path + " " + why;
      return false;
    }
    // Valid JSON that is no object (a list, even an empty one, a text, a number) is no template.
    if (!data.is_object()) {
      message = "Cannot load the template \"" + name + "\": " + files.json_path + " holds " + JsonKind(data) +
                ", not a template object (with a \"name\" and its \"components\")";
      // The caller's `data` must not keep the rejected value.
      data = nullptr;
      return false;
    }
    return true;
  }
  // Reached only without a JSON file: a broken one has already returned, so it does not fall back
  // to the map.
  if (fs::is_regular_file(files.tiled_path, ec)) {
    file = files.tiled_path;
    json map;
    if (!ReadJsonFile(files.tiled_path, map, &why)) {
      message = "Cannot load the chunk map \"" + name + "\": " + files.tiled_path + " " + why;
      return false;
    }
    // The map becomes a template object in `data`, so callers handle both sources alike.
    if (TiledJsonToObject(map, files.tiled_path, name, data, why)) return true;
    message = "Cannot load the chunk map \"" + name + "\": " + why;
    return false;
  }
  // `message` stays untouched here; SceneLoader::Instantiate then logs the missing template
  // itself.
  exists = false;
  return false;
}
}  // namespace plat
