// Scenes and templates from data: a scene file replaces everything not kept across loads; a
// template (a JSON file, or a Tiled map of a chunk) is read once and cached. The builder makes the
// objects of a file with their fields and components, nested template instances with their
// overrides, then resolves the references by path; a file with errors leaves nothing behind.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <vector>

#include "platform/core/app_identity.h"
#include "platform/core/scene_loader.h"

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/json_file.h"
#include "platform/core/threads.h"
#include "platform/diag/log.h"
#include "platform/core/paths.h"
#include "platform/core/tiled.h"
#include "platform/diag/trace.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace plat {

namespace {
constexpr int kMaxDepth = 64;
// One instantiation (a scene, a template with everything it holds) makes at most this many
// objects: a chunk map of the game has a few hundred.
constexpr int kMaxObjectsPerLoad = 50000;
// Templates inside templates, at most this deep.
constexpr int kMaxTemplateNesting = 16;
// Errors of one load written to the log; the rest are counted.
constexpr size_t kMaxLoggedErrors = 20;
}  // namespace

// ---------------------------------------------------------------- scenes

SceneLoader::SceneLoader(Engine& engine) : engine_(engine) {}

SceneLoader::~SceneLoader() { DropReadAhead(); }

void SceneLoader::Reset() {
  DropReadAhead();
  template_cache_.clear();
  blueprints_.clear();
  templates_seen_.clear();
}

bool SceneLoader::SceneExists(const std::string& name) const {
  std::error_code ec;
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
         fs::is_regular_file(ScenePath(name), ec);
}

bool SceneLoader::ReadScene(const std::string& name, json& objects, std::string& error) const {
  const std::string path = ScenePath(name);
  json data;
  std::string why;
  if (!ReadJsonFile(path, data, &why)) {
    error = "Cannot load the scene \"" + name + "\": " + path + " " + why;
    return false;
  }
  if (!data.is_object() || !data.contains("objects") || !data["objects"].is_array()) {
    error = "Cannot load the scene \"" + name + "\": " + path + ": expected an object with an \"objects\" list";
    return false;
  }
  objects = std::move(data["objects"]);
  return true;
}

bool SceneLoader::BuildScene(const json& objects, const std::string& file, std::string& first_error) {
  return objects.empty() || InstantiateData(objects, file, Vec3(), nullptr, "", &first_error);
}

// ---------------------------------------------------------------- templates and data

namespace {
// Where a template's data lies: its JSON file or its chunk map under `assets` (as AssetsDir gives
// it), or "" when neither exists.
struct TemplateFiles {
  std::string json_path, tiled_path;
};
TemplateFiles FilesOf(const std::string& name, const std::string& assets) {
  const AppIdentity& app = App();
  return {(fs::path(assets) / (app.layout.templates + "/" + name + ".json")).string(),
          (fs::path(assets) / (app.layout.chunks + "/" + name + ".tmj")).string()};
}

std::string JsonKind(const json& j) {
  if (j.is_array()) return "a list";
  if (j.is_string()) return "a text";
  if (j.is_number()) return "a number";
  if (j.is_boolean()) return "true or false";
  if (j.is_null()) return "null";
  return "something else";
}

// Reads a template's data (a JSON template, or a chunk map converted); the message says why not.
// Touches nothing of the engine, so that reading ahead can run beside the frames.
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
      data = nullptr;
      return false;
    }
    return true;
  }
  if (fs::is_regular_file(files.tiled_path, ec)) {
    file = files.tiled_path;
    json map;
    if (!ReadJsonFile(files.tiled_path, map, &why)) {
      message = "Cannot load the chunk map \"" + name + "\": " + files.tiled_path + " " + why;
      return false;
    }
    if (TiledJsonToObject(map, files.tiled_path, name, data, why)) return true;
    message = "Cannot load the chunk map \"" + name + "\": " + why;
    return false;
  }
  exists = false;
  return false;
}
}  // namespace

const json* SceneLoader::TemplateData(const std::string& name, std::string& file, bool quiet) const {
  auto it = template_cache_.find(name);
  if (it != template_cache_.end()) {
    file = it->second.first;
    return it->second.second.get();
  }
  if (name.empty() || name.find("..") != std::string::npos) return nullptr;
  auto data = std::make_shared<json>();
  std::string message;
  bool exists = false;
  if (!LoadTemplateFile(name, FilesOf(name, AssetsDir()), file, *data, message, exists)) {
    // A quiet read (a look ahead) reports nothing: the use that follows reports it.
    if (exists && !quiet) LogError(message);
    return nullptr;
  }
  template_cache_[name] = {file, data};
  return data.get();
}

