#include "platform/core/engine.h"

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/collider.h"
#include "platform/core/paths.h"
#include "platform/core/scene_loader.h"
#include "platform/diag/log.h"
#include "platform/physics/physics.h"
#include "platform/diag/trace.h"

namespace plat {

// Timed routines wait on the engine's own scheduler.
Scheduler& CurrentScheduler() { return Engine::Get().scheduler(); }

// ---------------------------------------------------------------- the object store

Engine::Engine() : physics_(std::make_unique<PhysicsWorld>()), loader_(std::make_unique<SceneLoader>(*this)) {}

Engine::~Engine() {
  // Routines and components must go before the physics world.
  Reset();
}

void Engine::Reset() {
  loader_->Reset();
  for (auto& o : objects_) o->destroyed_ = true;
  std::vector<Object*> all;
  for (auto& o : objects_) all.push_back(o.get());
  for (Object* o : all)
    for (auto& c : o->components_)
      if (auto* b = c->AsBehaviour(); b && b->awoken_) b->OnDestroy();
  for (Object* o : all)
    for (auto& c : o->components_) c->OnDestroyComponent();
  for (Object* o : all)
    for (auto& c : o->components_)
      if (auto* b = c->AsBehaviour()) b->StopAllRoutines();
  objects_.clear();
  behaviours_.clear();
  pending_start_.clear();
  colliders_.clear();
  body_colliders_.clear();
  moved_.clear();
  delayed_destroy_.clear();
  component_destroy_.clear();
  scheduler_.Clear();
  physics_ = std::make_unique<PhysicsWorld>();
  Layers::ApplyTo(*physics_);
  time_ = Time{};
  scheduler_.SetNow(0);
  fixed_accumulator_ = 0;
  scene_name_.clear();
  scene_error_.clear();
  pending_scene_.clear();
  pending_reload_ = false;
  has_destroyed_ = false;
  // Last, once no component is left to reach its subsystem's state.
  std::vector<std::unique_ptr<SubsystemState>> states = std::move(states_);
  states_.clear();
  states.clear();
}

size_t Engine::NextStateSlot() {
  static size_t next = 0;
  return next++;
}

Object* Engine::CreateObject(const std::string& name, Object* parent) {
  auto o = std::make_unique<Object>(name);
  Object* raw = o.get();
  raw->id_ = next_id_++;
  raw->live_ = true;
  objects_.push_back(std::move(o));
  if (parent) raw->SetParent(parent, false);
  return raw;
}

void Engine::AttachComponent(Object* o, Component* c) {
  c->object = o;
  c->OnAttach();
  if (auto* b = c->AsBehaviour()) RegisterBehaviour(b);
  if (o->live_) {
    c->OnLive();
    if (auto* b = c->AsBehaviour(); b && o->ActiveInHierarchy() && !o->destroyed_) {
      b->awoken_ = true;
      b->Awake();
      pending_start_.push_back(b);
    }
  }
}

void Engine::RegisterBehaviour(Behaviour* b) { behaviours_.push_back(b); }
void Engine::AddFramePoll(void (*poll)()) {
  if (std::find(frame_polls_.begin(), frame_polls_.end(), poll) == frame_polls_.end()) frame_polls_.push_back(poll);
}

void Engine::RegisterCollider(Collider* c) {
  c->slot_ = colliders_.size();
  colliders_.push_back(c);
  ++c->object->colliders_;
}
void Engine::UnregisterCollider(Collider* c) {
  if (c->slot_ < colliders_.size() && colliders_[c->slot_] == c) {
    colliders_[c->slot_] = nullptr;
    --c->object->colliders_;
  }
  if (c->body_slot_ < body_colliders_.size() && body_colliders_[c->body_slot_] == c) body_colliders_[c->body_slot_] = nullptr;
  c->body_slot_ = SIZE_MAX;
  has_destroyed_ = true;
}

void Engine::ListOnBody(Collider* c) {
  const bool registered = c->slot_ < colliders_.size() && colliders_[c->slot_] == c;
  const bool listed = c->body_slot_ < body_colliders_.size() && body_colliders_[c->body_slot_] == c;
  if (!registered || listed) return;
  // A collider joining is the last to have joined; one rebuilt onto a body added since goes
  // where it joined, so that the sync keeps the order of a walk over all colliders.
  const auto before = std::find_if(body_colliders_.rbegin(), body_colliders_.rend(), [](const Collider* o) { return o; });
  if (before == body_colliders_.rend() || (*before)->slot_ < c->slot_) {
    c->body_slot_ = body_colliders_.size();
    body_colliders_.push_back(c);
    return;
  }
  body_colliders_.erase(std::remove(body_colliders_.begin(), body_colliders_.end(), nullptr), body_colliders_.end());
  body_colliders_.insert(std::lower_bound(body_colliders_.begin(), body_colliders_.end(), c,
                                          [](const Collider* a, const Collider* b) { return a->slot_ < b->slot_; }),
                         c);
  for (size_t i = 0; i < body_colliders_.size(); ++i) body_colliders_[i]->body_slot_ = i;
}

// Drops the places of unregistered colliders, keeping the order in which the others joined.
void Engine::CompactColliders() {
  colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), nullptr), colliders_.end());
  for (size_t i = 0; i < colliders_.size(); ++i) colliders_[i]->slot_ = i;
  body_colliders_.erase(std::remove(body_colliders_.begin(), body_colliders_.end(), nullptr), body_colliders_.end());
  for (size_t i = 0; i < body_colliders_.size(); ++i) body_colliders_[i]->body_slot_ = i;
}

