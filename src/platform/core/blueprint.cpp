// Preparing object data for the builder: every fault is found here or, for a component's own
// fields and references, when it is built; see blueprint.h.
#include "platform/core/blueprint.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/json_file.h"

using nlohmann::json;

namespace plat {

namespace {
constexpr int kMaxDepth = 64;
// One instantiation (a scene, a template with everything it holds) makes at most this many
// objects: a chunk map of the game has a few hundred.
constexpr int kMaxObjectsPerLoad = 50000;
// Templates inside templates, at most this deep.
constexpr int kMaxTemplateNesting = 16;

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

// An instance's fields over its template's: the instance's own fields replace the template's, and
// "override" reaches into the template's components by type. `ok` is false when the overrides
// cannot be applied at all.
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

// One load's preparation: the objects counted so far and the templates being prepared,
// outermost first.
class Preparer {
 public:
  explicit Preparer(const PrepareLookups& lookups) : lookups_(lookups) {}
  std::vector<std::string> templates;

  void Node(const json& d, const std::string& file, const std::string& parent_path, int depth, Blueprint& out);

 private:
  void Instance(const json& d, const std::string& file, const std::string& parent_path, int depth, Blueprint& out);
  void PlainObject(const json& d, const std::string& file, const std::string& parent_path, int depth,
                   Blueprint& out);
  void OwnFields(const json& d, Blueprint& out);
  void Components(const json& list, Blueprint& out);