bool SceneLoader::TemplateExists(const std::string& name) const {
  if (template_cache_.count(name) || templates_seen_.count(name)) return true;
  std::error_code ec;
  if (name.empty() || name.find("..") != std::string::npos) return false;
  // Asked at every placement of what names it (a chunk's fill): a file found is remembered.
  const bool exists = fs::is_regular_file(TemplatePath(name), ec) || fs::is_regular_file(ChunkPath(name), ec);
  if (exists) templates_seen_.insert(name);
  return exists;
}

Object* SceneLoader::Instantiate(const std::string& name, Vec3 position, Object* parent) {
  std::string file;
  const json* data = TemplateData(name, file);
  if (!data) {
    if (!TemplateExists(name)) LogError("Cannot instantiate \"" + name + "\": no such template");
    return nullptr;
  }
  return InstantiateData(*data, file, position, parent, name, nullptr, TemplateBlueprint(name, *data, file));
}

namespace {
// Resolves "A/B/C" from a set of top-level objects (or "." for the root).
Object* ResolvePath(const LoadContext& ctx, std::string path) {
  if (!path.empty() && path[0] == '/') path.erase(0, 1);  // from the outermost file: see Build
  if (path == "." || path.empty()) return ctx.root;
  std::vector<std::string> parts;
  std::stringstream ss(path);
  for (std::string part; std::getline(ss, part, '/');) parts.push_back(part);
  std::vector<Object*> level = ctx.top_level;
  size_t start = 0;
  // Template paths start below the root; scene paths start at the top-level objects.
  if (ctx.root && ctx.top_level.size() == 1 && ctx.top_level[0] == ctx.root) level = ctx.root->Children();
  Object* found = nullptr;
  for (size_t i = start; i < parts.size(); ++i) {
    found = nullptr;
    for (Object* o : level)
      if (o->name == parts[i]) {
        found = o;
        break;
      }
    if (!found) return nullptr;
    level = found->Children();
  }
  return found;
}
}  // namespace

void SceneLoader::ResolveRefs(LoadContext& ctx) {
  for (auto& r : ctx.refs) {
    Object* target = ResolvePath(ctx, r.path);
    if (!target) {
      ctx.errors.push_back(r.where + ": no object at path \"" + r.path + "\"");
      continue;
    }
    if (r.slot) *r.slot = target;
    if (r.list) r.list->push_back(Ref<Object>(target));
  }
  ctx.refs.clear();
}

Object* SceneLoader::InstantiateJson(const json& data, const std::string& file, Vec3 position, Object* parent) {
  return InstantiateData(data, file, position, parent, "", nullptr);
}

Object* SceneLoader::InstantiateData(const json& data, const std::string& file, Vec3 position, Object* parent,
                                const std::string& template_name, std::string* first_error, const Blueprint* bp) {
  LoadContext ctx;
  ctx.file = file;
  if (!template_name.empty()) ctx.templates.push_back(template_name);
  std::vector<Object*> made;
  if (data.is_array()) {
    int i = 0;
    for (const json& item : data) {
      Object* o = Build(item, ctx, parent, "", 1);
      if (o) {
        ctx.top_level.push_back(o);
        made.push_back(o);
      }
      ++i;
    }
  } else {
    Object* o = bp ? BuildBlueprint(*bp, ctx, parent) : Build(data, ctx, parent, "", 1);
    if (o) {
      ctx.root = o;
      ctx.top_level.push_back(o);
      made.push_back(o);
      o->SetPosition(position);  // placed at the given world position
    }
  }
  ResolveRefs(ctx);
  if (!ctx.errors.empty()) {
    for (size_t i = 0; i < ctx.errors.size() && i < kMaxLoggedErrors; ++i) LogError("Load failed: " + ctx.errors[i]);
    if (ctx.errors.size() > kMaxLoggedErrors)
      LogError("Load failed: " + file + ": " + std::to_string(ctx.errors.size() - kMaxLoggedErrors) +
               " more errors");
    if (first_error) *first_error = ctx.errors.front();
    engine_.DiscardLoaded(made);
    return nullptr;
  }
  engine_.BringToLife(made);
  return made.empty() ? nullptr : made.front();
}

