/*
 * Runs the game world: it builds object trees from JSON, wakes their components, advances them
 * frame by frame and takes them apart again. Step drives one frame in a fixed order: clock,
 * physics, first Starts, Updates, finished web requests, due routines, then destruction and a
 * requested scene change. Destroy and LoadScene only mark or queue work for EndOfFrame, so code
 * running inside the frame does not lose its objects under its feet. Lists that handlers can
 * change while they are being walked get null entries first and are compacted later. A load builds
 * whole trees, resolves the references between their objects, and only then makes them live and
 * wakes them.
 */
#include "platform/engine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/collider.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/physics.h"
#include "platform/tiled.h"
#include "platform/trace.h"
#include "platform/web.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace plat {

namespace {
// Build counts from 1, so an object at depth 64 is still made and one at 65 is refused. A nested
// template instance uses two levels, one for the entry that names the template and one for the
// merged object. The limit bounds the recursion, and with it the stack.
constexpr int kMaxDepth = 64;
// One instantiation (a scene, a template with everything it holds) makes at most this many
// objects: a chunk map of the game has a few hundred.
constexpr int kMaxObjectsPerLoad = 50000;
// Templates inside templates, at most this deep.
constexpr int kMaxTemplateNesting = 16;
// Errors of one load written to the log; the rest are counted.
constexpr size_t kMaxLoggedErrors = 20;

// Set by the Engine constructor to its own scheduler, and null before that.
Scheduler* g_scheduler = nullptr;
}  // namespace

// Engine::Get must have run at least once before this is called, since the pointer is dereferenced
// without a check.
Scheduler& CurrentScheduler() { return *g_scheduler; }

// ---------------------------------------------------------------- registry, layers

Registry& Registry::Get() {
  // Built on the first call, so code that runs during static initialisation finds a ready registry
  // whatever the order of the source files.
  static Registry r;
  return r;
}

// Gives null for an unknown type; Build turns that into a load error naming the type.
std::unique_ptr<Component> Registry::Create(const std::string& type) const {
  auto it = factories_.find(type);
  return it == factories_.end() ? nullptr : it->second();
}

namespace {
// A name's index here is its layer number, so reordering the names in the table renumbers the
// layers. Layer 0 has a name even before a table is loaded.
std::vector<std::string>& LayerNames() {
  static auto* names = new std::vector<std::string>{"Default"};
  return *names;
}
}  // namespace

void Layers::Set(const std::vector<std::string>& names) { LayerNames() = names; }

namespace {
// Never destroyed: the engine's own destruction at exit still reads it.
std::vector<std::pair<int, int>>& NoCollisionPairs() {
  static auto* pairs = new std::vector<std::pair<int, int>>();
  return *pairs;
}
// Only switches pairs off; pairs that are not listed are left as the world has them.
void ApplyLayerMatrix(PhysicsWorld& w) {
  for (auto [a, b] : NoCollisionPairs()) w.SetLayerCollision(a, b, false);
}
}  // namespace

// The pairs are stored as well as applied, because Reset builds a new physics world and has to
// apply them again.
void Layers::SetNoCollision(const std::vector<std::pair<int, int>>& pairs) {
  NoCollisionPairs() = pairs;
  ApplyLayerMatrix(Engine::Get().physics());
}
const std::vector<std::pair<int, int>>& Layers::NoCollision() { return NoCollisionPairs(); }

// Names are checked in full before any of them takes effect. The pairs come after that, so a bad
// pair returns false with the new names already in force and the earlier pairs still stored.
bool Layers::Load() {
  const std::string path = AssetPath("layers.json");
  json data;
  std::string why;
  if (!ReadJsonFile(path, data, &why)) {
    LogError("Cannot read the layer table " + path + ": " + why);
    return false;
  }
  // 32 is the limit because a mask holds one bit per layer in a uint32_t.
  if (!data.is_object() || !data.contains("layers") || !data["layers"].is_array() || data["layers"].size() > 32) {
    LogError("Cannot read the layer table " + path + ": field \"layers\": expected a list of at most 32 names");
    return false;
  }
  std::vector<std::string> names;
  for (auto& n : data["layers"]) {
    if (!n.is_string()) {
      LogError("Cannot read the layer table " + path + ": field \"layers\": every name must be a text");
      return false;
    }
    names.push_back(n.get<std::string>());
  }
  // Must come before the pairs are read, since FromName looks the names up in the table set here.
  Set(names);
  std::vector<std::pair<int, int>> pairs;
  if (data.contains("no_collision")) {
    for (auto& p : data["no_collision"]) {
      // Both stay -1 for an entry of the wrong shape, so it ends in the same error as an unknown
      // name.
      int a = -1, b = -1;
      if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_string()) {
        a = FromName(p[0].get<std::string>());
        b = FromName(p[1].get<std::string>());
      }
      if (a < 0 || b < 0) {
        LogError("Cannot read the layer table " + path + ": field \"no_collision\": unknown pair " + p.dump());
        return false;
      }
      pairs.push_back({a, b});
    }
  }
  SetNoCollision(pairs);
  return true;
}

