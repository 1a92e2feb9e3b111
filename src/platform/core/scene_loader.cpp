// Scenes and templates from data: a scene file replaces everything not kept across loads; a
// template (a JSON file, or a Tiled map of a chunk) is read and prepared once and cached. All
// data is built from its prepared form (blueprint.h): the objects of a file with their fields
// and components, nested template instances with their overrides, then the references by path;
// a file with errors leaves nothing behind.
#include "platform/core/scene_loader.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/blueprint.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/json_file.h"
#include "platform/core/paths.h"
#include "platform/core/template_files.h"
#include "platform/diag/log.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace plat {

namespace {
// Errors of one load written to the log; the rest are counted.
constexpr size_t kMaxLoggedErrors = 20;
}  // namespace

// ---------------------------------------------------------------- scenes

SceneLoader::SceneLoader(Engine& engine) : engine_(engine) {}

SceneLoader::~SceneLoader() {
  DropReadAhead();
  DropSpares();
}

void SceneLoader::Reset() {
  DropReadAhead();
  DropSpares();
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
  read_in_build_.clear();
  if (objects.empty()) return true;
  const std::vector<Blueprint> prepared = PrepareList(objects, file, Lookups());
  return BuildLoad(prepared, true, file, Vec3(), nullptr, &first_error);
}

// ---------------------------------------------------------------- templates

const json* SceneLoader::TemplateData(const std::string& name, std::string& file, std::string& why) const {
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
    if (exists) why = message;
    return nullptr;
  }
  template_cache_[name] = {file, data};
  read_in_build_.push_back(name);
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

PrepareLookups SceneLoader::Lookups() {
  PrepareLookups lookups;
  lookups.template_data = [this](const std::string& n, std::string& f, std::string& why) {
    return TemplateData(n, f, why);
  };
  lookups.layer = [](const std::string& l) { return Layers::FromName(l); };
  return lookups;
}

const Blueprint* SceneLoader::TemplateBlueprint(const std::string& name, std::string& why) {
  if (auto it = blueprints_.find(name); it != blueprints_.end()) return it->second.get();
  std::string file;
  if (!TemplateData(name, file, why)) return nullptr;
  // Held before preparing, whose lookups of nested templates add to the cache.
  std::shared_ptr<const json> data = template_cache_.at(name).second;
  auto bp = std::make_shared<Blueprint>(Prepare(*data, file, name, Lookups()));
  bp->data = data;
  blueprints_[name] = bp;
  return bp.get();
}

Object* SceneLoader::Instantiate(const std::string& name, Vec3 position, Object* parent) {
  std::string why;
  const Blueprint* bp = TemplateBlueprint(name, why);
  if (!bp) {
    if (!why.empty()) LogError(why);
    else if (!TemplateExists(name)) LogError("Cannot instantiate \"" + name + "\": no such template");
    return nullptr;
  }
  NotePlacement(name);
  if (!parent)
    for (auto& spare : spares_)
      if (spare->name == name && spare->ready) return AdoptSpare(*spare, position);
  return BuildLoad(std::span(bp, 1), false, bp->file, position, parent, nullptr);
}

Object* SceneLoader::InstantiateJson(const json& data, const std::string& file, Vec3 position, Object* parent) {
  if (data.is_array()) {
    const std::vector<Blueprint> prepared = PrepareList(data, file, Lookups());
    return BuildLoad(prepared, true, file, position, parent, nullptr);
  }
  const Blueprint prepared = Prepare(data, file, "", Lookups());
  return BuildLoad(std::span(&prepared, 1), false, file, position, parent, nullptr);
}

// ---------------------------------------------------------------- building

