/*
 * Ties game objects to the 2D physics world: bodies are made on demand, box and circle shapes are
 * built from an object's scaled fields, and world queries are turned back into colliders. OnLive
 * registers a collider and then creates its shape, on the object's Body if there is one. Around
 * each physics step the engine calls SyncToPhysics before and SyncFromPhysics after, and both
 * compare against last_pos_ to tell which side moved. The created_ flags guard the handles, so
 * calls made before creation only change fields or do nothing.
 */
#include "platform/core/collider.h"

#include <cmath>
#include <typeinfo>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"

namespace plat {
// ---------------------------------------------------------------- body

BodyId Body::EnsureBody() {
  if (!created_) {
    created_ = true;
    body_ = Engine::Get().physics().CreateBody(
        {.type = type, .position = object->Position().xy(), .user = this});
    // A velocity set before the body existed was only remembered in velocity_, so it is handed
    // over here.
    if (velocity_.x != 0 || velocity_.y != 0) Engine::Get().physics().SetVelocity(body_, velocity_);
  }
  return body_;
}

Vec2 Body::Velocity() const { return created_ ? Engine::Get().physics().GetVelocity(body_) : velocity_; }

void Body::SetVelocity(Vec2 v) {
  velocity_ = v;
  if (created_) Engine::Get().physics().SetVelocity(body_, v);
}

void Body::LoadFields(Fields& f) {
  f.Enum("bodyType", type, {{"Static", BodyType::Static}, {"Kinematic", BodyType::Kinematic}, {"Dynamic", BodyType::Dynamic}});
}

void Body::OnDestroyComponent() {
  if (created_) Engine::Get().physics().DestroyBody(body_);
  created_ = false;
}

// ---------------------------------------------------------------- collider

namespace {
// The object's body, if it has one, told by its exact type (Body has no kinds of its own): a
// dynamic_cast over every component of every cell of a chunk was a tenth of its placement.
Body* BodyOf(const Object& o) {
  for (const auto& c : o.Components()) {
    const Component& component = *c;
    if (typeid(component) == typeid(Body)) return static_cast<Body*>(c.get());
  }
  return nullptr;
}
}  // namespace

void Collider::LoadFields(Fields& f) {
  f.Get("size", size);
  f.Get("radius", radius);
  f.Get("offset", offset);
  f.Get("isTrigger", isTrigger);
  bool on = enabled;
  f.Get("enabled", on);
  enabled = on;
  // Both checks run whatever the shape, so a circle with a bad size is reported too. The defaults
  // pass.
  if (size.x <= 0 || size.y <= 0) f.Error("size", "must be greater than 0");
  if (radius <= 0) f.Error("radius", "must be greater than 0");
}

void Collider::OnLive() {
  // Must come before Create: ListOnBody ignores a collider that has no registered slot yet.
  Engine::Get().RegisterCollider(this);
  Create();
}

// The collider joins the physics world on the body of its own object, or on a static body of
// its own when the object has none. Sizes follow the object's scale at this moment.
void Collider::Create() {
  if (created_) return;
  created_ = true;
  PhysicsWorld& world = Engine::Get().physics();
  body_comp_ = BodyOf(*object);
  const Vec3 pos = object->Position();
  if (body_comp_) {
    body_ = body_comp_->EnsureBody();
    // Only listed colliders get SyncFromPhysics. One on its own static body is never moved by the
    // world, so it stays off the list.
    Engine::Get().ListOnBody(this);
  } else {
    own_body_ = true;
    body_ = world.CreateBody({.type = BodyType::Static, .position = pos.xy(), .user = this});
  }
  last_pos_ = pos.xy();
  const Vec3 s = object->LossyScale();
  // A mirrored object may have a negative scale, which must not give a negative size. With scale
  // (-2, 1), size (16, 16) and offset (3, 0), the box is 32 by 16 and the offset 6, turned to -6
  // if the object counts as mirrored.
  const float sx = std::fabs(s.x), sy = std::fabs(s.y);
  Vec2 off{offset.x * sx, offset.y * sy};
  if (object->Mirrored()) off.x = -off.x;
  if (shape == Shape::Box)
    collider_ = world.AddBox(body_, {.size = {size.x * sx, size.y * sy},
                                     .offset = off,
                                     .is_trigger = isTrigger,
                                     .layer = object->layer,
                                     .user = this});
  else
    collider_ = world.AddCircle(body_, {.radius = radius * std::max(sx, sy),
                                        .offset = off,
                                        .is_trigger = isTrigger,
                                        .layer = object->layer,
                                        .user = this});
  in_world_ = true;
  // The object may be hidden or the component disabled already, so the new shape is switched to
  // match at once.
  UpdateEnabled();
}

void Collider::Rebuild() {
  if (!created_) return;
  PhysicsWorld& world = Engine::Get().physics();
  world.RemoveCollider(collider_);
  // A body from a Body component stays, since other colliders may share it.
  if (own_body_) world.DestroyBody(body_);
  // Without this reset Create would return at once. It looks for a Body again, so one added since
  // the first creation is picked up.
  created_ = false;
  own_body_ = false;
  Create();
}

void Collider::SetTrigger(bool trigger) {
  if (isTrigger == trigger) return;
  isTrigger = trigger;
  Rebuild();
}

void Collider::SetSize(Vec2 box_size) {
  size = box_size;
  Rebuild();
}

void Collider::UpdateEnabled() {
  if (!created_) return;
  const bool on = enabled && object->ActiveInHierarchy() && !object->IsDestroyed();
  in_world_ = on;
  Engine::Get().physics().SetColliderEnabled(collider_, on);
}

void Collider::SetEnabled(bool on) {
  enabled = on;
  UpdateEnabled();
}

void Collider::RefreshLayer() {
  if (created_) Engine::Get().physics().SetColliderLayer(collider_, object->layer);
}

// The argument is ignored because the effective state also depends on the enabled flag and on
// destruction.
void Collider::OnActiveChanged(bool) { UpdateEnabled(); }

void Collider::OnDestroyComponent() {
  if (!created_) return;
  PhysicsWorld& world = Engine::Get().physics();
  world.RemoveCollider(collider_);
  if (own_body_) world.DestroyBody(body_);
  created_ = false;
  in_world_ = false;
  // Empties the engine's slots instead of erasing them, so the other colliders' slot numbers hold
  // until the lists are compacted.
  Engine::Get().UnregisterCollider(this);
}

// Objects moved by the game (by transform) carry their bodies along.
void Collider::SyncToPhysics() {
  if (!created_) return;
  // A dynamic body's position comes back from the world after each step, so a difference here
  // means the game itself moved the object.
  const Vec2 p = object->Position().xy();
  if (!(p == last_pos_)) {
    Engine::Get().physics().SetBodyPosition(body_, p);
    last_pos_ = p;
  }
}

void Collider::SyncFromPhysics() {
  if (!created_ || !body_comp_ || body_comp_->type != BodyType::Dynamic) return;
  const Vec2 p = Engine::Get().physics().BodyPosition(body_);
  if (!(p == last_pos_)) {
    const Vec3 old = object->Position();
    object->SetPositionFromBody({p.x, p.y, old.z});
    // Remembered so that the next SyncToPhysics does not take the world's own movement for a move
    // by the game.
    last_pos_ = p;
  }
}

// ---------------------------------------------------------------- queries

namespace {
// The cast relies on Create passing a Collider pointer as the shape's user; hits without one are
// skipped.
std::vector<Collider*> ToColliders(const std::vector<ColliderHit>& hits) {
  std::vector<Collider*> out;
  out.reserve(hits.size());
  for (auto& h : hits)
    if (h.user) out.push_back(static_cast<Collider*>(h.user));
  return out;
}
}  // namespace

std::vector<Collider*> OverlapBoxAll(Vec2 centre, Vec2 size, float angle, uint32_t mask) {
  // One buffer serves every call, so calls must not overlap across threads; the returned list is a
  // separate vector.
  static std::vector<ColliderHit> hits;  // reused: queries run every frame
  Engine::Get().physics().OverlapBox(centre, size, angle, mask, hits);
  return ToColliders(hits);
}

bool OverlapBoxAny(Vec2 centre, Vec2 size, float angle, uint32_t mask) {
  return Engine::Get().physics().AnyOverlapBox(centre, size, angle, mask);
}

std::vector<Collider*> OverlapCircleAll(Vec2 centre, float radius, uint32_t mask) {
  static std::vector<ColliderHit> hits;
  Engine::Get().physics().OverlapCircle(centre, radius, mask, hits);
  return ToColliders(hits);
}

RayHit Raycast(Vec2 origin, Vec2 direction, float distance, uint32_t mask) {
  RayHit out;
  auto hit = Engine::Get().physics().Raycast(origin, direction, distance, mask);
  // A miss returns the defaults, so callers tell it by the null collider, not by the distance of
  // 0.
  if (!hit) return out;
  out.collider = static_cast<Collider*>(hit->user);
  out.point = hit->point;
  out.normal = hit->normal;
  // The fraction is a share of the requested distance: 0.25 of 200 gives 50.
  out.distance = hit->fraction * distance;
  return out;
}


}  // namespace plat