namespace {
bool ReadVec3(const json& v, Vec3& out) {
  if (!v.is_array() || v.size() < 2 || v.size() > 3) return false;
  float n[3] = {0, 0, 0};
  for (size_t i = 0; i < v.size(); ++i) {
    std::optional<double> d = NumberIn(v[i], -kMaxDataFloat, kMaxDataFloat);
    if (!d) return false;
    n[i] = float(*d);
  }
  out = {n[0], n[1], n[2]};
  return true;
}

std::string Chain(const std::vector<std::string>& names, const std::string& last) {
  std::string out;
  for (const std::string& n : names) out += "\"" + n + "\" > ";
  return out + "\"" + last + "\"";
}
}  // namespace

namespace {
// An instance's fields over its template's: the instance's own fields replace the template's, and
// "override" reaches into the template's components by type.
json MergeInstance(const json& tmpl, const json& instance, const std::string& tname, const std::string& where,
                   std::vector<std::string>& errors, bool& ok) {
  ok = true;
  json merged = tmpl;
  for (auto& [k, v] : instance.items())
    if (k != "template" && k != "override") merged[k] = v;
  if (!instance.contains("override")) return merged;
  if (!instance["override"].is_object() || !merged.contains("components")) {
    errors.push_back(where + ": field \"override\": expected component fields by type");
    ok = false;
    return merged;
  }
  for (auto& [type, fields] : instance["override"].items()) {
    bool found = false;
    for (auto& comp : merged["components"])
      if (comp.is_object() && comp.contains("type") && comp["type"] == type && fields.is_object()) {
        for (auto& [fk, fv] : fields.items()) comp[fk] = fv;
        found = true;
        break;
      }
    if (!found)
      errors.push_back(where + ": field \"override\": the template \"" + tname + "\" has no component " + type);
  }
  return merged;
}

// A component's fields: its own entry, or the entry with a "fields" object laid over it (the way to
// give a field that is itself named "type", an elixir's kind, say). Null when "fields" is malformed.
const json* ComponentFields(const json& cd, json& merged) {
  if (!cd.contains("fields")) return &cd;
  if (!cd["fields"].is_object()) return nullptr;
  merged = cd;
  merged.erase("fields");
  merged.erase("type");
  for (auto& [fk, fv] : cd["fields"].items()) merged[fk] = fv;
  return &merged;
}
}  // namespace

Object* SceneLoader::Build(const json& data, LoadContext& ctx, Object* parent, const std::string& parent_path, int depth) {
  const std::string here_prefix = ctx.file + ": ";
  if (!data.is_object()) {
    ctx.errors.push_back(here_prefix + (parent_path.empty() ? "(top)" : parent_path) + ": expected an object");
    return nullptr;
  }
  if (depth > kMaxDepth) {
    ctx.errors.push_back(here_prefix + parent_path + ": objects nested too deeply");
    return nullptr;
  }
  if (++ctx.objects > kMaxObjectsPerLoad) {
    if (ctx.objects == kMaxObjectsPerLoad + 1) ctx.errors.push_back(here_prefix + "too many objects");
    return nullptr;
  }
  if (data.contains("template")) return BuildTemplateInstance(data, ctx, parent, parent_path, depth);
  return BuildObject(data, ctx, parent, parent_path, depth);
}

// A nested template instance: built from the template with the instance's own fields on top;
// references inside it are resolved against the instance, as in the template's own file.
Object* SceneLoader::BuildTemplateInstance(const json& data, LoadContext& ctx, Object* parent,
                                      const std::string& parent_path, int depth) {
  const std::string where = ctx.file + ": " + parent_path;
  if (!data["template"].is_string()) {
    ctx.errors.push_back(where + ": field \"template\": expected a template name");
    return nullptr;
  }
  std::string tfile;
  const std::string tname = data["template"].get<std::string>();
  // A template that holds itself, however far down, would never end: refused at once.
  if (std::find(ctx.templates.begin(), ctx.templates.end(), tname) != ctx.templates.end()) {
    ctx.errors.push_back(where + ": field \"template\": the template \"" + tname + "\" holds itself (" +
                         Chain(ctx.templates, tname) + ")");
    return nullptr;
  }
  if (int(ctx.templates.size()) >= kMaxTemplateNesting) {
    ctx.errors.push_back(where + ": field \"template\": templates nested more than " +
                         std::to_string(kMaxTemplateNesting) + " deep (" + Chain(ctx.templates, tname) + ")");
    return nullptr;
  }
  const json* t = TemplateData(tname, tfile);
  if (!t) {
    ctx.errors.push_back(where + ": field \"template\": no such template \"" + tname + "\"");
    return nullptr;
  }
  bool merged_ok = true;
  const json merged = MergeInstance(*t, data, tname, where, ctx.errors, merged_ok);
  if (!merged_ok) return nullptr;

  LoadContext sub = InstanceContext(ctx, tfile, tname);
  Object* inst = Build(merged, sub, parent, "", depth + 1);
  CloseInstance(sub, ctx, inst);
  return inst;
}