Object* SceneLoader::BuildLoad(std::span<const Blueprint> items, bool list, const std::string& file, Vec3 position,
                               Object* parent, std::string* first_error) {
  LoadContext ctx;
  ctx.file = file;
  std::vector<Object*> made;
  for (const Blueprint& bp : items) {
    Object* o = Build(bp, ctx, parent);
    if (!o) continue;
    ctx.top_level.push_back(o);
    made.push_back(o);
    if (!list) {
      ctx.root = o;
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

Object* SceneLoader::Build(const Blueprint& bp, LoadContext& ctx, Object* parent) {
  switch (bp.kind) {
    case Blueprint::Kind::kNone:
      if (!bp.errors.empty()) ctx.errors.insert(ctx.errors.end(), bp.errors.begin(), bp.errors.end());
      return nullptr;
    case Blueprint::Kind::kInstance: {
      if (!bp.errors.empty()) ctx.errors.insert(ctx.errors.end(), bp.errors.begin(), bp.errors.end());
      if (!bp.body) return nullptr;
      // Built in a context of its own, so that its references resolve against the instance.
      LoadContext sub;
      sub.file = bp.body->file;
      Object* inst = Build(*bp.body, sub, parent);
      CloseInstance(sub, ctx, inst);
      return inst;
    }
    case Blueprint::Kind::kObject:
      break;
  }
  Object* obj = BuildObject(bp, ctx, parent);
  for (const Blueprint& child : bp.children) Build(child, ctx, obj);
  if (!bp.late_errors.empty()) ctx.errors.insert(ctx.errors.end(), bp.late_errors.begin(), bp.late_errors.end());
  return obj;
}

// A plain object with its own fields and components, without its children.
Object* SceneLoader::BuildObject(const Blueprint& bp, LoadContext& ctx, Object* parent) {
  if (!bp.errors.empty()) ctx.errors.insert(ctx.errors.end(), bp.errors.begin(), bp.errors.end());
  Object* obj = spare_ ? NewSpareObject(bp.name, parent) : engine_.NewLoadedObject(bp.name, parent);
  if (bp.tag) obj->tag = *bp.tag;
  if (bp.layer >= 0) obj->layer = bp.layer;
  if (bp.active) obj->active_self_ = *bp.active;
  if (bp.position) obj->local_position_ = *bp.position;
  if (bp.scale) obj->local_scale_ = *bp.scale;
  if (bp.rotation) obj->SetRotationY(*bp.rotation);
  obj->ForgetShown();  // its fields were set directly: nothing kept may predate them
  obj->ForgetPositions();
  obj->components_.reserve(bp.comps.size());
  obj->children_.reserve(bp.children.size());
  for (const Blueprint::Comp& c : bp.comps) {
    if (!c.make) {
      ctx.errors.push_back(c.error);
      continue;
    }
    Component* raw = nullptr;
    if (spare_) {
      // Held by its object, unknown to the engine until the spare is placed.
      obj->components_.push_back((*c.make)());
      raw = obj->components_.back().get();
      raw->object = obj;
    } else {
      raw = obj->AddComponentPtr((*c.make)());
    }
    Fields f(*c.fields, ctx, obj, &c.where);
    raw->LoadFields(f);
    if (f.AllReadExcept("type")) continue;
    for (const std::string& extra : f.Unread())
      if (extra != "type") ctx.errors.push_back(c.where + ": unknown field \"" + extra + "\"");
  }
  return obj;
}

// References inside an instance are resolved against the instance, as in the template's own file.
void SceneLoader::CloseInstance(LoadContext& sub, LoadContext& outer, Object* inst) {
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

namespace {
// Resolves "A/B/C" from a set of top-level objects (or "." for the root).
Object* ResolvePath(const LoadContext& ctx, std::string path) {
  if (!path.empty() && path[0] == '/') path.erase(0, 1);  // from the outermost file: see CloseInstance
  if (path == "." || path.empty()) return ctx.root;
  std::vector<std::string> parts;
  std::stringstream ss(path);
  for (std::string part; std::getline(ss, part, '/');) parts.push_back(part);
  std::vector<Object*> level = ctx.top_level;
  // Template paths start below the root; scene paths start at the top-level objects.
  if (ctx.root && ctx.top_level.size() == 1 && ctx.top_level[0] == ctx.root) level = ctx.root->Children();
  Object* found = nullptr;
  for (size_t i = 0; i < parts.size(); ++i) {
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

}  // namespace plat