// The first of two equal names wins, and -1 means unknown.
int Layers::FromName(const std::string& name) {
  auto& names = LayerNames();
  for (size_t i = 0; i < names.size() && i < 32; ++i)
    if (names[i] == name) return int(i);
  return -1;
}

// A number without a name comes back as its digits, so 7 gives "7" when the table has only five
// names.
std::string Layers::Name(int layer) {
  auto& names = LayerNames();
  return layer >= 0 && size_t(layer) < names.size() ? names[size_t(layer)] : std::to_string(layer);
}

// Builds one bit per name: names at index 1 and 3 give 2 | 8 = 10. Unknown names add nothing and
// are not reported, so a mask of unknown names alone is 0.
uint32_t Layers::Mask(std::initializer_list<const char*> names) {
  uint32_t m = 0;
  for (const char* n : names) {
    int l = FromName(n);
    if (l >= 0) m |= 1u << l;
  }
  return m;
}

// ---------------------------------------------------------------- behaviours

bool Behaviour::AcceptsRoutines() const { return object && !object->IsDestroyed(); }

void Behaviour::StartRoutine(Routine routine) {
  if (!AcceptsRoutines()) return;  // a destroyed object runs nothing new
  // Forget routines that have finished, so the list stays short; only once it has doubled, so a
  // behaviour with many pending waits (a sensor's delayed reports) pays O(1) per start.
  if (routines_.size() >= prune_at_) {
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& s) { return !s->alive; }),
                    routines_.end());
    // The next pruning waits until the list is twice what survived, but never less than 16: 10
    // survivors give 20, 3 survivors give 16.
    prune_at_ = std::max<size_t>(16, 2 * routines_.size());
  }
  auto state = Engine::Get().scheduler().Start(std::move(routine));
  // A routine that is already over when Start returns needs no handle, so it is not kept.
  if (state && state->alive) routines_.push_back(std::move(state));
}

// A lighter way to wait than a routine: the call goes straight to the scheduler and is not listed
// in routines_, so RunningRoutines does not count it. It carries the current routine_epoch_
// instead, which ties it to the StopAllRoutines calls made so far.
void Behaviour::QueueCall(float seconds, uint16_t arg, void* target, void (*fn)(void*, uint16_t, uint16_t)) {
  if (!AcceptsRoutines()) return;
  Scheduler& scheduler = Engine::Get().scheduler();
  scheduler.ScheduleCall(DelayedCall{fn, target, Token(), arg, routine_epoch_}, scheduler.Now() + double(seconds));
}

// Routines are killed through their handles. Queued calls have no handle here; raising the epoch
// leaves them with an older number than the behaviour's own.
void Behaviour::StopAllRoutines() {
  for (auto& s : routines_) Scheduler::Kill(s);
  routines_.clear();
  ++routine_epoch_;
}

// Counts the living ones instead of taking the list's size, because finished routines stay listed
// until the next pruning.
size_t Behaviour::RunningRoutines() const {
  return size_t(std::count_if(routines_.begin(), routines_.end(), [](auto& s) { return s->alive; }));
}

// By now the derived class is already gone, so the engine's teardown paths stop the routines
// earlier, while the behaviour is still whole. This covers a behaviour that is deleted in any
// other way.
Behaviour::~Behaviour() { StopAllRoutines(); }

bool Behaviour::Invoke(const std::string& name, const std::string& param) {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return false;
  Handler h = it->second;  // the handler may replace itself
  h(param);
  return true;
}

// Returns how many behaviours had a handler for the name; 0 also stands for a null object. The
// size is read again on each turn because a handler may add components.
int InvokeOn(Object* object, const std::string& name, const std::string& param) {
  if (!object) return 0;
  int n = 0;
  for (size_t i = 0; i < object->Components().size(); ++i)
    if (auto* b = dynamic_cast<Behaviour*>(object->Components()[i].get()))
      if (b->Invoke(name, param)) ++n;
  return n;
}

// ---------------------------------------------------------------- engine

Engine& Engine::Get() {
  static Engine e;
  return e;
}

Engine::Engine() : physics_(std::make_unique<PhysicsWorld>()) { g_scheduler = &scheduler_; }

Engine::~Engine() {
  // Routines and components must go before the physics world.
  Reset();
}