// A template instance is built in a context of its own: its file, its count of objects going
// on from the outer one's, the chain of templates one longer.
LoadContext SceneLoader::InstanceContext(const LoadContext& outer, const std::string& file, const std::string& tname) {
  LoadContext sub;
  sub.file = file;
  sub.objects = outer.objects;
  sub.templates = outer.templates;
  sub.templates.push_back(tname);
  return sub;
}

// References inside an instance are resolved against the instance, as in the template's own file.
void SceneLoader::CloseInstance(LoadContext& sub, LoadContext& outer, Object* inst) {
  outer.objects = sub.objects;
  if (inst) {
    sub.root = inst;
    sub.top_level = {inst};
    // A path that starts with "/" names an object of the file that nests this template (a
    // page's button calling the menu's controller): it is resolved there.
    for (auto it = sub.refs.begin(); it != sub.refs.end();) {
      if (!it->path.empty() && it->path[0] == '/') {
        outer.refs.push_back(*it);
        it = sub.refs.erase(it);
      } else {
        ++it;
      }
    }
    ResolveRefs(sub);
  }
  for (auto& e : sub.errors) outer.errors.push_back(e);
}

// A plain object: its own fields, its components, then its children.
Object* SceneLoader::BuildObject(const json& d, LoadContext& ctx, Object* parent, const std::string& parent_path,
                            int depth) {
  std::string name = "Object";
  bool bad_name = false;
  if (auto it = d.find("name"); it != d.end()) {
    if (it->is_string()) name = it->get<std::string>();
    else bad_name = true;
  }
  const std::string path = parent_path.empty() ? name : parent_path + "/" + name;
  const std::string where = ctx.file + ": " + path;
  if (bad_name) ctx.errors.push_back(where + ": field \"name\": expected a text, found " + ShownJson(d["name"]));

  Object* obj = engine_.NewLoadedObject(name, parent);
  ReadObjectFields(d, *obj, where, ctx);
  obj->ForgetShown();  // its fields were set directly: nothing kept may predate them
  obj->ForgetPositions();
  if (d.contains("components")) {
    if (!d["components"].is_array()) ctx.errors.push_back(where + ": field \"components\": expected a list");
    else BuildComponents(d["components"], *obj, where, ctx);
  }
  if (d.contains("children")) {
    if (!d["children"].is_array()) {
      ctx.errors.push_back(where + ": field \"children\": expected a list");
    } else {
      for (const json& cd : d["children"]) Build(cd, ctx, obj, path, depth + 1);
    }
  }
  static const char* known[] = {"name", "tag", "layer", "active", "position", "scale", "rotation",
                                "components", "children", "template", "override"};
  for (auto& [k, val] : d.items()) {
    bool ok = false;
    for (const char* kn : known) ok = ok || k == kn;
    if (!ok) ctx.errors.push_back(where + ": unknown field \"" + k + "\"");
  }
  return obj;
}

