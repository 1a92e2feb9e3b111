#pragma once
// The scene and template loader. It reads scene files and templates (a JSON file, or the Tiled
// map of a chunk), keeps each template read and prepared once, builds objects from them with
// their fields, components and references, and reads ahead, on a thread of its own, the
// templates a loaded scene can place. The engine owns one and fronts it (Engine::LoadScene,
// Engine::Instantiate); the objects it builds are the engine's.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/load_context.h"
#include "platform/core/math.h"

namespace plat {

class Engine;
class Object;
struct Blueprint;
struct ReadAheadJob;

class SceneLoader {
 public:
  explicit SceneLoader(Engine& engine);
  ~SceneLoader();
  SceneLoader(const SceneLoader&) = delete;
  SceneLoader& operator=(const SceneLoader&) = delete;

  // Stops the reading ahead and forgets every template read and prepared.
  void Reset();

  bool SceneExists(const std::string& name) const;
  // A scene's list of objects from its file; false, with `error` naming the file, when the file
  // is missing, unreadable or holds no "objects" list.
  bool ReadScene(const std::string& name, nlohmann::json& objects, std::string& error) const;
  // Builds a scene's objects; false, with the first error, when anything in it is broken (nothing
  // of it is left then).
  bool BuildScene(const nlohmann::json& objects, const std::string& file, std::string& first_error);

  bool TemplateExists(const std::string& name) const;
  // A template by name at a world position; nullptr (and logged) when missing or broken.
  Object* Instantiate(const std::string& name, Vec3 position, Object* parent);
  // Objects from data (a template object or a scene's object list) named as from `file`.
  Object* InstantiateJson(const nlohmann::json& data, const std::string& file, Vec3 position, Object* parent);

  // Reads and prepares, on a thread of its own, every template that `objects` name in their
  // component fields and those they name in turn; the results are taken in between frames
  // (AdoptReadAhead), or waited for (`wait`).
  void StartReadAhead(const nlohmann::json& objects);
  void AdoptReadAhead(bool wait);
  void DropReadAhead();

 private:
  Object* InstantiateData(const nlohmann::json& data, const std::string& file, Vec3 position, Object* parent,
                          const std::string& template_name, std::string* first_error,
                          const Blueprint* blueprint = nullptr);
  Object* Build(const nlohmann::json& data, LoadContext& ctx, Object* parent, const std::string& path, int depth);
  Object* BuildTemplateInstance(const nlohmann::json& data, LoadContext& ctx, Object* parent,
                                const std::string& path, int depth);
  Object* BuildObject(const nlohmann::json& data, LoadContext& ctx, Object* parent, const std::string& path,
                      int depth);
  static LoadContext InstanceContext(const LoadContext& outer, const std::string& file, const std::string& tname);
  void CloseInstance(LoadContext& sub, LoadContext& outer, Object* inst);
  void ReadObjectFields(const nlohmann::json& data, Object& obj, const std::string& where, LoadContext& ctx);
  void BuildComponents(const nlohmann::json& list, Object& obj, const std::string& where, LoadContext& ctx);
  void ResolveRefs(LoadContext& ctx);
  const nlohmann::json* TemplateData(const std::string& name, std::string& file, bool quiet = false) const;
  // A template made ready to build without reading its data again (see Blueprint); nullptr
  // when it holds something the plain builder must report.
  const Blueprint* TemplateBlueprint(const std::string& name, const nlohmann::json& data, const std::string& file);
  Object* BuildBlueprint(const Blueprint& bp, LoadContext& ctx, Object* parent);

  Engine& engine_;
  mutable std::unordered_map<std::string, std::pair<std::string, std::shared_ptr<nlohmann::json>>> template_cache_;
  // By template name; a null entry: the template is built from its data each time.
  std::unordered_map<std::string, std::shared_ptr<const Blueprint>> blueprints_;
  mutable std::unordered_set<std::string> templates_seen_;  // names whose files were found
  std::shared_ptr<ReadAheadJob> read_ahead_;
  std::thread read_ahead_thread_;
};

}  // namespace plat