void Engine::NoteMoved(Object* o) { moved_.push_back(o); }

// Only colliders whose objects moved since the last step can be out of place in the physics
// world. They are brought along in the order they joined it, as a walk over all would.
void Engine::SyncMovedColliders() {
  moved_colliders_.clear();
  if (moved_.size() * 2 > colliders_.size()) {
    // Most of what has colliders moved (a crowd walking): one walk over the colliders, which
    // are in the order they joined, instead of looking through every moved object's components
    // and sorting.
    for (Collider* c : colliders_)
      if (c && c->object->moved_) moved_colliders_.push_back(c);
    for (Object* o : moved_) o->moved_ = false;
    moved_.clear();
    for (Collider* c : moved_colliders_) c->SyncToPhysics();
    return;
  }
  auto registered = [this](const Collider* col) {
    return col->slot_ < colliders_.size() && colliders_[col->slot_] == col;
  };
  for (Object* o : moved_) {
    o->moved_ = false;
    if (o->colliders_ == 0) continue;
    // The kinds of collider there are, told by their exact type (a dynamic_cast over every
    // component cost more than the rest of this); should the object have registered colliders
    // of another kind, by a cast after all.
    const size_t first = moved_colliders_.size();
    for (auto& c : o->components_) {
      const Component& component = *c;
      const std::type_info& type = typeid(component);
      if (type != typeid(BoxCollider) && type != typeid(CircleCollider)) continue;
      if (auto* col = static_cast<Collider*>(c.get()); registered(col)) moved_colliders_.push_back(col);
    }
    if (moved_colliders_.size() - first == size_t(o->colliders_)) continue;
    moved_colliders_.resize(first);
    for (auto& c : o->components_)
      if (auto* col = dynamic_cast<Collider*>(c.get()); col && registered(col)) moved_colliders_.push_back(col);
  }
  moved_.clear();
  std::sort(moved_colliders_.begin(), moved_colliders_.end(),
            [](const Collider* a, const Collider* b) { return a->slot_ < b->slot_; });
  for (Collider* c : moved_colliders_) c->SyncToPhysics();
}

void Engine::CollectTree(Object* o, std::vector<Object*>& out) {
  out.push_back(o);
  for (Object* c : o->children_) CollectTree(c, out);
}