// Works in passes over the whole world, so that each OnDestroy still finds the other objects'
// components in place. Marking everything first makes AcceptsRoutines and the Find methods turn
// these objects away while the handlers run. The id counter is left alone, so ids are not reused
// after a reset.
void Engine::Reset() {
  for (auto& o : objects_) o->destroyed_ = true;
  // Handlers may create objects and so reallocate objects_; the passes walk a copy of the
  // pointers. Objects made that way are dropped with the rest by the clear below.
  std::vector<Object*> all;
  for (auto& o : objects_) all.push_back(o.get());
  for (Object* o : all)
    for (auto& c : o->components_)
      if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->awoken_) b->OnDestroy();
  for (Object* o : all)
    for (auto& c : o->components_) c->OnDestroyComponent();
  for (Object* o : all)
    for (auto& c : o->components_)
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->StopAllRoutines();
  objects_.clear();
  behaviours_.clear();
  pending_start_.clear();
  colliders_.clear();
  delayed_destroy_.clear();
  component_destroy_.clear();
  scheduler_.Clear();
  physics_ = std::make_unique<PhysicsWorld>();
  // The new world knows nothing of the layer table, so the stored pairs are applied again.
  ApplyLayerMatrix(*physics_);
  time_ = Time{};
  scheduler_.SetNow(0);
  fixed_accumulator_ = 0;
  scene_name_.clear();
  scene_error_.clear();
  template_cache_.clear();
  pending_scene_.clear();
  pending_reload_ = false;
  has_destroyed_ = false;
}

// Unlike an object made by Build, this one is live at once, so a behaviour attached to it wakes
// straight away if the object is active.
Object* Engine::CreateObject(const std::string& name, Object* parent) {
  auto o = std::make_unique<Object>(name);
  Object* raw = o.get();
  raw->id_ = next_id_++;
  raw->live_ = true;
  objects_.push_back(std::move(o));
  if (parent) raw->SetParent(parent, false);
  return raw;
}

// Attaching to a live object runs OnAttach, OnLive and Awake in this order and queues Start. While
// a tree is still being loaded its objects are not live, so only OnAttach and the registration
// happen here, and InstantiateData does the rest once the tree is complete.
void Engine::AttachComponent(Object* o, Component* c) {
  c->object = o;
  c->OnAttach();
  if (auto* b = dynamic_cast<Behaviour*>(c)) RegisterBehaviour(b);
  if (o->live_) {
    c->OnLive();
    if (auto* b = dynamic_cast<Behaviour*>(c); b && o->ActiveInHierarchy() && !o->destroyed_) {
      // Set before the call, so an AwakeTree started from inside Awake does not wake this
      // behaviour a second time.
      b->awoken_ = true;
      b->Awake();
      pending_start_.push_back(b);
    }
  }
}

void Engine::RegisterBehaviour(Behaviour* b) { behaviours_.push_back(b); }
void Engine::RegisterCollider(Collider* c) { colliders_.push_back(c); }
// The slot is set to null because PhysicsStep may be walking the list by index, and erasing would
// shift the entries behind it. The flag makes EndOfFrame compact the list even when no object was
// destroyed.
void Engine::UnregisterCollider(Collider* c) {
  auto it = std::find(colliders_.begin(), colliders_.end(), c);
  if (it != colliders_.end()) *it = nullptr;
  has_destroyed_ = true;
}

// Puts a parent before its children, and AwakeTree wakes in that order.
void Engine::CollectTree(Object* o, std::vector<Object*>& out) {
  out.push_back(o);
  for (Object* c : o->children_) CollectTree(c, out);
}

// Wakes each behaviour at most once, so it can be called again on a tree that is partly awake. The
// conditions are tested per object just before its turn, because an earlier Awake may have hidden
// or destroyed it.
void Engine::AwakeTree(Object* root) {
  std::vector<Object*> tree;
  CollectTree(root, tree);
  for (Object* o : tree) {
    if (!o->live_ || o->destroyed_ || !o->ActiveInHierarchy()) continue;
    // Components may be added while waking; walk by index.
    for (size_t i = 0; i < o->components_.size(); ++i) {
      auto* b = dynamic_cast<Behaviour*>(o->components_[i].get());
      if (!b || b->awoken_) continue;
      b->awoken_ = true;
      b->Awake();
      pending_start_.push_back(b);
      // An Awake that destroys its own object keeps the remaining components from waking.
      if (o->destroyed_) break;
    }
  }
}

// Marks the object and its whole subtree; the teardown itself comes at the end of a frame. The
// descendants have to be marked here because DestroyNow only detaches children and does not
// destroy them.
void Engine::Destroy(Object* object, float delay) {
  if (!object) return;
  if (delay > 0) {
    // Due times are in game time, which stands still during an overlay pause: a delay of 2 given
    // at time 10 falls due at the first frame end at or after 12. The Ref lets TakeDue drop the
    // entry if the object goes earlier.
    delayed_destroy_.push_back({time_.time + double(delay), Ref<Object>(object)});
    return;
  }
  if (object->destroyed_) return;
  std::vector<Object*> tree;
  CollectTree(object, tree);
  for (Object* o : tree) o->destroyed_ = true;
  has_destroyed_ = true;
}

// Even without a delay the component stays until the frame's end, so a component may ask for its
// own removal. A negative delay counts as 0.
void Engine::DestroyComponent(Component* component, float delay) {
  if (!component) return;
  component_destroy_.push_back({time_.time + double(std::max(0.f, delay)), Ref<Component>(component)});
}

