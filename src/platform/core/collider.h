#pragma once
// Physics components: a body with a settable velocity, and box or circle colliders that can be
// switched on and off. Objects without a body get a static body of their own. A collider joins
// the physics world when its object's construction is finished (OnLive); its shape is read then,
// with the object's scale of that moment, and again whenever SetTrigger or SetSize rebuilds it.
#include <cstdint>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/physics/physics.h"

namespace plat {

class Fields;

class Body final : public Component {
 public:
  /// Static, kinematic or dynamic (data: "bodyType"). Read once, when the physics body is made
  /// (the first collider to join, or EnsureBody); a later change has no effect.
  BodyType type = BodyType::Dynamic;

  // In world units per second; may be set at any time, also before the body exists.
  Vec2 Velocity() const;
  void SetVelocity(Vec2 v);
  // The physics body, created on first use.
  BodyId EnsureBody();
  BodyId Id() const { return body_; }
  void LoadFields(Fields& f) override;
  void OnDestroyComponent() override;

 private:
  BodyId body_{};
  bool created_ = false;
  Vec2 velocity_;  // remembered while the body does not exist yet
};

class Collider : public Component {
 public:
  enum class Shape { Box, Circle };
  /// Fixed by the component's kind (BoxCollider, CircleCollider).
  Shape shape = Shape::Box;
  /// A box's full width and height, in world units before the object's scale. Once in the
  /// world, changed through SetSize.
  Vec2 size{16, 16};
  /// A circle's radius, in world units before the object's scale (the larger of its two).
  float radius = 8;
  /// Of the shape's centre from the object's position, in world units before its scale;
  /// mirrored with the object.
  Vec2 offset;
  /// A trigger reports overlaps and blocks nothing (data: "isTrigger"). Once in the world,
  /// changed through SetTrigger.
  bool isTrigger = false;

  // Changes of shape after the collider has joined the world rebuild it.
  void SetTrigger(bool trigger);
  void SetSize(Vec2 box_size);
  // Switches the collider on or off (off colliders take part in no contact and no query).
  void SetEnabled(bool on);
  bool Enabled() const { return enabled; }
  // Effective: switched on, object shown, and not destroyed.
  bool InWorld() const { return in_world_; }
  ColliderId Id() const { return collider_; }
  // Re-reads the object's layer (after a change of `layer`).
  void RefreshLayer();

  void OnLive() override;
  void OnActiveChanged(bool active) override;
  void OnDestroyComponent() override;
  void LoadFields(Fields& f) override;

  // Engine side: keeps the physics body where the object is.
  void SyncToPhysics();
  void SyncFromPhysics();
  bool OwnsStaticBody() const { return own_body_; }
  Body* AttachedBody() const { return body_comp_; }

 private:
  friend class Engine;
  void Create();
  void Rebuild();
  void UpdateEnabled();
  bool created_ = false;
  bool in_world_ = false;
  bool own_body_ = false;
  Body* body_comp_ = nullptr;
  BodyId body_{};
  ColliderId collider_{};
  Vec2 last_pos_;
  size_t slot_ = SIZE_MAX;  // place in the engine's list while registered
  size_t body_slot_ = SIZE_MAX;  // place in its list of those on a body, once listed there
};

class BoxCollider : public Collider {
 public:
  BoxCollider() { shape = Shape::Box; }
};
class CircleCollider : public Collider {
 public:
  CircleCollider() { shape = Shape::Circle; }
};

// Queries of the engine's physics world, returning colliders.
std::vector<Collider*> OverlapBoxAll(Vec2 centre, Vec2 size, float angle, uint32_t mask);
std::vector<Collider*> OverlapCircleAll(Vec2 centre, float radius, uint32_t mask);
// Whether OverlapBoxAll would find anything, without making the list.
bool OverlapBoxAny(Vec2 centre, Vec2 size, float angle, uint32_t mask);
// Whether the box overlaps something of `mask` and nothing of `clear_of`, in one look (inline:
// every sensor asks every frame).
inline bool OverlapBoxAnyClearOf(Vec2 centre, Vec2 size, float angle, uint32_t mask, uint32_t clear_of) {
  return Engine::Get().physics().AnyOverlapBoxClearOf(centre, size, angle, mask, clear_of);
}
struct RayHit {
  Collider* collider = nullptr;
  Vec2 point, normal;
  float distance = 0;
};
RayHit Raycast(Vec2 origin, Vec2 direction, float distance, uint32_t mask);

}  // namespace plat