void Engine::AwakeTree(Object* root) {
  std::vector<Object*> tree;
  CollectTree(root, tree);
  for (Object* o : tree) {
    if (!o->live_ || o->destroyed_ || !o->ActiveInHierarchy()) continue;
    // Components may be added while waking; walk by index.
    for (size_t i = 0; i < o->components_.size(); ++i) {
      auto* b = o->components_[i]->AsBehaviour();
      if (!b || b->awoken_) continue;
      b->awoken_ = true;
      b->Awake();
      pending_start_.push_back(b);
      if (o->destroyed_) break;
    }
  }
}

void Engine::Destroy(Object* object, float delay) {
  if (!object) return;
  if (delay > 0) {
    delayed_destroy_.push_back({time_.time + double(delay), Ref<Object>(object)});
    return;
  }
  if (object->destroyed_) return;
  std::vector<Object*> tree;
  CollectTree(object, tree);
  for (Object* o : tree) o->destroyed_ = true;
  has_destroyed_ = true;
}

void Engine::DestroyComponent(Component* component, float delay) {
  if (!component) return;
  component_destroy_.push_back({time_.time + double(std::max(0.f, delay)), Ref<Component>(component)});
}

void Engine::RemoveComponentNow(Component* c) {
  Object* o = c->object;
  if (auto* b = c->AsBehaviour()) ForgetBehaviour(b);
  c->OnDestroyComponent();
  auto& comps = o->components_;
  for (auto it = comps.begin(); it != comps.end(); ++it)
    if (it->get() == c) {
      o->removed_.push_back(std::move(*it));
      comps.erase(it);
      break;
    }
  has_destroyed_ = true;  // compacts the behaviour and collider lists
}

void Engine::UnloadScene() {
  DestroyAllForLoad();
  loader_->DropSpares();
  scene_name_.clear();
}

void Engine::KeepAliveAcrossLoads(Object* object) {
  if (!object) return;
  object->Root()->keep_alive_ = true;
}

Object* Engine::FindWithTag(const std::string& tag) const {
  for (auto& o : objects_)
    if (o->tag == tag && !o->destroyed_ && o->ActiveInHierarchy()) return o.get();
  return nullptr;
}

std::vector<Object*> Engine::FindAllWithTag(const std::string& tag) const {
  std::vector<Object*> out;
  for (auto& o : objects_)
    if (o->tag == tag && !o->destroyed_ && o->ActiveInHierarchy()) out.push_back(o.get());
  return out;
}

Object* Engine::Find(const std::string& name) const {
  for (auto& o : objects_)
    if (o->name == name && !o->destroyed_ && o->ActiveInHierarchy()) return o.get();
  return nullptr;
}

// ---------------------------------------------------------------- scenes

bool Engine::SceneExists(const std::string& name) const { return loader_->SceneExists(name); }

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
  nlohmann::json objects;
  if (!loader_->ReadScene(name, objects, scene_error_)) {
    LogError(scene_error_);
    return false;
  }
  loader_->AdoptReadAhead(true);  // what the last scene's reading ahead found serves this one too
  DestroyAllForLoad();
  loader_->DropSpares();  // the new scene's chunks ask for their own
  scene_name_ = name;
  if (Trace::Enabled()) Trace::Emit("scene", {{"op", reload ? "reload" : "load"}, {"name", name}});
  std::string error;
  if (!loader_->BuildScene(objects, ScenePath(name), error)) {
    // Nothing of a broken scene stays: the player is told instead of meeting an empty level.
    scene_error_ = "The scene \"" + name + "\" could not be loaded: " + error;
    LogError(scene_error_);
    for (auto& hook : scene_hooks_) hook(name);
    return false;
  }
  // Every template the scene's objects can place is read and prepared beside the frames that
  // follow, not at its first placement in a frame of play (a chunk map's first cost 2 ms);
  // what they place in their first frames, here and now.
  loader_->PrepareFirstPlacements();
  loader_->StartReadAhead(objects);
  LogInfo("Scene loaded: " + name);
  for (auto& hook : scene_hooks_) hook(name);
  return true;
}