// The object's own fields: tag, layer, active, and its place (position, scale, rotation).
void SceneLoader::ReadObjectFields(const json& d, Object& obj, const std::string& where, LoadContext& ctx) {
  if (d.contains("tag")) {
    if (d["tag"].is_string()) obj.tag = d["tag"].get<std::string>();
    else ctx.errors.push_back(where + ": field \"tag\": expected a text");
  }
  if (d.contains("layer")) {
    const json& l = d["layer"];
    int layer = -1;
    if (l.is_string()) layer = Layers::FromName(l.get<std::string>());
    else if (auto n = WholeNumber(l, 0, 31)) layer = int(*n);
    if (layer < 0 || layer > 31) ctx.errors.push_back(where + ": field \"layer\": unknown layer " + ShownJson(l));
    else obj.layer = layer;
  }
  if (d.contains("active")) {
    if (d["active"].is_boolean()) obj.active_self_ = d["active"].get<bool>();
    else ctx.errors.push_back(where + ": field \"active\": expected true or false");
  }
  Vec3 v;
  if (d.contains("position")) {
    if (ReadVec3(d["position"], v)) obj.local_position_ = v;
    else ctx.errors.push_back(where + ": field \"position\": expected [x, y] or [x, y, z]");
  }
  if (d.contains("scale")) {
    if (ReadVec3(d["scale"], v)) obj.local_scale_ = {v.x, v.y, d["scale"].size() == 3 ? v.z : 1.f};
    else ctx.errors.push_back(where + ": field \"scale\": expected [x, y] or [x, y, z]");
  }
  if (d.contains("rotation")) {
    if (auto r = NumberIn(d["rotation"], -kMaxDataFloat, kMaxDataFloat)) obj.SetRotationY(float(*r));
    else ctx.errors.push_back(where + ": field \"rotation\": expected a number");
  }
}

// Each component by its registered type, with its fields read and every unknown field reported.
void SceneLoader::BuildComponents(const json& list, Object& obj, const std::string& where, LoadContext& ctx) {
  for (const json& cd : list) {
    if (!cd.is_object() || !cd.contains("type") || !cd["type"].is_string()) {
      ctx.errors.push_back(where + ": field \"components\": each component needs a \"type\"");
      continue;
    }
    const std::string type = cd["type"].get<std::string>();
    auto comp = Registry::Get().Create(type);
    if (!comp) {
      ctx.errors.push_back(where + ": unknown component type \"" + type + "\"");
      continue;
    }
    Component* raw = obj.AddComponentPtr(std::move(comp));
    json merged_fields;
    const json* field_data = ComponentFields(cd, merged_fields);
    if (!field_data) {
      ctx.errors.push_back(where + ": " + type + ": field \"fields\": expected an object");
      continue;
    }
    Fields f(*field_data, ctx, &obj, where + ": " + type);
    raw->LoadFields(f);
    for (const std::string& extra : f.Unread())
      if (extra != "type") ctx.errors.push_back(where + ": " + type + ": unknown field \"" + extra + "\"");
  }
}

// ---------------------------------------------------------------- prepared templates

// A cached template made ready to build: every object's own fields read, its components' types
// looked up with their field data in hand ("fields" already laid over), nested template
// instances merged with their overrides, and the texts that name each object in errors made
// once. A chunk map has hundreds of cells, so reading all of that again at every placement was
// most of the cost of the frame in which the world grows. Building from it makes the same
// objects with the same components, fields, ids and order as the plain builder; a template
// with anything the plain builder would report gets none and is built from its data.
struct Blueprint {
  struct Comp {
    const Registry::Factory* make = nullptr;
    const json* fields = nullptr;  // into the template's data, or `own`
    std::unique_ptr<json> own;     // the entry with its "fields" laid over
    std::string where;             // "file: path: Type", as errors name it
  };
  // A nested template instance, built in a context of its own as the plain builder does.
  bool instance = false;
  std::string file;              // of the instance's template
  std::string template_name;
  std::unique_ptr<json> merged;  // the instance's data over its template's
  std::unique_ptr<Blueprint> body;
  // A plain object.
  std::string name;
  std::string where;  // "file: path"
  std::optional<std::string> tag;
  int layer = -1;
  std::optional<bool> active;
  std::optional<Vec3> position, scale;
  std::optional<float> rotation;
  std::vector<Comp> comps;
  std::vector<Blueprint> children;
  // The root keeps the data its pointers lead into.
  std::shared_ptr<const json> data;
};

