#pragma once
// Scene objects: a named, tagged node of the scene hierarchy that carries components.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace plat {

class Behaviour;
class Component;
class Engine;
class Fields;

class Object : public Lifetime {
 public:
  explicit Object(std::string name = "Object");
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;  // 0..31

  uint64_t Id() const { return id_; }

  // Shown state: an object counts as shown only when it and all its ancestors are.
  // Asked thousands of times a frame, so the answer is kept until a flag up the chain or
  // the chain itself changes.
  bool ActiveSelf() const { return active_self_; }
  bool ActiveInHierarchy() const {
    if (!shown_known_) {
      shown_ = active_self_ && (!parent_ || parent_->ActiveInHierarchy());
      shown_known_ = true;
    }
    return shown_;
  }
  void SetActive(bool active);

  // Hierarchy.
  Object* Parent() const { return parent_; }
  Object* Root();
  int ChildCount() const { return int(children_.size()); }
  Object* Child(int index) const;  // nullptr when out of range
  const std::vector<Object*>& Children() const { return children_; }
  // Re-parents keeping the world position (nullptr detaches to the scene root).
  void SetParent(Object* parent, bool keep_world_position = true);
  bool IsChildOf(const Object* ancestor) const;

  // Transform. Rotation is about the vertical axis: 0 or 180 degrees (mirrors x).
  Vec3 LocalPosition() const { return local_position_; }
  void SetLocalPosition(Vec3 p);
  // World position; kept until this object or one above it moves, turns, scales or changes
  // parent, and worked out exactly as without keeping it.
  Vec3 Position() const {
    if (!position_known_) {
      position_ = WorldPosition();
      position_known_ = true;
    }
    return position_;
  }
  void SetPosition(Vec3 world);
  // SetPosition for the sync after a physics step, the object's one collider on the body that
  // moved it: an object at the top of the scene is then where its body is, so only what hangs
  // below it is taken for moved (to be brought along at the next step), not the object itself.
  void SetPositionFromBody(Vec3 world);
  void Translate(Vec3 delta) { SetPosition(Position() + delta); }
  float RotationY() const { return rotation_y_; }
  void SetRotationY(float degrees);
  // Turns as SetRotationY while the children given (null ones left out) keep their place,
  // facing and scale in the world: to the bit what taking each off to the top of the scene
  // before the turn and putting it back after does, ending last among the children in the
  // order given. (A walker turning keeps its left sensor on the left.)
  void SetRotationYKeeping(float degrees, std::initializer_list<Object*> kept);
  bool Mirrored() const;  // world mirroring: an odd number of 180-degree turns up the chain
  Vec3 LocalScale() const { return local_scale_; }
  void SetLocalScale(Vec3 s) {
    local_scale_ = s;
    ForgetPositions();
  }
  Vec3 LossyScale() const;
  // Converts a point from this object's local space to world space.
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;

  // Components.
  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  Component* AddComponentPtr(std::unique_ptr<Component> c);
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren() const;  // this object first, then descendants depth-first
  template <class T>
  T* GetComponentInParent() const;  // this object first, then ancestors
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  // Destruction bookkeeping (see Engine::Destroy).
  bool IsDestroyed() const { return destroyed_; }
  bool KeepAlive() const { return keep_alive_; }

 private:
  friend class Engine;
  friend class SceneLoader;  // sets the fields of the objects it builds
  void NotifyActiveChanged(bool was_active);
  Vec3 WorldPosition() const;
  // Drops the kept answers of this object and every descendant.
  void ForgetPositions();
  void ForgetShown();

  uint64_t id_ = 0;
  bool active_self_ = true;
  bool destroyed_ = false;  // marked for end-of-frame destruction
  bool keep_alive_ = false;
  bool torn_down_ = false;
  bool live_ = false;  // construction finished: components added now wake at once
  Object* parent_ = nullptr;
  std::vector<Object*> children_;
  Vec3 local_position_;
  float rotation_y_ = 0;
  Vec3 local_scale_{1, 1, 1};
  std::vector<std::unique_ptr<Component>> components_;
  // Components removed on their own: no longer called or found, but kept (and so still
  // readable through references) until the object itself goes.
  std::vector<std::unique_ptr<Component>> removed_;
  mutable bool shown_known_ = false;
  mutable bool shown_ = true;
  mutable bool position_known_ = false;
  bool moved_ = false;  // listed with the engine as moved since the last physics step
  int colliders_ = 0;   // registered colliders on this object
  mutable Vec3 position_;
};

// Base of everything attached to an object.
class Component : public Lifetime {
 public:
  virtual ~Component() = default;
  Object* object = nullptr;
  bool enabled = true;
  // Shown and enabled.
  bool ActiveAndEnabled() const { return enabled && object && object->ActiveInHierarchy(); }
  // The component as a behaviour, or nullptr: what the frame asks of every component it walks,
  // cheaper than a dynamic_cast that fails.
  Behaviour* AsBehaviour() const { return behaviour_; }

  // Engine hooks for engine-side components (colliders, bodies, sprites...).
  // Attached to its object (`object` is set), whether or not the object is live yet.
  virtual void OnAttach() {}
  // The object's construction is finished (after a load, or at once for code-built objects).
  virtual void OnLive() {}
  // The object was shown or hidden (its own flag or an ancestor's), at the moment it changed.
  virtual void OnActiveChanged(bool active) {}
  // Taken apart: the component removed, its object destroyed at the end of the frame, or the
  // scene reset.
  virtual void OnDestroyComponent() {}
  // Reads the component's tunable fields from data by name.
  virtual void LoadFields(Fields& fields) {}

 private:
  friend class Behaviour;
  Behaviour* behaviour_ = nullptr;  // set by Behaviour's constructor
};

template <class T, class... Args>
T* Object::AddComponent(Args&&... args) {
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = c.get();
  AddComponentPtr(std::move(c));
  return raw;
}

template <class T>
T* Object::GetComponent() const {
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> Object::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
T* Object::GetComponentInChildren() const {
  if (auto* t = GetComponent<T>()) return t;
  for (Object* child : children_)
    if (auto* t = child->GetComponentInChildren<T>()) return t;
  return nullptr;
}

template <class T>
T* Object::GetComponentInParent() const {
  for (const Object* o = this; o; o = o->parent_)
    if (auto* t = o->GetComponent<T>()) return t;
  return nullptr;
}

}  // namespace plat