void Engine::RemoveComponentNow(Component* c) {
  Object* o = c->object;
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    if (b->awoken_) b->OnDestroy();
    b->StopAllRoutines();
    auto it = std::find(behaviours_.begin(), behaviours_.end(), b);
    if (it != behaviours_.end()) *it = nullptr;
    // RunStarts uses these entries without a null check, so they are erased instead of set to
    // null.
    pending_start_.erase(std::remove(pending_start_.begin(), pending_start_.end(), b), pending_start_.end());
  }
  c->OnDestroyComponent();
  auto& comps = o->components_;
  for (auto it = comps.begin(); it != comps.end(); ++it)
    if (it->get() == c) {
      // The component leaves the list but is not freed until its object is torn down, so plain
      // pointers to it still point at a whole component in the meantime.
      o->removed_.push_back(std::move(*it));
      comps.erase(it);
      break;
    }
  has_destroyed_ = true;  // compacts the behaviour and collider lists
}

// The mark goes on the root because DestroyAllForLoad asks only the root; keeping a child
// therefore keeps its whole tree.
void Engine::KeepAliveAcrossLoads(Object* object) {
  if (!object) return;
  object->Root()->keep_alive_ = true;
}

// Searches in creation order and returns the first match. Inactive objects are not found, nor are
// objects already marked for destruction.
Object* Engine::FindWithTag(const std::string& tag) const {
  for (auto& o : objects_)
    if (o->tag == tag && !o->destroyed_ && o->ActiveInHierarchy()) return o.get();
  return nullptr;
}

// The matches come in creation order, under the same conditions as FindWithTag.
std::vector<Object*> Engine::FindAllWithTag(const std::string& tag) const {
  std::vector<Object*> out;
  for (auto& o : objects_)
    if (o->tag == tag && !o->destroyed_ && o->ActiveInHierarchy()) out.push_back(o.get());
  return out;
}

// Names need not be unique: the oldest active object with the name is returned.
Object* Engine::Find(const std::string& name) const {
  for (auto& o : objects_)
    if (o->name == name && !o->destroyed_ && o->ActiveInHierarchy()) return o.get();
  return nullptr;
}

// ---------------------------------------------------------------- the frame

void Engine::Step() {
  // Each call advances by the same fixed time, however long the last frame really took.
  time_.unscaledDeltaTime = Time::kFrameTime;
  // In an overlay pause the game time gets 0, so physics and timed waits stand still, while Update
  // and web deliveries go on.
  time_.deltaTime = time_.overlayPause ? 0.f : Time::kFrameTime * time_.timeScale;
  time_.time += double(time_.deltaTime);
  time_.unscaledTime += double(Time::kFrameTime);
  // Waits begun anywhere in this frame count from this frame's time.
  scheduler_.SetNow(time_.time);
  ++time_.frameCount;
  Trace::SetFrame(time_.frameCount);

  // Time left over from whole physics steps is carried to the next frame: with a fixed step of
  // 0.02, a stored 0.05 runs two steps and keeps 0.01. The small tolerance lets a sum that
  // rounding left just under a full step count as one.
  fixed_accumulator_ += double(time_.deltaTime);
  while (fixed_accumulator_ >= double(Time::kFixedDeltaTime) - 1e-9) {
    fixed_accumulator_ -= double(Time::kFixedDeltaTime);
    PhysicsStep();
  }
  // Comes before the updates, because RunUpdates passes over a behaviour that has not started. One
  // created during an Update gets its Start in the next frame.
  RunStarts();
  RunUpdates();
  // Finished web requests wake their routines, which then run with the others.
  Http::DeliverFinished();
  scheduler_.RunDue(time_.time);
  EndOfFrame();
}

// One fixed step: FixedUpdate, collider state into the physics world, the simulation, results back
// out, then the trigger reports. Handlers thus see positions from after the step. deltaTime holds
// the fixed step meanwhile, so code that reads it is right in both kinds of update, and it is
// restored at the end.
void Engine::PhysicsStep() {
  const float saved = time_.deltaTime;
  time_.deltaTime = Time::kFixedDeltaTime;
  time_.inFixedStep = true;
  // The count is taken once, so behaviours added by a FixedUpdate are left for a later step.
  const size_t n = behaviours_.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours_[i];
    if (b && b->started_ && b->ActiveAndEnabled()) b->FixedUpdate();
  }
  for (size_t i = 0; i < colliders_.size(); ++i)
    if (Collider* c = colliders_[i]) c->SyncToPhysics();
  physics_->Step(Time::kFixedDeltaTime);
  for (size_t i = 0; i < colliders_.size(); ++i)
    if (Collider* c = colliders_[i]) c->SyncFromPhysics();
  // Handlers may create and destroy objects: work from a copy.
  std::vector<TriggerContact> began = physics_->BeganContacts();
  for (const TriggerContact& tc : began) {
    auto* a = static_cast<Collider*>(tc.trigger_user);
    auto* b = static_cast<Collider*>(tc.other_user);
    if (!a || !b) continue;
    // A handler for an earlier contact may have removed either collider; the Refs are checked
    // before each delivery.
    Ref<Collider> ra(a), rb(b);
    // Tells every awake behaviour on one side about the other collider. Only awoken_ is asked for,
    // so a report can arrive before Start and can reach a disabled behaviour.
    auto deliver = [](Collider* self, Collider* other, const Ref<Collider>& other_ref) {
      Object* o = self->object;
      if (!o || o->destroyed_) return;
      for (size_t i = 0; i < o->components_.size(); ++i) {
        // Checked again before each component, since the handler just run may have destroyed the
        // other object.
        if (!other_ref.get() || other->object->destroyed_) return;
        if (auto* beh = dynamic_cast<Behaviour*>(o->components_[i].get()); beh && beh->awoken_)
          beh->OnTriggerEnter(other);
      }
    };
    if (ra.get() && rb.get()) deliver(a, b, rb);
    if (ra.get() && rb.get()) deliver(b, a, ra);
  }
  time_.inFixedStep = false;
  time_.deltaTime = saved;
}

