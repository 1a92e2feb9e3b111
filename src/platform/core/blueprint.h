#pragma once
// Object data made ready to build: the one form the loader builds from. A template is prepared
// once and built at every placement; a scene's list, or data handed to Engine::InstantiateJson,
// is prepared and built at once. Preparing reads every object's own fields, looks up its
// components' types with their field data in hand ("fields" laid over), merges nested template
// instances with their overrides, and makes once the texts that name each object in errors. A
// chunk map has hundreds of cells, so reading all of that again at every placement was most of
// the cost of the frame in which the world grows.
//
// What is wrong with the data is found here too and kept in the node where it was found, in
// the order a reader of the file meets it; building reports it there, so a broken template is
// reported, and leaves nothing behind, at every placement. A component's own fields are read,
// and references by path resolved, only when it is built.
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/registry.h"

namespace plat {

struct Blueprint {
  enum class Kind {
    kObject,    // a plain object with its components and children
    kInstance,  // a nested template instance: its body is built in a context of its own
    kNone,      // nothing is built here (not an object, too deep, one object too many)
  };
  struct Comp {
    const Registry::Factory* make = nullptr;  // nullptr: not built, `error` says why
    const nlohmann::json* fields = nullptr;   // into the prepared data, or `own`
    std::unique_ptr<nlohmann::json> own;      // the entry with its "fields" laid over
    std::string where;                        // "file: path: Type", as errors name it
    std::string error;
  };

  Kind kind = Kind::kObject;
  std::string file;  // the data's file (a nested instance's: its template's)
  // Faults found before the body: an object's name and own fields, an instance's template and
  // overrides, or why nothing is built here.
  std::vector<std::string> errors;

  // A nested instance (kInstance); no body when its template cannot be built at all.
  std::string template_name;
  std::unique_ptr<nlohmann::json> merged;  // the instance's data over its template's
  std::unique_ptr<Blueprint> body;

  // A plain object (kObject).
  std::string name = "Object";
  std::string where;  // "file: path"
  std::optional<std::string> tag;
  int layer = -1;  // -1: left as it is
  std::optional<bool> active;
  std::optional<Vec3> position, scale;
  std::optional<float> rotation;
  std::vector<Comp> comps;
  std::vector<Blueprint> children;
  std::vector<std::string> late_errors;  // faults reported after the children (unknown fields)

  // The root keeps the data its pointers lead into (a cached template's).
  std::shared_ptr<const nlohmann::json> data;

  // Whether anything in the tree is wrong already (building it would fail).
  bool HasErrors() const;
};

// What preparing asks of its surroundings, so that it can also run on the reading-ahead thread:
// a template's data by name (nullptr when it does not load, with `why` naming its file and the
// fault when there is one), a layer's number by name (-1).
struct PrepareLookups {
  std::function<const nlohmann::json*(const std::string& name, std::string& file, std::string& why)> template_data;
  std::function<int(const std::string& name)> layer;
};

// Prepares one object's data (a template's, or an entry of a scene's list) from `file`; a
// template names itself in `template_name` so that holding itself is refused.
Blueprint Prepare(const nlohmann::json& data, const std::string& file, const std::string& template_name,
                  const PrepareLookups& lookups);
// Prepares a scene's list of objects, counted as one load.
std::vector<Blueprint> PrepareList(const nlohmann::json& list, const std::string& file,
                                   const PrepareLookups& lookups);

}  // namespace plat
