// Scenes and templates from data: a scene file replaces everything not kept across loads; a
// template (a JSON file, or a Tiled map of a chunk) is read once and cached. The builder makes the
// objects of a file with their fields and components, nested template instances with their
// overrides, then resolves the references by path; a file with errors leaves nothing behind.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/fields.h"
#include "platform/json_file.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/tiled.h"
#include "platform/trace.h"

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

bool Engine::SceneExists(const std::string& name) const {
  std::error_code ec;
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
         fs::is_regular_file(ScenePath(name), ec);
}

bool Engine::LoadScene(const std::string& name) {
  if (!SceneExists(name)) {
    LogError("Cannot load the scene \"" + name + "\": no such scene in " + ScenesDir());
    return false;
  }
  pending_scene_ = name;
  pending_reload_ = false;
  return true;
}

void Engine::ReloadScene() {
  if (scene_name_.empty()) return;
  pending_scene_ = scene_name_;
  pending_reload_ = true;
}

bool Engine::LoadSceneNow(const std::string& name) {
  if (!SceneExists(name)) {
    LogError("Cannot load the scene \"" + name + "\": no such scene in " + ScenesDir());
    return false;
  }
  return LoadSceneInternal(name, false);
}

void Engine::DestroyAllForLoad() {
  for (auto& o : objects_) {
    Object* root = o->Root();
    if (!root->keep_alive_ && !o->destroyed_) {
      o->destroyed_ = true;
    }
  }
  TearDownMarked();
  delayed_destroy_.erase(std::remove_if(delayed_destroy_.begin(), delayed_destroy_.end(),
                                        [](auto& d) { return !d.second.get(); }),
                         delayed_destroy_.end());
}

bool Engine::LoadSceneInternal(const std::string& name, bool reload) {
  scene_error_.clear();
  const std::string path = ScenePath(name);
  json data;
  std::string why;
  if (!ReadJsonFile(path, data, &why)) {
    scene_error_ = "Cannot load the scene \"" + name + "\": " + path + " " + why;
    LogError(scene_error_);
    return false;
  }
  if (!data.is_object() || !data.contains("objects") || !data["objects"].is_array()) {
    scene_error_ = "Cannot load the scene \"" + name + "\": " + path + ": expected an object with an \"objects\" list";
    LogError(scene_error_);
    return false;
  }
  DestroyAllForLoad();
  scene_name_ = name;
  if (Trace::Enabled()) Trace::Emit("scene", {{"op", reload ? "reload" : "load"}, {"name", name}});
  std::string error;
  const bool built = data["objects"].empty() || InstantiateData(data["objects"], path, Vec3(), nullptr, "", &error);
  if (!built) {
    // Nothing of a broken scene stays: the player is told instead of meeting an empty level.
    scene_error_ = "The scene \"" + name + "\" could not be loaded: " + error;
    LogError(scene_error_);
    for (auto& hook : scene_hooks_) hook(name);
    return false;
  }
  LogInfo("Scene loaded: " + name);
  for (auto& hook : scene_hooks_) hook(name);
  return true;
}

// ---------------------------------------------------------------- templates and data

const json* Engine::TemplateData(const std::string& name, std::string& file) const {
  auto it = template_cache_.find(name);
  if (it != template_cache_.end()) {
    file = it->second.first;
    return it->second.second.get();
  }
  if (name.empty() || name.find("..") != std::string::npos) return nullptr;
  std::error_code ec;
  auto data = std::make_shared<json>();
  std::string json_path = TemplatePath(name);
  std::string tiled_path = ChunkPath(name);
  std::string why;
  if (fs::is_regular_file(json_path, ec)) {
    file = json_path;
    if (!ReadJsonFile(json_path, *data, &why)) {
      LogError("Cannot load the template \"" + name + "\": " + json_path + " " + why);
      return nullptr;
    }
  } else if (fs::is_regular_file(tiled_path, ec)) {
    file = tiled_path;
    if (!TiledMapToObject(tiled_path, name, *data)) return nullptr;
  } else {
    return nullptr;
  }
  template_cache_[name] = {file, data};
  return data.get();
}

bool Engine::TemplateExists(const std::string& name) const {
  std::string file;
  if (template_cache_.count(name)) return true;
  std::error_code ec;
  if (name.empty() || name.find("..") != std::string::npos) return false;
  return fs::is_regular_file(TemplatePath(name), ec) ||
         fs::is_regular_file(ChunkPath(name), ec);
}