// Passes repeat while a Start has made further behaviours ready. The limit of 16 ends a chain in
// which each Start creates another starter; what is left goes on in the next frame.
void Engine::RunStarts() {
  // Behaviours woken while starting others (a spawner creating a character, say) start in the
  // same pass, so they too begin before their first frame step.
  for (int pass = 0; pass < 16 && !pending_start_.empty(); ++pass) {
    // Start may add to the pending list, so it is swapped out and the batch is walked instead.
    std::vector<Behaviour*> batch;
    batch.swap(pending_start_);
    for (Behaviour* b : batch) {
      if (b->object->destroyed_) continue;
      if (!b->ActiveAndEnabled()) {
        pending_start_.push_back(b);  // starts when shown or enabled
        continue;
      }
      b->started_ = true;
      b->Start();
    }
    // Hidden or disabled behaviours go back on the list, so it may never become empty; another
    // pass is worth making only if one of them can start now.
    bool any_ready = false;
    for (Behaviour* b : pending_start_)
      if (b->ActiveAndEnabled() && !b->object->destroyed_) any_ready = true;
    if (!any_ready) break;
  }
}

// As in PhysicsStep, the count is fixed beforehand. The state is read at each turn, so a behaviour
// disabled by an earlier Update is skipped in the same frame.
void Engine::RunUpdates() {
  const size_t n = behaviours_.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours_[i];
    if (b && b->started_ && b->ActiveAndEnabled()) b->Update();
  }
}

namespace {
// Takes out of a timed list the entries that are due at `now`, dropping those whose target is
// already gone.
template <class T>
std::vector<T*> TakeDue(std::vector<std::pair<double, Ref<T>>>& list, double now) {
  // Due targets are collected before anything is done to them, because acting on one may add to
  // the same list and upset the iterator. They come out in list order, not by due time.
  std::vector<T*> due;
  for (auto it = list.begin(); it != list.end();) {
    if (!it->second.get()) {
      it = list.erase(it);
    } else if (it->first <= now + 1e-9) {
      due.push_back(it->second.get());
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  return due;
}
}  // namespace

// The scene change comes last, when this frame's updates, routines and teardown are over and
// nothing of the old scene is still running.
void Engine::EndOfFrame() {
  if (!component_destroy_.empty())
    for (Component* c : TakeDue(component_destroy_, time_.time))
      if (!c->object->destroyed_) RemoveComponentNow(c);
  if (!delayed_destroy_.empty())
    for (Object* o : TakeDue(delayed_destroy_, time_.time)) Destroy(o);
  if (has_destroyed_) {
    // Cleared before the teardown, so that anything the handlers destroy can set it again for the
    // next frame.
    has_destroyed_ = false;
    std::vector<Object*> doomed;
    for (auto& o : objects_)
      if (o->destroyed_) doomed.push_back(o.get());
    for (Object* o : doomed) DestroyNow(o);
    // Destruction handlers may destroy more; those go at the next frame's end.
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](auto& o) { return o->torn_down_; }),
                   objects_.end());
    for (auto& o : objects_)
      if (o->destroyed_) has_destroyed_ = true;
    behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr), behaviours_.end());
    colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), nullptr), colliders_.end());
  }
  if (!pending_scene_.empty()) {
    // The request is copied and cleared first, so a scene hook that asks for another scene leaves
    // a new request for the next frame's end.
    std::string name = pending_scene_;
    bool reload = pending_reload_;
    pending_scene_.clear();
    pending_reload_ = false;
    LoadSceneInternal(name, reload);
  }
}

// Takes one marked object apart: destruction calls, components, then its place in the tree.
void Engine::DestroyNow(Object* o) {
  // The caller still has to erase the object from objects_, which it recognises by this flag. All
  // OnDestroy calls come before the first OnDestroyComponent, so a handler can still use the
  // object's other components.
  o->torn_down_ = true;
  for (auto& c : o->components_)
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
      if (b->awoken_) b->OnDestroy();
      b->StopAllRoutines();
      auto it = std::find(behaviours_.begin(), behaviours_.end(), b);
      if (it != behaviours_.end()) *it = nullptr;
      pending_start_.erase(std::remove(pending_start_.begin(), pending_start_.end(), b), pending_start_.end());
    }
  for (auto& c : o->components_) c->OnDestroyComponent();
  o->components_.clear();
  o->removed_.clear();
  if (o->parent_) {
    auto& siblings = o->parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), o), siblings.end());
    o->parent_ = nullptr;
  }
  // Children are only cut loose. Those marked with the parent get their own DestroyNow; a child
  // that was not marked would live on without a parent.
  for (Object* child : o->children_) child->parent_ = nullptr;
  o->children_.clear();
}

