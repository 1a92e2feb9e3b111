#pragma once
// The engine: owns every scene object, runs the frame, loads scenes and templates.
// engine.cpp holds the object store, the frame, destruction and the front of scene and template
// loading; the loader itself (reading, preparing and building from data, reading ahead) is the
// SceneLoader of scene_loader.h, which the engine owns; layers.cpp the layer table below. The
// component registry is in registry.h.
//
// One frame, in this order: physics steps at a fixed 0.02 s of scaled game time (each made of
// the behaviours' physics steps, one world step, then the trigger contacts that began); the
// first-frame steps of new behaviours; every behaviour's frame step; timed routines whose wait
// is over; end-of-frame destruction and any requested scene load. Drawing follows, outside.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/object.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"

namespace plat {

class PhysicsWorld;
class Collider;
class Fields;
class SceneLoader;

struct Time {
  static constexpr float kFrameTime = 1.0f / 60.0f;
  static constexpr float kFixedDeltaTime = 0.02f;
  float time_scale = 1;
  float delta_time = 0;          // scaled time of this frame (of this physics step inside one)
  float unscaled_delta_time = kFrameTime;
  double time = 0;               // scaled game time since start
  double unscaled_time = 0;
  long frame_count = 0;
  bool in_fixed_step = false;
  // A full-screen overlay (an advert) holds the game: scaled time stands still beneath it
  // whatever the time scale, while unscaled time goes on.
  bool overlay_pause = false;
};

// Layer names, from assets/layers.json (index 0..31).
class Layers {
 public:
  static int FromName(const std::string& name);  // -1 when unknown
  static std::string Name(int layer);
  static uint32_t Mask(std::initializer_list<const char*> names);
  static void Set(const std::vector<std::string>& names);
  // Keeps the pairs that never meet apart in `world` (every new physics world gets them).
  static void ApplyTo(PhysicsWorld& world);
  // Pairs of layers whose colliders never meet (applied to every new physics world).
  static void SetNoCollision(const std::vector<std::pair<int, int>>& pairs);
  static const std::vector<std::pair<int, int>>& NoCollision();
  // Reads names and pairs from assets/layers.json; errors are logged and leave the defaults.
  static bool Load();
};

// The state a subsystem keeps for the running game (the UI's focus and fingers, the scene
// view's sprites and screen, the web client's request numbers, the services' adverts): the
// engine owns one of each kind, made on first use, and Reset drops them all.
class SubsystemState {
 public:
  virtual ~SubsystemState() = default;
};

class Engine {
 public:
  // Inline: components ask for it thousands of times a frame.
  static Engine& Get() {
    static Engine e;
    return e;
  }
  ~Engine();

  // Destroys every object and resets time, routines, physics and every subsystem's state, so
  // that what runs next starts afresh (the game at its end, tests between cases).
  void Reset();

  // The running game's state of one subsystem, made on first use after a Reset.
  template <class T>
  T& State() {
    const size_t slot = StateSlot<T>();
    if (slot >= states_.size()) states_.resize(slot + 1);
    if (!states_[slot]) states_[slot] = std::make_unique<T>();
    return static_cast<T&>(*states_[slot]);
  }

  Time& time() { return time_; }
  Scheduler& scheduler() { return scheduler_; }
  PhysicsWorld& physics() { return *physics_; }

  // Objects.
  Object* CreateObject(const std::string& name, Object* parent = nullptr);
  // Instantiates a template by name at a world position, no rotation; creation steps run at once.
  // Returns nullptr (and logs) when the template is missing or broken.
  Object* Instantiate(const std::string& template_name, Vec3 position, Object* parent = nullptr);
  bool TemplateExists(const std::string& template_name) const;
  // Keeps a spare of a template built ahead between frames, so that its next placement without
  // a parent costs only joining the engine (a chunk: see SceneLoader::KeepSpare); until the
  // next scene load.
  void KeepSpare(const std::string& template_name);
  bool SpareReady(const std::string& template_name) const;
  // Destroys at the end of the frame, with its children; a delay counts scaled game time.
  void Destroy(Object* object, float delay = 0);
  void KeepAliveAcrossLoads(Object* object);
  // Removes one component (a behaviour, say) from its object at the end of the frame, or
  // after a delay in scaled game time; the object stays.
  void DestroyComponent(Component* component, float delay = 0);
  Object* FindWithTag(const std::string& tag) const;  // shown objects only
  std::vector<Object*> FindAllWithTag(const std::string& tag) const;
  Object* Find(const std::string& name) const;
  size_t ObjectCount() const { return objects_.size(); }
  const std::vector<std::unique_ptr<Object>>& Objects() const { return objects_; }