Object* Engine::Instantiate(const std::string& name, Vec3 position, Object* parent) {
  std::string file;
  const json* data = TemplateData(name, file);
  if (!data) {
    if (!TemplateExists(name)) LogError("Cannot instantiate \"" + name + "\": no such template");
    return nullptr;
  }
  return InstantiateData(*data, file, position, parent, name, nullptr);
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

void Engine::ResolveRefs(LoadContext& ctx) {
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

Object* Engine::InstantiateJson(const json& data, const std::string& file, Vec3 position, Object* parent) {
  return InstantiateData(data, file, position, parent, "", nullptr);
}

Object* Engine::InstantiateData(const json& data, const std::string& file, Vec3 position, Object* parent,
                                const std::string& template_name, std::string* first_error) {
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
    Object* o = Build(data, ctx, parent, "", 1);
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
    for (Object* o : made) {
      std::vector<Object*> tree;
      CollectTree(o, tree);
      for (Object* t : tree) t->destroyed_ = true;
      for (Object* t : tree) DestroyNow(t);
    }
    CompactLists();
    return nullptr;
  }
  // The tree is complete: bring it to life, then wake its shown behaviours.
  for (Object* o : made) {
    std::vector<Object*> tree;
    CollectTree(o, tree);
    for (Object* t : tree) {
      t->live_ = true;
      for (size_t i = 0; i < t->components_.size(); ++i) t->components_[i]->OnLive();
    }
  }
  for (Object* o : made)
    if (!o->destroyed_) AwakeTree(o);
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

Object* Engine::Build(const json& data, LoadContext& ctx, Object* parent, const std::string& parent_path, int depth) {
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
Object* Engine::BuildTemplateInstance(const json& data, LoadContext& ctx, Object* parent,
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

  LoadContext sub;
  sub.file = tfile;
  sub.objects = ctx.objects;
  sub.templates = ctx.templates;
  sub.templates.push_back(tname);
  Object* inst = Build(merged, sub, parent, "", depth + 1);
  ctx.objects = sub.objects;
  if (inst) {
    sub.root = inst;
    sub.top_level = {inst};
    // A path that starts with "/" names an object of the file that nests this template (a
    // page's button calling the menu's controller): it is resolved there.
    for (auto it = sub.refs.begin(); it != sub.refs.end();) {
      if (!it->path.empty() && it->path[0] == '/') {
        ctx.refs.push_back(*it);
        it = sub.refs.erase(it);
      } else {
        ++it;
      }
    }
    ResolveRefs(sub);
  }
  for (auto& e : sub.errors) ctx.errors.push_back(e);
  return inst;
}

// A plain object: its own fields, its components, then its children.
Object* Engine::BuildObject(const json& d, LoadContext& ctx, Object* parent, const std::string& parent_path,
                            int depth) {
  std::string name = "Object";
  bool bad_name = false;
  if (auto it = d.find("name"); it != d.end()) {
    if (it->is_string()) name = it->get<std::string>();
    else bad_name = true;
  }
  const std::string path = parent_path.empty() ? name : parent_path + "/" + name;
  const std::string where = ctx.file + ": " + path;
  if (bad_name) ctx.errors.push_back(where + ": field \"name\": expected a text, found " + d["name"].dump());

  auto o = std::make_unique<Object>(name);
  Object* obj = o.get();
  obj->id_ = next_id_++;
  objects_.push_back(std::move(o));
  if (parent) {
    obj->parent_ = parent;
    parent->children_.push_back(obj);
  }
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
void Engine::ReadObjectFields(const json& d, Object& obj, const std::string& where, LoadContext& ctx) {
  if (d.contains("tag")) {
    if (d["tag"].is_string()) obj.tag = d["tag"].get<std::string>();
    else ctx.errors.push_back(where + ": field \"tag\": expected a text");
  }
  if (d.contains("layer")) {
    const json& l = d["layer"];
    int layer = -1;
    if (l.is_string()) layer = Layers::FromName(l.get<std::string>());
    else if (auto n = WholeNumber(l, 0, 31)) layer = int(*n);
    if (layer < 0 || layer > 31) ctx.errors.push_back(where + ": field \"layer\": unknown layer " + l.dump());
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
void Engine::BuildComponents(const json& list, Object& obj, const std::string& where, LoadContext& ctx) {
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

}  // namespace plat