// ---------------------------------------------------------------- scenes

bool Engine::SceneExists(const std::string& name) const {
  // The name must be a plain file name: "/" and ".." are refused, so the path stays inside the
  // scenes folder. The error code keeps a file system failure from throwing; it then counts as no
  // scene.
  std::error_code ec;
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
         fs::is_regular_file(AssetPath("scenes/" + name + ".json"), ec);
}

// Only queues the change, and the last request of a frame wins. True means that the scene file
// exists, not that its contents will load.
bool Engine::LoadScene(const std::string& name) {
  if (!SceneExists(name)) {
    LogError("Cannot load the scene \"" + name + "\": no such scene in " + AssetPath("scenes"));
    return false;
  }
  pending_scene_ = name;
  pending_reload_ = false;
  return true;
}

// Does nothing before the first scene. The file is read again from disk, so changes to it show up.
void Engine::ReloadScene() {
  if (scene_name_.empty()) return;
  pending_scene_ = scene_name_;
  pending_reload_ = true;
}

// Replaces the scene inside this call and frees the old objects at once, so it must not be called
// from a component that the load would destroy. LoadScene is the one for use within a frame.
bool Engine::LoadSceneNow(const std::string& name) {
  if (!SceneExists(name)) {
    LogError("Cannot load the scene \"" + name + "\": no such scene in " + AssetPath("scenes"));
    return false;
  }
  return LoadSceneInternal(name, false);
}

// An object stays only if its root is marked to be kept and it is not itself marked for
// destruction. Delayed destructions of kept objects remain in force.
void Engine::DestroyAllForLoad() {
  for (auto& o : objects_) {
    Object* root = o->Root();
    if (!root->keep_alive_ && !o->destroyed_) {
      o->destroyed_ = true;
    }
  }
  std::vector<Object*> doomed;
  for (auto& o : objects_)
    if (o->destroyed_) doomed.push_back(o.get());
  for (Object* o : doomed) DestroyNow(o);
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](auto& o) { return o->torn_down_; }),
                 objects_.end());
  behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr), behaviours_.end());
  colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), nullptr), colliders_.end());
  delayed_destroy_.erase(std::remove_if(delayed_destroy_.begin(), delayed_destroy_.end(),
                                        [](auto& d) { return !d.second.get(); }),
                         delayed_destroy_.end());
}

// The file is read and its outline checked before anything is destroyed, so an unreadable file
// leaves the current scene running. Errors inside the object list show up only after the old scene
// has gone.
bool Engine::LoadSceneInternal(const std::string& name, bool reload) {
  scene_error_.clear();
  const std::string path = AssetPath("scenes/" + name + ".json");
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
  // Set before the build, so ReloadScene can try a scene again after its build has failed.
  scene_name_ = name;
  // Emitted before the build, so whatever the new objects trace while waking comes after the scene
  // line.
  if (Trace::Enabled()) Trace::Emit("scene", {{"op", reload ? "reload" : "load"}, {"name", name}});
  std::string error;
  // InstantiateData returns null for an empty list as well as for a failure, so an empty scene is
  // accepted here first.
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
  // The pointer returned stays valid while the cache grows, because each entry holds its data by
  // shared pointer; Reset empties the cache and ends that. A JSON template is preferred over a map
  // of the same name. Failures are not cached, so the next call tries the file again.
  auto it = template_cache_.find(name);
  if (it != template_cache_.end()) {
    file = it->second.first;
    return it->second.second.get();
  }
  if (name.empty() || name.find("..") != std::string::npos) return nullptr;
  std::error_code ec;
  auto data = std::make_shared<json>();
  std::string json_path = AssetPath("templates/" + name + ".json");
  std::string tiled_path = AssetPath("chunks/" + name + ".tmj");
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

// Tells only whether a file is there, not whether it can be read.
bool Engine::TemplateExists(const std::string& name) const {
  std::string file;
  if (template_cache_.count(name)) return true;
  std::error_code ec;
  if (name.empty() || name.find("..") != std::string::npos) return false;
  return fs::is_regular_file(AssetPath("templates/" + name + ".json"), ec) ||
         fs::is_regular_file(AssetPath("chunks/" + name + ".tmj"), ec);
}

Object* Engine::Instantiate(const std::string& name, Vec3 position, Object* parent) {
  std::string file;
  const json* data = TemplateData(name, file);
  if (!data) {
    // When the file exists but is broken, TemplateData has dealt with it already, so only a
    // missing template is reported here.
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
    // The first object with the name is taken and there is no going back: if two siblings are
    // called "A" and only the second holds "B", "A/B" is not found.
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

// Runs after the tree is built, since a path may name an object that comes later in the file. A
// failed path is noted and the rest still go on, so one load reports them all.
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

// Builds everything, resolves references, and then either brings all of it to life or removes all
// of it. The position applies to a single object only; the objects of a list keep their own. For a
// list the first object made is returned.
Object* Engine::InstantiateData(const json& data, const std::string& file, Vec3 position, Object* parent,
                                const std::string& template_name, std::string* first_error) {
  LoadContext ctx;
  ctx.file = file;
  // The outermost template starts the chain, so a template "A" that holds "A" is refused at its
  // first nested use.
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
    // A single error undoes the whole load. The objects are not live yet and may be removed at
    // once, without waiting for the frame's end.
    for (Object* o : made) {
      std::vector<Object*> tree;
      CollectTree(o, tree);
      for (Object* t : tree) t->destroyed_ = true;
      for (Object* t : tree) DestroyNow(t);
    }
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](auto& o) { return o->torn_down_; }),
                   objects_.end());
    behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr), behaviours_.end());
    colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), nullptr), colliders_.end());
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
// Takes two or three numbers: [3, 4] gives (3, 4, 0). out is written only if all of them are in
// range, so a failure leaves the caller's value as it was.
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