// ---------------------------------------------------------------- templates

bool Engine::TemplateExists(const std::string& name) const { return loader_->TemplateExists(name); }
void Engine::KeepSpare(const std::string& name) { loader_->KeepSpare(name); }
bool Engine::SpareReady(const std::string& name) const { return loader_->SpareReady(name); }

Object* Engine::Instantiate(const std::string& name, Vec3 position, Object* parent) {
  return loader_->Instantiate(name, position, parent);
}

Object* Engine::InstantiateJson(const nlohmann::json& data, const std::string& file, Vec3 position, Object* parent) {
  return loader_->InstantiateJson(data, file, position, parent);
}

// A new object of a load, in the tree under `parent`, not yet live.
Object* Engine::NewLoadedObject(const std::string& name, Object* parent) {
  auto o = std::make_unique<Object>(name);
  Object* obj = o.get();
  obj->id_ = next_id_++;
  objects_.push_back(std::move(o));
  if (parent) {
    obj->parent_ = parent;
    parent->children_.push_back(obj);
  }
  return obj;
}

// A load that failed: its objects go at once, before anything woke.
void Engine::DiscardLoaded(const std::vector<Object*>& made) {
  for (Object* o : made) {
    std::vector<Object*> tree;
    CollectTree(o, tree);
    for (Object* t : tree) t->destroyed_ = true;
    for (Object* t : tree) DestroyNow(t);
  }
  CompactLists();
}

// A load that succeeded: its trees are complete, so they come to life, then their shown
// behaviours wake.
void Engine::BringToLife(const std::vector<Object*>& made) {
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
}

// ---------------------------------------------------------------- the frame

void Engine::Step() {
  loader_->AdoptReadAhead(false);
  time_.unscaled_delta_time = Time::kFrameTime;
  time_.delta_time = time_.overlay_pause ? 0.f : Time::kFrameTime * time_.time_scale;
  time_.time += double(time_.delta_time);
  time_.unscaled_time += double(Time::kFrameTime);
  // Waits begun anywhere in this frame count from this frame's time.
  scheduler_.SetNow(time_.time);
  ++time_.frame_count;
  Trace::SetFrame(time_.frame_count);

  fixed_accumulator_ += double(time_.delta_time);
  while (fixed_accumulator_ >= double(Time::kFixedDeltaTime) - 1e-9) {
    fixed_accumulator_ -= double(Time::kFixedDeltaTime);
    PhysicsStep();
  }
  RunStarts();
  RunUpdates();
  // Services hand over what finished meanwhile (the web client its requests), waking their
  // routines, which then run with the others.
  for (void (*poll)() : frame_polls_) poll();
  scheduler_.RunDue(time_.time);
  EndOfFrame();
  loader_->BuildSpares();
}

void Engine::PhysicsStep() {
  const float saved = time_.delta_time;
  time_.delta_time = Time::kFixedDeltaTime;
  time_.in_fixed_step = true;
  const size_t n = behaviours_.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours_[i];
    if (b && b->started_ && b->ActiveAndEnabled()) b->FixedUpdate();
  }
  SyncMovedColliders();
  physics_->Step(Time::kFixedDeltaTime);
  for (size_t i = 0; i < body_colliders_.size(); ++i)
    if (Collider* c = body_colliders_[i]) c->SyncFromPhysics();
  // Handlers may create and destroy objects: work from a copy.
  std::vector<TriggerContact> began = physics_->BeganContacts();
  for (const TriggerContact& tc : began) {
    auto* a = static_cast<Collider*>(tc.trigger_user);
    auto* b = static_cast<Collider*>(tc.other_user);
    if (!a || !b) continue;
    Ref<Collider> ra(a), rb(b);
    auto deliver = [](Collider* self, Collider* other, const Ref<Collider>& other_ref) {
      Object* o = self->object;
      if (!o || o->destroyed_) return;
      for (size_t i = 0; i < o->components_.size(); ++i) {
        if (!other_ref.get() || other->object->destroyed_) return;
        if (auto* beh = o->components_[i]->AsBehaviour(); beh && beh->awoken_)
          beh->OnTriggerEnter(other);
      }
    };
    if (ra.get() && rb.get()) deliver(a, b, rb);
    if (ra.get() && rb.get()) deliver(b, a, ra);
  }
  time_.in_fixed_step = false;
  time_.delta_time = saved;
}