namespace {
using TemplateLookup = std::function<const json*(const std::string& name, std::string& file)>;
using LayerLookup = std::function<int(const std::string& name)>;

// What Build, BuildTemplateInstance and BuildObject read, read once; false on anything they
// would report (the template is then built by them, which reports it).
bool Prepare(const json& d, const std::string& file, const std::string& parent_path, int depth,
             std::vector<std::string>& templates, const TemplateLookup& lookup, const LayerLookup& layer_of,
             Blueprint& out) {
  if (!d.is_object() || depth > kMaxDepth) return false;
  if (d.contains("template")) {
    if (!d["template"].is_string()) return false;
    const std::string tname = d["template"].get<std::string>();
    if (std::find(templates.begin(), templates.end(), tname) != templates.end()) return false;
    if (int(templates.size()) >= kMaxTemplateNesting) return false;
    std::string tfile;
    const json* t = lookup(tname, tfile);
    if (!t) return false;
    std::vector<std::string> errors;
    bool ok = true;
    json merged = MergeInstance(*t, d, tname, "", errors, ok);
    if (!ok || !errors.empty()) return false;
    out.instance = true;
    out.file = tfile;
    out.template_name = tname;
    out.merged = std::make_unique<json>(std::move(merged));
    out.body = std::make_unique<Blueprint>();
    templates.push_back(tname);
    const bool body_ok = Prepare(*out.merged, tfile, "", depth + 1, templates, lookup, layer_of, *out.body);
    templates.pop_back();
    return body_ok;
  }
  out.name = "Object";
  if (auto it = d.find("name"); it != d.end()) {
    if (!it->is_string()) return false;
    out.name = it->get<std::string>();
  }
  const std::string path = parent_path.empty() ? out.name : parent_path + "/" + out.name;
  out.where = file + ": " + path;
  for (auto& [k, val] : d.items()) {
    if (k == "name" || k == "components" || k == "children") continue;
    Vec3 v;
    if (k == "tag") {
      if (!val.is_string()) return false;
      out.tag = val.get<std::string>();
    } else if (k == "layer") {
      int layer = -1;
      if (val.is_string()) layer = layer_of(val.get<std::string>());
      else if (auto n = WholeNumber(val, 0, 31)) layer = int(*n);
      if (layer < 0 || layer > 31) return false;
      out.layer = layer;
    } else if (k == "active") {
      if (!val.is_boolean()) return false;
      out.active = val.get<bool>();
    } else if (k == "position") {
      if (!ReadVec3(val, v)) return false;
      out.position = v;
    } else if (k == "scale") {
      if (!ReadVec3(val, v)) return false;
      out.scale = Vec3{v.x, v.y, val.size() == 3 ? v.z : 1.f};
    } else if (k == "rotation") {
      auto r = NumberIn(val, -kMaxDataFloat, kMaxDataFloat);
      if (!r) return false;
      out.rotation = float(*r);
    } else {
      return false;  // "template" and "override" belong to instances; anything else is unknown
    }
  }
  if (auto it = d.find("components"); it != d.end()) {
    if (!it->is_array()) return false;
    for (const json& cd : *it) {
      if (!cd.is_object() || !cd.contains("type") || !cd["type"].is_string()) return false;
      Blueprint::Comp c;
      const std::string type = cd["type"].get<std::string>();
      c.make = Registry::Get().Find(type);
      if (!c.make) return false;
      json merged_fields;
      const json* field_data = ComponentFields(cd, merged_fields);
      if (!field_data) return false;
      if (field_data == &merged_fields) {
        c.own = std::make_unique<json>(std::move(merged_fields));
        c.fields = c.own.get();
      } else {
        c.fields = &cd;
      }
      c.where = out.where + ": " + type;
      out.comps.push_back(std::move(c));
    }
  }
  if (auto it = d.find("children"); it != d.end()) {
    if (!it->is_array()) return false;
    out.children.reserve(it->size());
    for (const json& cd : *it) {
      out.children.emplace_back();
      if (!Prepare(cd, file, path, depth + 1, templates, lookup, layer_of, out.children.back())) return false;
    }
  }
  return true;
}
}  // namespace

const Blueprint* SceneLoader::TemplateBlueprint(const std::string& name, const json& data, const std::string& file) {
  auto it = blueprints_.find(name);
  if (it != blueprints_.end()) return it->second.get();
  std::shared_ptr<const Blueprint> made;
  auto cached = template_cache_.find(name);
  if (data.is_object() && cached != template_cache_.end() && cached->second.second.get() == &data) {
    auto bp = std::make_shared<Blueprint>();
    bp->data = cached->second.second;  // before the lookups below add to the cache
    std::vector<std::string> templates{name};
    // Quiet: a nested template that does not load makes the plain builder report it.
    const TemplateLookup lookup = [this](const std::string& n, std::string& f) { return TemplateData(n, f, true); };
    const LayerLookup layer_of = [](const std::string& l) { return Layers::FromName(l); };
    if (Prepare(data, file, "", 1, templates, lookup, layer_of, *bp)) made = bp;
  }
  blueprints_[name] = made;
  return made.get();
}