  // Scenes. A load takes effect at the end of the current frame.
  bool LoadScene(const std::string& name);
  void ReloadScene();
  // What a scene load does to the objects, at once and with no next scene: all but those kept
  // across loads go, while time, routines of the kept and every subsystem's state (the
  // session's adverts and analytics) go on. Tests stand for a change of level with it.
  void UnloadScene();
  const std::string& SceneName() const { return scene_name_; }
  bool SceneExists(const std::string& name) const;
  // Loads a scene at once (start-up, tests); returns false when missing or broken.
  bool LoadSceneNow(const std::string& name);
  // Why the latest scene load failed, naming the file ("" after a good one). A broken scene
  // leaves nothing behind, so the game shows this instead of an empty level.
  const std::string& SceneError() const { return scene_error_; }
  // Called after every scene load (the preference store checkpoints here).
  void OnSceneLoaded(std::function<void(const std::string&)> f) { scene_hooks_.push_back(std::move(f)); }

  // Instantiates objects from JSON data (a template object or a scene's object list), prepared
  // and built as a template is, named in errors as from `file`.
  Object* InstantiateJson(const nlohmann::json& data, const std::string& file, Vec3 position, Object* parent);

  // One frame of 1/60 s of real time, scaled by the time scale.
  void Step();

  // Engine-side bookkeeping, used by components.
  void RegisterBehaviour(Behaviour* b);
  void RegisterCollider(Collider* c);
  void UnregisterCollider(Collider* c);
  // A registered collider on a body component: one a physics step can move.
  void ListOnBody(Collider* c);
  const std::vector<Collider*>& Colliders() const { return colliders_; }
  // An object with colliders moved: they are brought along at the next physics step.
  void NoteMoved(Object* o);
  void AwakeTree(Object* root);
  // A service polled once a frame, after the frame steps and before the timed routines, so that
  // what it completes wakes routines in the same frame (the web client delivers finished
  // requests here). Adding one twice adds it once; polls stay across Reset.
  void AddFramePoll(void (*poll)());
  void AttachComponent(Object* o, Component* c);

 private:
  Engine();
  static size_t NextStateSlot();
  // Each kind of state has its place in states_, numbered on first use.
  template <class T>
  static size_t StateSlot() {
    static const size_t slot = NextStateSlot();
    return slot;
  }
  void PhysicsStep();
  void RunStarts();
  void RunUpdates();
  void EndOfFrame();
  void DestroyNow(Object* o);
  void ForgetBehaviour(Behaviour* b);
  void TearDownMarked();
  void CompactLists();
  void CompactColliders();
  void SyncMovedColliders();
  void DestroyAllForLoad();
  bool LoadSceneInternal(const std::string& name, bool reload);
  // For the loader: a new object of a load, in the tree under `parent`, not yet live; the
  // objects of a load that failed, taken apart at once; those of one that succeeded, brought
  // to life and woken.
  Object* NewLoadedObject(const std::string& name, Object* parent);
  void DiscardLoaded(const std::vector<Object*>& made);
  void BringToLife(const std::vector<Object*>& made);
  void CollectTree(Object* o, std::vector<Object*>& out);

  Time time_;
  Scheduler scheduler_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<Behaviour*> behaviours_;
  std::vector<Behaviour*> pending_start_;
  std::vector<Collider*> colliders_;  // in the order they joined the world
  // Those of them on a body component, in the same order: the only ones a step can move, so
  // the sync after it walks these and not every wall and trigger.
  std::vector<Collider*> body_colliders_;
  std::vector<Object*> moved_;        // objects with colliders that moved since the last step
  std::vector<Collider*> moved_colliders_;
  std::vector<std::pair<double, Ref<Object>>> delayed_destroy_;
  std::vector<std::pair<double, Ref<Component>>> component_destroy_;
  void RemoveComponentNow(Component* c);
  bool has_destroyed_ = false;
  bool behaviours_dirty_ = false;
  double fixed_accumulator_ = 0;
  uint64_t next_id_ = 1;
  std::string scene_name_;
  std::string pending_scene_;
  std::string scene_error_;
  bool pending_reload_ = false;
  std::vector<std::function<void(const std::string&)>> scene_hooks_;
  std::vector<void (*)()> frame_polls_;
  std::vector<std::unique_ptr<SubsystemState>> states_;
  std::unique_ptr<SceneLoader> loader_;
  friend class Object;
  friend class SceneLoader;
};

inline Engine& Eng() { return Engine::Get(); }

}  // namespace plat