// Shows the way into a nesting error: the names A and B with the last name A give "A" > "B" > "A".
std::string Chain(const std::vector<std::string>& names, const std::string& last) {
  std::string out;
  for (const std::string& n : names) out += "\"" + n + "\" > ";
  return out + "\"" + last + "\"";
}
}  // namespace

// Makes one object with its components and children, but does not make it live. Most faults are
// added to ctx.errors and the work goes on, so that one load reports as many as it can; null comes
// back only where no object can be made. A returned object is therefore no proof of success: the
// caller must look at the errors.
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
  // Counts calls, not just finished objects, so a template instance counts twice. The message is
  // given only at the first object over the limit, while later ones are dropped without another.
  if (++ctx.objects > kMaxObjectsPerLoad) {
    if (ctx.objects == kMaxObjectsPerLoad + 1) ctx.errors.push_back(here_prefix + "too many objects");
    return nullptr;
  }
  // A nested template instance: built from the template with the instance's own fields on top;
  // references inside it are resolved against the instance, as in the template's own file.
  if (data.contains("template")) {
    if (!data["template"].is_string()) {
      ctx.errors.push_back(here_prefix + parent_path + ": field \"template\": expected a template name");
      return nullptr;
    }
    std::string tfile;
    const std::string tname = data["template"].get<std::string>();
    // A template that holds itself, however far down, would never end: refused at once.
    if (std::find(ctx.templates.begin(), ctx.templates.end(), tname) != ctx.templates.end()) {
      ctx.errors.push_back(here_prefix + parent_path + ": field \"template\": the template \"" + tname +
                           "\" holds itself (" + Chain(ctx.templates, tname) + ")");
      return nullptr;
    }
    if (int(ctx.templates.size()) >= kMaxTemplateNesting) {
      ctx.errors.push_back(here_prefix + parent_path + ": field \"template\": templates nested more than " +
                           std::to_string(kMaxTemplateNesting) + " deep (" + Chain(ctx.templates, tname) + ")");
      return nullptr;
    }
    const json* t = TemplateData(tname, tfile);
    if (!t) {
      ctx.errors.push_back(here_prefix + parent_path + ": field \"template\": no such template \"" + tname + "\"");
      return nullptr;
    }
    // Works on a copy, because the cached template serves later instances too. An instance field
    // replaces the template's whole value, so a "children" list given here takes the place of the
    // template's list. A template whose top object names a further template keeps that key, and
    // the Build below expands it.
    json merged = *t;
    for (auto& [k, v] : data.items())
      if (k != "template" && k != "override") merged[k] = v;
    if (data.contains("override")) {
      if (!data["override"].is_object() || !merged.contains("components")) {
        ctx.errors.push_back(here_prefix + parent_path + ": field \"override\": expected component fields by type");
        return nullptr;
      }
      for (auto& [type, fields] : data["override"].items()) {
        bool found = false;
        // Unlike the fields above, an override changes single fields and leaves the others as the
        // template has them. Only the first component of the type is changed.
        for (auto& comp : merged["components"])
          if (comp.is_object() && comp.contains("type") && comp["type"] == type && fields.is_object()) {
            for (auto& [fk, fv] : fields.items()) comp[fk] = fv;
            found = true;
            break;
          }
        if (!found) ctx.errors.push_back(here_prefix + parent_path + ": field \"override\": the template \"" + tname +
                                         "\" has no component " + type);
      }
    }
    // The nested template gets its own context, so its paths and messages refer to its own file.
    // The object count goes in and comes back, so the limit covers the whole load; the template
    // chain is a copy, so templates side by side do not count as nested.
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
          // The path keeps its "/", so with several levels of nesting it is handed up each time
          // until it reaches the outermost file.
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
  const json& d = data;
  std::string name = "Object";
  bool bad_name = false;
  if (auto it = d.find("name"); it != d.end()) {
    if (it->is_string()) name = it->get<std::string>();
    else bad_name = true;
  }
  const std::string path = parent_path.empty() ? name : parent_path + "/" + name;
  const std::string where = here_prefix + path;
  if (bad_name) ctx.errors.push_back(where + ": field \"name\": expected a text, found " + d["name"].dump());

  auto o = std::make_unique<Object>(name);
  Object* obj = o.get();
  // Listed and linked to its parent before its fields are read, so the undo in InstantiateData
  // finds it even if something below goes wrong. It becomes live only there.
  obj->id_ = next_id_++;
  objects_.push_back(std::move(o));
  if (parent) {
    obj->parent_ = parent;
    parent->children_.push_back(obj);
  }
  if (d.contains("tag")) {
    if (d["tag"].is_string()) obj->tag = d["tag"].get<std::string>();
    else ctx.errors.push_back(where + ": field \"tag\": expected a text");
  }
  if (d.contains("layer")) {
    const json& l = d["layer"];
    // Accepts a name from the layer table or a whole number from 0 to 31; -1 stands for neither.
    int layer = -1;
    if (l.is_string()) layer = Layers::FromName(l.get<std::string>());
    else if (auto n = WholeNumber(l, 0, 31)) layer = int(*n);
    if (layer < 0 || layer > 31) ctx.errors.push_back(where + ": field \"layer\": unknown layer " + l.dump());
    else obj->layer = layer;
  }
  if (d.contains("active")) {
    if (d["active"].is_boolean()) obj->active_self_ = d["active"].get<bool>();
    else ctx.errors.push_back(where + ": field \"active\": expected true or false");
  }
  Vec3 v;
  if (d.contains("position")) {
    if (ReadVec3(d["position"], v)) obj->local_position_ = v;
    else ctx.errors.push_back(where + ": field \"position\": expected [x, y] or [x, y, z]");
  }
  if (d.contains("scale")) {
    // A missing z is 1 here, not the 0 that ReadVec3 fills in: [2, 2] becomes (2, 2, 1), where 0
    // would flatten the object.
    if (ReadVec3(d["scale"], v)) obj->local_scale_ = {v.x, v.y, d["scale"].size() == 3 ? v.z : 1.f};
    else ctx.errors.push_back(where + ": field \"scale\": expected [x, y] or [x, y, z]");
  }
  if (d.contains("rotation")) {
    if (auto r = NumberIn(d["rotation"], -kMaxDataFloat, kMaxDataFloat)) obj->SetRotationY(float(*r));
    else ctx.errors.push_back(where + ": field \"rotation\": expected a number");
  }
  if (d.contains("components")) {
    if (!d["components"].is_array()) {
      ctx.errors.push_back(where + ": field \"components\": expected a list");
    } else {
      for (const json& cd : d["components"]) {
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
        Component* raw = obj->AddComponentPtr(std::move(comp));
        // Fields may also stand in a "fields" object: the way to give a field that is itself
        // named "type" (an elixir's kind, say).
        json merged_fields;
        const json* field_data = &cd;
        if (cd.contains("fields")) {
          if (!cd["fields"].is_object()) {
            ctx.errors.push_back(where + ": " + type + ": field \"fields\": expected an object");
            continue;
          }
          merged_fields = cd;
          merged_fields.erase("fields");
          // The component's own "type" must go before the inner fields are copied in: {"type":
          // "Potion", "fields": {"type": "red"}} creates a Potion whose field "type" is "red".
          merged_fields.erase("type");
          for (auto& [fk, fv] : cd["fields"].items()) merged_fields[fk] = fv;
          field_data = &merged_fields;
        }
        Fields f(*field_data, ctx, obj, where + ": " + type);
        raw->LoadFields(f);
        // Whatever LoadFields did not ask for is an error, so a misspelt field fails the load
        // instead of quietly keeping its default. "type" is let through because the plain form
        // still holds the component's type name.
        for (const std::string& extra : f.Unread())
          if (extra != "type") ctx.errors.push_back(where + ": " + type + ": unknown field \"" + extra + "\"");
      }
    }
  }
  if (d.contains("children")) {
    if (!d["children"].is_array()) {
      ctx.errors.push_back(where + ": field \"children\": expected a list");
    } else {
      // The result is not needed: each child links itself to obj, and its faults are in
      // ctx.errors.
      for (const json& cd : d["children"]) Build(cd, ctx, obj, path, depth + 1);
    }
  }
  // The same strictness for the object's own fields: "postion" is reported instead of leaving the
  // object at the origin.
  static const char* known[] = {"name", "tag", "layer", "active", "position", "scale", "rotation",
                                "components", "children", "template", "override"};
  for (auto& [k, val] : d.items()) {
    bool ok = false;
    for (const char* kn : known) ok = ok || k == kn;
    if (!ok) ctx.errors.push_back(where + ": unknown field \"" + k + "\"");
  }
  return obj;
}

}  // namespace plat