namespace {
// Texts in the component fields of objects (and their children and instance overrides) that
// may name templates: everything an object's behaviours can place.
void CollectFieldTexts(const json& d, std::vector<const std::string*>& out, int depth = 0) {
  if (depth > kMaxDepth) return;
  auto texts = [&](const json& v, auto& self, int level) -> void {
    if (level > kMaxDepth) return;
    if (v.is_string()) out.push_back(&v.get_ref<const std::string&>());
    else if (v.is_array() || v.is_object())
      for (const json& e : v) self(e, self, level + 1);
  };
  if (d.is_array()) {
    for (const json& e : d) CollectFieldTexts(e, out, depth + 1);
    return;
  }
  if (!d.is_object()) return;
  if (auto it = d.find("template"); it != d.end() && it->is_string()) out.push_back(&it->get_ref<const std::string&>());
  if (auto it = d.find("override"); it != d.end()) texts(*it, texts, depth);
  if (auto it = d.find("components"); it != d.end() && it->is_array())
    for (const json& c : *it)
      if (c.is_object())
        for (auto& [k, v] : c.items())
          if (k != "type") texts(v, texts, depth);
  if (auto it = d.find("children"); it != d.end()) CollectFieldTexts(*it, out, depth + 1);
}
}  // namespace

// Texts that may name templates, a comma-separated list taken apart.
void AddNames(const json& data, std::vector<std::string>& out) {
  std::vector<const std::string*> texts;
  CollectFieldTexts(data, texts);
  for (const std::string* t : texts) {
    if (t->find(',') == std::string::npos) {
      out.push_back(*t);
      continue;
    }
    std::stringstream items(*t);
    for (std::string item; std::getline(items, item, ',');) {
      item.erase(0, item.find_first_not_of(" \t"));
      item.erase(item.find_last_not_of(" \t") + 1);
      out.push_back(item);
    }
  }
}

// Reading ahead, on a thread of its own: the templates a scene names, and those they name in
// turn, read and prepared. It works on copies (the asset folder, the layer names, the data the
// engine already holds) and hands back what it made; the engine takes it in between frames.
struct ReadAheadJob {
  std::vector<std::string> names;
  std::string assets;
  std::vector<std::string> layers;
  std::unordered_map<std::string, std::pair<std::string, std::shared_ptr<const json>>> known;
  std::unordered_set<std::string> prepared;  // names the engine already has a blueprint entry for
  struct Read {
    std::string name, file;
    std::shared_ptr<json> data;
  };
  std::vector<Read> read;
  std::vector<std::pair<std::string, std::shared_ptr<const Blueprint>>> blueprints;
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};  // the engine no longer wants it (reset, or the game ends)

  void Run() {
    std::unordered_map<std::string, std::pair<std::string, std::shared_ptr<const json>>> have;
    std::unordered_set<std::string> seen;
    auto plausible = [](const std::string& n) {
      // Names of templates are short; texts of the game and object paths name none.
      return !n.empty() && n.size() <= 128 && n[0] != '/' && n.find("..") == std::string::npos;
    };
    // The data of a template: the engine's, one read here, or read now (quietly: a template
    // that does not load is reported by the use that follows, as without reading ahead).
    auto data_of = [&](const std::string& n) -> const std::pair<std::string, std::shared_ptr<const json>>* {
      if (auto it = have.find(n); it != have.end()) return &it->second;
      if (auto it = known.find(n); it != known.end()) return &have.emplace(n, it->second).first->second;
      if (!plausible(n)) return nullptr;
      auto data = std::make_shared<json>();
      std::string file, message;
      bool exists = false;
      if (!LoadTemplateFile(n, FilesOf(n, assets), file, *data, message, exists)) return nullptr;
      read.push_back({n, file, data});
      return &have.emplace(n, std::make_pair(file, std::shared_ptr<const json>(data))).first->second;
    };
    std::vector<std::string> queue = names;
    std::vector<std::string> order;
    while (!queue.empty() && !cancel) {
      std::string n = std::move(queue.back());
      queue.pop_back();
      if (!seen.insert(n).second) continue;
      const auto* entry = data_of(n);
      if (!entry) continue;
      order.push_back(n);
      AddNames(*entry->second, queue);
    }
    const TemplateLookup lookup = [&](const std::string& n, std::string& f) -> const json* {
      const auto* entry = data_of(n);
      if (!entry) return nullptr;
      f = entry->first;
      return entry->second.get();
    };
    const LayerLookup layer_of = [this](const std::string& l) {
      for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i] == l) return int(i);
      return -1;
    };
    for (const std::string& n : order) {
      if (cancel) break;
      if (prepared.count(n)) continue;
      const auto entry = have.at(n);
      if (!entry.second->is_object()) continue;
      auto bp = std::make_shared<Blueprint>();
      bp->data = entry.second;
      std::vector<std::string> templates{n};
      if (Prepare(*entry.second, entry.first, "", 1, templates, lookup, layer_of, *bp)) blueprints.push_back({n, bp});
    }
    done = true;
  }
};