  const PrepareLookups& lookups_;
  int objects_ = 0;
};

void Preparer::Node(const json& d, const std::string& file, const std::string& parent_path, int depth,
                    Blueprint& out) {
  out.file = file;
  const std::string prefix = file + ": ";
  if (!d.is_object()) {
    out.kind = Blueprint::Kind::kNone;
    out.errors.push_back(prefix + (parent_path.empty() ? "(top)" : parent_path) + ": expected an object");
    return;
  }
  if (depth > kMaxDepth) {
    out.kind = Blueprint::Kind::kNone;
    out.errors.push_back(prefix + parent_path + ": objects nested too deeply");
    return;
  }
  if (++objects_ > kMaxObjectsPerLoad) {
    out.kind = Blueprint::Kind::kNone;
    if (objects_ == kMaxObjectsPerLoad + 1) out.errors.push_back(prefix + "too many objects");
    return;
  }
  if (d.contains("template")) return Instance(d, file, parent_path, depth, out);
  PlainObject(d, file, parent_path, depth, out);
}

// A nested template instance: the template with the instance's own fields on top.
void Preparer::Instance(const json& d, const std::string& file, const std::string& parent_path, int depth,
                        Blueprint& out) {
  out.kind = Blueprint::Kind::kInstance;
  const std::string where = file + ": " + parent_path;
  if (!d["template"].is_string()) {
    out.errors.push_back(where + ": field \"template\": expected a template name");
    return;
  }
  const std::string tname = d["template"].get<std::string>();
  // A template that holds itself, however far down, would never end: refused at once.
  if (std::find(templates.begin(), templates.end(), tname) != templates.end()) {
    out.errors.push_back(where + ": field \"template\": the template \"" + tname + "\" holds itself (" +
                         Chain(templates, tname) + ")");
    return;
  }
  if (int(templates.size()) >= kMaxTemplateNesting) {
    out.errors.push_back(where + ": field \"template\": templates nested more than " +
                         std::to_string(kMaxTemplateNesting) + " deep (" + Chain(templates, tname) + ")");
    return;
  }
  std::string tfile, why;
  const json* t = lookups_.template_data(tname, tfile, why);
  if (!t) {
    out.errors.push_back(where + ": field \"template\": " + (why.empty() ? "no such template \"" + tname + "\"" : why));
    return;
  }
  bool merged_ok = true;
  json merged = MergeInstance(*t, d, tname, where, out.errors, merged_ok);
  if (!merged_ok) return;
  out.template_name = tname;
  out.merged = std::make_unique<json>(std::move(merged));
  out.body = std::make_unique<Blueprint>();
  templates.push_back(tname);
  Node(*out.merged, tfile, "", depth + 1, *out.body);
  templates.pop_back();
}

// A plain object: its own fields, its components, then its children.
void Preparer::PlainObject(const json& d, const std::string& file, const std::string& parent_path, int depth,
                           Blueprint& out) {
  bool bad_name = false;
  if (auto it = d.find("name"); it != d.end()) {
    if (it->is_string()) out.name = it->get<std::string>();
    else bad_name = true;
  }
  const std::string path = parent_path.empty() ? out.name : parent_path + "/" + out.name;
  out.where = file + ": " + path;
  if (bad_name) out.errors.push_back(out.where + ": field \"name\": expected a text, found " + ShownJson(d["name"]));
  OwnFields(d, out);
  if (auto it = d.find("components"); it != d.end()) {
    if (!it->is_array()) out.errors.push_back(out.where + ": field \"components\": expected a list");
    else Components(*it, out);
  }
  if (auto it = d.find("children"); it != d.end()) {
    if (!it->is_array()) {
      out.late_errors.push_back(out.where + ": field \"children\": expected a list");
    } else {
      out.children.resize(it->size());
      for (size_t i = 0; i < it->size(); ++i) Node((*it)[i], file, path, depth + 1, out.children[i]);
    }
  }
  // "override" means something only beside "template"; elsewhere it is let be.
  static const char* known[] = {"name", "tag", "layer", "active", "position", "scale", "rotation",
                                "components", "children", "template", "override"};
  for (auto& [k, val] : d.items()) {
    bool ok = false;
    for (const char* kn : known) ok = ok || k == kn;
    if (!ok) out.late_errors.push_back(out.where + ": unknown field \"" + k + "\"");
  }
}

// The object's own fields: tag, layer, active, and its place (position, scale, rotation).
void Preparer::OwnFields(const json& d, Blueprint& out) {
  const std::string& where = out.where;
  if (auto it = d.find("tag"); it != d.end()) {
    if (it->is_string()) out.tag = it->get<std::string>();
    else out.errors.push_back(where + ": field \"tag\": expected a text");
  }
  if (auto it = d.find("layer"); it != d.end()) {
    int layer = -1;
    if (it->is_string()) layer = lookups_.layer(it->get<std::string>());
    else if (auto n = WholeNumber(*it, 0, 31)) layer = int(*n);
    if (layer < 0 || layer > 31) out.errors.push_back(where + ": field \"layer\": unknown layer " + ShownJson(*it));
    else out.layer = layer;
  }
  if (auto it = d.find("active"); it != d.end()) {
    if (it->is_boolean()) out.active = it->get<bool>();
    else out.errors.push_back(where + ": field \"active\": expected true or false");
  }
  Vec3 v;
  if (auto it = d.find("position"); it != d.end()) {
    if (ReadVec3(*it, v)) out.position = v;
    else out.errors.push_back(where + ": field \"position\": expected [x, y] or [x, y, z]");
  }
  if (auto it = d.find("scale"); it != d.end()) {
    if (ReadVec3(*it, v)) out.scale = Vec3{v.x, v.y, it->size() == 3 ? v.z : 1.f};
    else out.errors.push_back(where + ": field \"scale\": expected [x, y] or [x, y, z]");
  }
  if (auto it = d.find("rotation"); it != d.end()) {
    if (auto r = NumberIn(*it, -kMaxDataFloat, kMaxDataFloat)) out.rotation = float(*r);
    else out.errors.push_back(where + ": field \"rotation\": expected a number");
  }
}

// Each component by its registered type, with its field data in hand.
void Preparer::Components(const json& list, Blueprint& out) {
  out.comps.resize(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const json& cd = list[i];
    Blueprint::Comp& c = out.comps[i];
    if (!cd.is_object() || !cd.contains("type") || !cd["type"].is_string()) {
      c.error = out.where + ": field \"components\": each component needs a \"type\"";
      continue;
    }
    const std::string type = cd["type"].get<std::string>();
    c.where = out.where + ": " + type;
    c.make = Registry::Get().Find(type);
    if (!c.make) {
      c.error = out.where + ": unknown component type \"" + type + "\"";
      continue;
    }
    json merged_fields;
    const json* field_data = ComponentFields(cd, merged_fields);
    if (!field_data) {
      c.make = nullptr;
      c.error = c.where + ": field \"fields\": expected an object";
    } else if (field_data == &merged_fields) {
      c.own = std::make_unique<json>(std::move(merged_fields));
      c.fields = c.own.get();
    } else {
      c.fields = &cd;
    }
  }
}
}  // namespace

bool Blueprint::HasErrors() const {
  if (!errors.empty() || !late_errors.empty()) return true;
  if (body && body->HasErrors()) return true;
  for (const Comp& c : comps)
    if (!c.error.empty()) return true;
  for (const Blueprint& child : children)
    if (child.HasErrors()) return true;
  return false;
}

Blueprint Prepare(const json& data, const std::string& file, const std::string& template_name,
                  const PrepareLookups& lookups) {
  Preparer p(lookups);
  if (!template_name.empty()) p.templates.push_back(template_name);
  Blueprint out;
  p.Node(data, file, "", 1, out);
  return out;
}

std::vector<Blueprint> PrepareList(const json& list, const std::string& file, const PrepareLookups& lookups) {
  Preparer p(lookups);
  std::vector<Blueprint> out(list.size());
  for (size_t i = 0; i < list.size(); ++i) p.Node(list[i], file, "", 1, out[i]);
  return out;
}

}  // namespace plat