void Engine::RunStarts() {
  // Behaviours woken while starting others (a spawner creating a character, say) start in the
  // same pass, so they too begin before their first frame step.
  for (int pass = 0; pass < 16 && !pending_start_.empty(); ++pass) {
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
    bool any_ready = false;
    for (Behaviour* b : pending_start_)
      if (b->ActiveAndEnabled() && !b->object->destroyed_) any_ready = true;
    if (!any_ready) break;
  }
}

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

void Engine::EndOfFrame() {
  if (!component_destroy_.empty())
    for (Component* c : TakeDue(component_destroy_, time_.time))
      if (!c->object->destroyed_) RemoveComponentNow(c);
  if (!delayed_destroy_.empty())
    for (Object* o : TakeDue(delayed_destroy_, time_.time)) Destroy(o);
  if (has_destroyed_) {
    has_destroyed_ = false;
    TearDownMarked();
    // Destruction handlers may destroy more; those go at the next frame's end.
    for (auto& o : objects_)
      if (o->destroyed_) has_destroyed_ = true;
  }
  if (!pending_scene_.empty()) {
    std::string name = pending_scene_;
    bool reload = pending_reload_;
    pending_scene_.clear();
    pending_reload_ = false;
    LoadSceneInternal(name, reload);
  }
}

// ---------------------------------------------------------------- destruction

// Takes one marked object apart: destruction calls, components, then its place in the tree.
void Engine::DestroyNow(Object* o) {
  o->torn_down_ = true;
  if (o->moved_) moved_.erase(std::remove(moved_.begin(), moved_.end(), o), moved_.end());
  for (auto& c : o->components_)
    if (auto* b = c->AsBehaviour()) ForgetBehaviour(b);
  for (auto& c : o->components_) c->OnDestroyComponent();
  o->components_.clear();
  o->removed_.clear();
  if (o->parent_) {
    auto& siblings = o->parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), o), siblings.end());
    o->parent_ = nullptr;
  }
  for (Object* child : o->children_) {
    child->parent_ = nullptr;
    child->ForgetShown();
    child->ForgetPositions();
  }
  o->children_.clear();
}

// A behaviour leaves the frame: its destruction call, its routines, its places in the lists.
void Engine::ForgetBehaviour(Behaviour* b) {
  if (b->awoken_) b->OnDestroy();
  b->StopAllRoutines();
  auto it = std::find(behaviours_.begin(), behaviours_.end(), b);
  if (it != behaviours_.end()) *it = nullptr;
  pending_start_.erase(std::remove(pending_start_.begin(), pending_start_.end(), b), pending_start_.end());
}

// Takes apart every object marked destroyed, in the order they were made, then compacts.
void Engine::TearDownMarked() {
  std::vector<Object*> doomed;
  for (auto& o : objects_)
    if (o->destroyed_) doomed.push_back(o.get());
  for (Object* o : doomed) DestroyNow(o);
  CompactLists();
}

// Drops the objects taken apart and the emptied places of behaviours and colliders.
void Engine::CompactLists() {
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](auto& o) { return o->torn_down_; }),
                 objects_.end());
  behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr), behaviours_.end());
  CompactColliders();
}

}  // namespace plat