void SceneLoader::StartReadAhead(const json& objects) {
  if (!kWorkerThreads) return;  // each template is then read when it is first used
  auto job = std::make_shared<ReadAheadJob>();
  AddNames(objects, job->names);
  if (job->names.empty()) return;
  job->assets = AssetsDir();
  for (int i = 0; i < 32; ++i) job->layers.push_back(Layers::FromName(Layers::Name(i)) == i ? Layers::Name(i) : "");
  for (auto& [name, entry] : template_cache_) job->known.emplace(name, std::make_pair(entry.first, entry.second));
  for (auto& [name, bp] : blueprints_) job->prepared.insert(name);
  read_ahead_ = job;
  read_ahead_thread_ = std::thread([job] { job->Run(); });
}

void SceneLoader::AdoptReadAhead(bool wait) {
  if (!read_ahead_ || (!wait && !read_ahead_->done)) return;
  read_ahead_thread_.join();
  std::shared_ptr<ReadAheadJob> job = std::move(read_ahead_);
  read_ahead_.reset();
  // What the engine read meanwhile stays; the same files give the same data.
  for (ReadAheadJob::Read& r : job->read)
    if (!template_cache_.count(r.name)) template_cache_[r.name] = {r.file, r.data};
  for (auto& [name, bp] : job->blueprints) {
    auto cached = template_cache_.find(name);
    if (!blueprints_.count(name) && cached != template_cache_.end() && cached->second.second == bp->data)
      blueprints_[name] = bp;
  }
}

void SceneLoader::DropReadAhead() {
  if (read_ahead_) read_ahead_->cancel = true;
  if (read_ahead_thread_.joinable()) read_ahead_thread_.join();
  read_ahead_.reset();
}

// Build's work from a prepared template: the same objects, counted and named alike.
Object* SceneLoader::BuildBlueprint(const Blueprint& bp, LoadContext& ctx, Object* parent) {
  if (++ctx.objects > kMaxObjectsPerLoad) {
    if (ctx.objects == kMaxObjectsPerLoad + 1) ctx.errors.push_back(ctx.file + ": too many objects");
    return nullptr;
  }
  if (bp.instance) {
    LoadContext sub = InstanceContext(ctx, bp.file, bp.template_name);
    Object* inst = BuildBlueprint(*bp.body, sub, parent);
    CloseInstance(sub, ctx, inst);
    return inst;
  }
  Object* obj = engine_.NewLoadedObject(bp.name, parent);
  if (bp.tag) obj->tag = *bp.tag;
  if (bp.layer >= 0) obj->layer = bp.layer;
  if (bp.active) obj->active_self_ = *bp.active;
  if (bp.position) obj->local_position_ = *bp.position;
  if (bp.scale) obj->local_scale_ = *bp.scale;
  if (bp.rotation) obj->SetRotationY(*bp.rotation);
  obj->ForgetShown();
  obj->ForgetPositions();
  obj->components_.reserve(bp.comps.size());
  obj->children_.reserve(bp.children.size());
  for (const Blueprint::Comp& c : bp.comps) {
    Component* raw = obj->AddComponentPtr((*c.make)());
    Fields f(*c.fields, ctx, obj, &c.where);
    raw->LoadFields(f);
    if (f.AllReadExcept("type")) continue;
    for (const std::string& extra : f.Unread())
      if (extra != "type") ctx.errors.push_back(c.where + ": unknown field \"" + extra + "\"");
  }

  for (const Blueprint& child : bp.children) BuildBlueprint(child, ctx, obj);
  return obj;
}

}  // namespace plat
