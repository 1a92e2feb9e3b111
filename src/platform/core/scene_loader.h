#pragma once
// The scene and template loader. It reads scene files and templates (a JSON file, or the Tiled
// map of a chunk), keeps each template read and prepared once, builds objects from them with
// their fields, components and references, and reads ahead, on a thread of its own, the
// templates a loaded scene can place. The engine owns one and fronts it (Engine::LoadScene,
// Engine::Instantiate); the objects it builds are the engine's.
#include <nlohmann/json.hpp>

#include <memory>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/blueprint.h"
#include "platform/core/load_context.h"
#include "platform/core/math.h"

namespace plat {

class Engine;
class Object;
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
  // Reads and prepares, at once, the templates named by those the latest scene build read:
  // what the scene's objects place in its first frames (a chunk's fill, 0.1 s in), which the
  // reading ahead may not have reached by then on a busy machine.
  void PrepareFirstPlacements();
  void AdoptReadAhead(bool wait);
  void DropReadAhead();

  // Spares: a template that is placed now and then in play (a chunk, seconds after it is known
  // that it may follow) is built ahead, a few objects between each pair of frames, detached:
  // its objects, components and their fields, references resolved, but no ids, no places in
  // the engine's lists and no attach calls. Its next placement without a parent adopts it:
  // ids and list places in the order a fresh build gives them, the attach calls, then life
  // and waking as after any build; then the next spare is built. What the placement makes is
  // what a fresh build makes, in the same order, because a component's field reader reads
  // only its data (and which templates exist), never the game's state, which moves on
  // between the building and the placement. Random draws and the like belong in waking.
  //
  // Keeps a spare of `name` ready from now on, until the next scene load or reset.
  void KeepSpare(const std::string& name);
  // Builds a slice of the spares not ready yet (between frames).
  void BuildSpares();
  // Frees every spare and forgets which were asked for.
  void DropSpares();
  bool SpareReady(const std::string& name) const;

 private:
  struct Spare;
  // Builds prepared objects as one load: a scene's list (`list`), or one object placed at
  // `position`. Nothing is left when anything fails; the first error goes to `first_error`.
  Object* BuildLoad(std::span<const Blueprint> items, bool list, const std::string& file, Vec3 position,
                    Object* parent, std::string* first_error);
  Object* Build(const Blueprint& bp, LoadContext& ctx, Object* parent);
  Object* BuildObject(const Blueprint& bp, LoadContext& ctx, Object* parent);
  Object* NewSpareObject(const std::string& name, Object* parent);
  void ContinueSpare(Spare& spare, size_t& budget);
  // A template with a spare was placed (from it or afresh): building pauses a while.
  void NotePlacement(const std::string& name);
  Object* AdoptSpare(Spare& spare, Vec3 position);
  void CloseInstance(LoadContext& sub, LoadContext& outer, Object* inst);
  void ResolveRefs(LoadContext& ctx);
  // A template's data, read once; nullptr when it does not load, with `why` naming the file and
  // the fault when its file is there.
  const nlohmann::json* TemplateData(const std::string& name, std::string& file, std::string& why) const;
  // A template prepared once; nullptr when its data does not load (`why` as above).
  const Blueprint* TemplateBlueprint(const std::string& name, std::string& why);
  PrepareLookups Lookups();

  Engine& engine_;
  mutable std::unordered_map<std::string, std::pair<std::string, std::shared_ptr<nlohmann::json>>> template_cache_;
  std::unordered_map<std::string, std::shared_ptr<const Blueprint>> blueprints_;  // by template name
  mutable std::unordered_set<std::string> templates_seen_;  // names whose files were found
  mutable std::vector<std::string> read_in_build_;  // templates read from files by the latest scene build
  std::vector<std::unique_ptr<Spare>> spares_;  // in the order they were asked for
  Spare* spare_ = nullptr;                      // the spare being built: objects go to it
  int spare_rest_ = 0;                          // frames left without building spares
  std::shared_ptr<ReadAheadJob> read_ahead_;
  std::thread read_ahead_thread_;
};

// A spare being built or ready (see SceneLoader::KeepSpare).
struct SceneLoader::Spare {
  std::string name;
  std::shared_ptr<const Blueprint> blueprint;  // taken once the template is prepared
  // Made so far, in the order a fresh build makes them; the root first.
  std::vector<std::unique_ptr<Object>> objects;
  Object* root = nullptr;
  LoadContext ctx;
  // Objects whose children are still to be built, the root first, and the next child of each.
  struct Open {
    const Blueprint* bp;
    Object* object;
    size_t next_child;
  };
  std::vector<Open> open;
  bool ready = false;
  // Its data has faults: placements build afresh and report them, as without spares.
  bool broken = false;
};

}  // namespace plat
