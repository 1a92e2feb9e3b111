// Reading ahead, on a thread of its own: the templates a scene names, and those they name in
// turn, read and prepared beside the frames that follow the scene's load, so that a template's
// first placement in a frame of play costs no more than the next (a chunk map's first read and
// preparation cost 2 ms).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/blueprint.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/core/scene_loader.h"
#include "platform/core/template_files.h"
#include "platform/core/threads.h"

using nlohmann::json;

namespace plat {

namespace {
constexpr int kMaxDepth = 64;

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

}  // namespace

// It works on copies (the asset folder, the layer names, the data the loader already holds) and
// hands back what it made; the loader takes it in between frames.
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
    PrepareLookups lookups;
    lookups.template_data = [&](const std::string& n, std::string& f, std::string&) -> const json* {
      const auto* entry = data_of(n);
      if (!entry) return nullptr;
      f = entry->first;
      return entry->second.get();
    };
    lookups.layer = [this](const std::string& l) {
      for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i] == l) return int(i);
      return -1;
    };
    for (const std::string& n : order) {
      if (cancel) break;
      if (prepared.count(n)) continue;
      const auto entry = have.at(n);
      auto bp = std::make_shared<Blueprint>(Prepare(*entry.second, entry.first, n, lookups));
      bp->data = entry.second;
      // A template with faults is left to its first use, which reports them with the reasons
      // of any nested template that did not load.
      if (!bp->HasErrors()) blueprints.push_back({n, bp});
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

void SceneLoader::PrepareFirstPlacements() {
  std::vector<std::string> names;
  // Object templates only: a chunk map names the chunks that may follow it, left to the
  // reading ahead, and otherwise little but its sprites.
  for (const std::string& read : std::vector<std::string>(read_in_build_)) {
    auto it = template_cache_.find(read);
    if (it != template_cache_.end() && it->second.first == TemplatePath(read)) AddNames(*it->second.second, names);
  }
  read_in_build_.clear();
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // Quietly, as the reading ahead does: a template that does not load is reported by its use.
  // Chunk maps are left to the reading ahead: the next chunk is placed seconds later.
  std::string why;
  std::error_code ec;
  for (const std::string& n : names)
    if (!blueprints_.count(n) && !n.empty() && n.size() <= 128 && n[0] != '/' && n.find("..") == std::string::npos &&
        std::filesystem::is_regular_file(TemplatePath(n), ec))
      TemplateBlueprint(n, why);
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

}  // namespace plat
