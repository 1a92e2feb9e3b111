/*
 * Keeps pooled tables of bodies and colliders in line with Box2D's bodies and fixtures, and files
 * enabled colliders in the world's own grids as well. A caller's handle is first checked against
 * the generation of its slot, so a stale one changes nothing. Changes to a collider reach its
 * fixture and grid at once, but its trigger pairs wait: the collider is queued in dirty_ for the
 * next step. Box2D resolves solid collisions and asks the layer matrix through the contact filter.
 * Structural changes and teleports are refused while in_step_ is set.
 */
#include "platform/physics/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/diag/log.h"
#include "platform/physics/physics_b2.h"

namespace plat {

namespace {

using b2units::Finite;
using b2units::FromB2;
using b2units::kU;
using b2units::ToB2;
// Box2D's own fixtures are never made smaller than this (world units); the exact tests use the
// real size.
constexpr float kMinFixtureHalf = 0.05f;

bool ValidLayer(int layer) { return layer >= 0 && layer < PhysicsWorld::kLayerCount; }

// A slot of a pooled table: the one freed last, else a new one at the end.
template <class T>
uint32_t TakeSlot(std::vector<T>& table, std::vector<uint32_t>& free_slots) {
  // Growing the table can move its elements, so callers take a reference to the slot only after
  // this returns. A reused slot keeps its old values, the raised generation among them, and the
  // caller overwrites what must start afresh.
  if (free_slots.empty()) {
    table.emplace_back();
    return uint32_t(table.size() - 1);
  }
  const uint32_t index = free_slots.back();
  free_slots.pop_back();
  return index;
}

}  // namespace

// Box2D only makes contacts between solid colliders whose layers collide; trigger pairs are
// tracked by the world itself.
class PhysicsWorld::Filter : public b2ContactFilter {
 public:
  explicit Filter(const PhysicsWorld& w) : world_(w) {}
  // Asked for every pair of bounds that meet (thousands a step among crowded enemies): it reads
  // the fixtures Box2D has in hand, which carry the trigger flag (as a sensor) and the layer (as
  // their category), not our collider table.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    if (a->IsSensor() || b->IsSensor()) return false;
    return world_.LayersCollide(a->GetFilterData().categoryBits, b->GetFilterData().categoryBits);
  }

 private:
  const PhysicsWorld& world_;
};

PhysicsWorld::PhysicsWorld()
    : filter_(std::make_unique<Filter>(*this)), world_(std::make_unique<b2World>(b2Vec2(0, 0))) {
  // Box2D keeps this raw pointer. filter_ is declared before world_ in the class, so it is built
  // first and destroyed after the world that uses it.
  world_->SetContactFilter(filter_.get());
  // No time-of-impact pass: the fastest solid body of the game (the player with a speed elixir,
  // about 110 units a second) moves 2-3 units a step, against walls 16 units thick and bodies
  // 12 wide, so nothing passes through a wall between two steps; and the pass cost a sixth of
  // every step, with enemies pressing into walls. Triggers never used it.
  world_->SetContinuousPhysics(false);
  std::fill(std::begin(layer_masks_), std::end(layer_masks_), 0xFFFFFFFFu);
}

// Defined here, where Filter and b2World are complete types: the header only declares them, and
// unique_ptr needs the full type to delete its object.
PhysicsWorld::~PhysicsWorld() = default;

// ---- handles ----

const PhysicsWorld::Body* PhysicsWorld::LiveBody(BodyId id) const {
  // A default handle has index UINT32_MAX and fails this test. A handle {5, 0} stops matching once
  // slot 5 is freed, as that raises the slot's generation to 1, even when a new body moves in.
  if (id.index >= bodies_.size()) return nullptr;
  const Body& b = bodies_[id.index];
  return b.alive && b.generation == id.generation ? &b : nullptr;
}
PhysicsWorld::Body* PhysicsWorld::LiveBody(BodyId id) {
  // The const overload does the checking; the cast only takes off the const that as_const put on.
  return const_cast<Body*>(std::as_const(*this).LiveBody(id));
}
const PhysicsWorld::Collider* PhysicsWorld::LiveCollider(ColliderId id) const {
  if (id.index >= colliders_.size()) return nullptr;
  const Collider& c = colliders_[id.index];
  return c.alive && c.generation == id.generation ? &c : nullptr;
}
PhysicsWorld::Collider* PhysicsWorld::LiveCollider(ColliderId id) {
  return const_cast<Collider*>(std::as_const(*this).LiveCollider(id));
}

bool PhysicsWorld::RefuseDuringStep(const char* what) const {
  if (!in_step_) return false;
  LogError(std::string("Physics: ") + what + " refused during a world step");
  return true;
}

// ---- bodies ----

BodyId PhysicsWorld::CreateBody(const BodyDef& body_def) {
  const BodyType type = body_def.type;
  const Vec2 position = body_def.position;
  if (RefuseDuringStep("CreateBody")) return {};
  if (!Finite(position)) {
    LogError("Physics: CreateBody with a position that is not finite");
    return {};
  }
  const uint32_t index = TakeSlot(bodies_, free_bodies_);
  Body& b = bodies_[index];
  b2BodyDef def;
  def.type = type == BodyType::Static      ? b2_staticBody
             : type == BodyType::Kinematic ? b2_kinematicBody
                                           : b2_dynamicBody;
  def.position = ToB2(position);
  def.fixedRotation = true;
  def.userData.pointer = index;
  b.b2 = world_->CreateBody(&def);
  b.alive = true;
  b.type = type;
  b.user = body_def.user;
  b.position = position;
  b.colliders.clear();
  // moving_bodies_ lists the slots of non-static bodies, and moving_slot leads from a body back to
  // its entry, so DestroyBody can take it out without a search.
  if (type != BodyType::Static) {
    b.moving_slot = uint32_t(moving_bodies_.size());
    moving_bodies_.push_back(index);
  }
  ++body_count_;
  return {index, b.generation};
}

void PhysicsWorld::DestroyBody(BodyId id) {
  Body* b = LiveBody(id);
  // The handle is tested first, so a stale one is ignored without a log entry, even during a step.
  if (!b || RefuseDuringStep("DestroyBody")) return;
  while (!b->colliders.empty()) FreeCollider(b->colliders.back());
  // Box2D frees a body's remaining fixtures with it, so the colliders had to go first, while their
  // fixture pointers still held.
  world_->DestroyBody(b->b2);
  b->b2 = nullptr;
  if (b->moving_slot != UINT32_MAX) {
    // The last entry fills the gap: with {4, 7, 9}, removing body 7 puts 9 in place 1, sets its
    // moving_slot to 1 and leaves {4, 9}. If the body is itself the last, it is written over
    // itself and popped, which is why its own moving_slot is cleared only afterwards.
    uint32_t last = moving_bodies_.back();
    moving_bodies_[b->moving_slot] = last;
    bodies_[last].moving_slot = b->moving_slot;
    moving_bodies_.pop_back();
    b->moving_slot = UINT32_MAX;
  }
  b->alive = false;
  b->user = nullptr;
  ++b->generation;
  free_bodies_.push_back(id.index);
  --body_count_;
}

bool PhysicsWorld::IsBodyAlive(BodyId id) const { return LiveBody(id) != nullptr; }

void PhysicsWorld::SetBodyPosition(BodyId id, Vec2 position) {
  Body* b = LiveBody(id);
  if (!b || RefuseDuringStep("SetBodyPosition")) return;
  if (!Finite(position)) {
    LogError("Physics: SetBodyPosition with a position that is not finite");
    return;
  }
  b->b2->SetTransform(ToB2(position), 0);
  // SetTransform does not wake a sleeping body, which could then stay at rest in its new place
  // without reacting to what is there.
  if (b->type != BodyType::Static) b->b2->SetAwake(true);
  b->position = position;
  for (uint32_t ci : b->colliders) {
    Collider& c = colliders_[ci];
    // The centre follows for disabled colliders too, so it is current if they are switched on
    // later. They are in no grid, so only enabled ones are re-filed and queued.
    c.centre = position + c.offset;
    if (c.enabled) {
      GridMove(ci);
      Queue(ci);
    }
  }
}

Vec2 PhysicsWorld::BodyPosition(BodyId id) const {
  const Body* b = LiveBody(id);
  return b ? b->position : Vec2();
}

void PhysicsWorld::SetVelocity(BodyId id, Vec2 v) {
  Body* b = LiveBody(id);
  if (!b || b->type == BodyType::Static) return;
  if (!Finite(v)) {
    LogError("Physics: SetVelocity with a velocity that is not finite");
    return;
  }
  b->b2->SetLinearVelocity(ToB2(v));
}

Vec2 PhysicsWorld::GetVelocity(BodyId id) const {
  const Body* b = LiveBody(id);
  return b ? FromB2(b->b2->GetLinearVelocity()) : Vec2();
}

BodyType PhysicsWorld::GetBodyType(BodyId id) const {
  const Body* b = LiveBody(id);
  return b ? b->type : BodyType::Static;
}

void* PhysicsWorld::BodyUser(BodyId id) const {
  const Body* b = LiveBody(id);
  return b ? b->user : nullptr;
}

// ---- colliders ----

ColliderId PhysicsWorld::AddBox(BodyId body, const BoxDef& def) {
  const Vec2 size = def.size;
  if (!(std::isfinite(size.x) && std::isfinite(size.y) && size.x > 0 && size.y > 0)) {
    LogError("Physics: AddBox needs a positive finite size, got " + std::to_string(size.x) + " x " +
             std::to_string(size.y));
    return {};
  }
  return AddCollider(body, Shape::Box, size * 0.5f, 0, def.offset, def.is_trigger, def.layer, def.user);
}

ColliderId PhysicsWorld::AddCircle(BodyId body, const CircleDef& def) {
  const float radius = def.radius;
  if (!(std::isfinite(radius) && radius > 0)) {
    LogError("Physics: AddCircle needs a positive finite radius, got " + std::to_string(radius));
    return {};
  }
  return AddCollider(body, Shape::Circle, Vec2(), radius, def.offset, def.is_trigger, def.layer, def.user);
}

ColliderId PhysicsWorld::AddCollider(BodyId body, Shape shape, Vec2 half, float radius,
                                     Vec2 offset, bool is_trigger, int layer, void* user) {
  if (RefuseDuringStep("adding a collider")) return {};
  Body* b = LiveBody(body);
  if (!b) {
    LogError("Physics: collider added to a body that does not exist");
    return {};
  }
  if (!ValidLayer(layer)) {
    LogError("Physics: collider layer " + std::to_string(layer) + " is outside 0..31");
    return {};
  }
  if (!Finite(offset)) {
    LogError("Physics: collider offset is not finite");
    return {};
  }
  // A filed collider keeps its index in the low 27 bits and its layer in the 5 above, so indices
  // must stay below 1 << 27. A freed slot can still be reused at the limit, since the table does
  // not grow then.
  if (free_colliders_.empty() && colliders_.size() >= kMaxColliders) {
    LogError("Physics: no room for another collider (" + std::to_string(kMaxColliders) + " at most)");
    return {};
  }
  const uint32_t index = TakeSlot(colliders_, free_colliders_);
  Collider& c = colliders_[index];
  c.alive = true;
  c.enabled = true;
  c.trigger = is_trigger;
  c.shape = shape;
  c.layer = layer;
  c.body = body.index;
  // Slots are reused, so an index says nothing about age; the serial keeps the creation order.
  c.serial = next_serial_++;
  c.half = half;
  c.radius = radius;
  c.offset = offset;
  c.centre = b->position + offset;
  c.user = user;
  c.partners.clear();
  b->colliders.push_back(index);
  // CreateFixture reads shape, offset, layer and body from the table, so those fields are filled
  // in before this call.
  CreateFixture(index);
  GridInsert(index);
  CountTrigger(c, +1);
  Queue(index);
  ++collider_count_;
  return {index, c.generation};
}

void PhysicsWorld::CreateFixture(uint32_t index) {
  Collider& c = colliders_[index];
  b2PolygonShape box;
  b2CircleShape circle;
  b2FixtureDef def;
  if (c.shape == Shape::Box) {
    // SetAsBox takes half extents in metres: at 16 units a metre, a box 16 units wide has a half
    // width of 8 and passes 0.5. A half width of 0.01 is raised to 0.05 first, while c.half keeps
    // 0.01.
    box.SetAsBox(std::max(c.half.x, kMinFixtureHalf) / kU, std::max(c.half.y, kMinFixtureHalf) / kU,
                 ToB2(c.offset), 0);
    def.shape = &box;
  } else {
    circle.m_p = ToB2(c.offset);
    circle.m_radius = std::max(c.radius, kMinFixtureHalf) / kU;
    def.shape = &circle;
  }
  def.isSensor = c.trigger;
  def.filter.categoryBits = uint16_t(c.layer);  // read by the contact filter
  // Box2D works out a body's mass from density and area, so triggers add none. Without friction or
  // restitution, bodies slide along walls and do not bounce.
  def.density = c.trigger ? 0.0f : 1.0f;
  def.friction = 0;
  def.restitution = 0;
  def.userData.pointer = index;
  c.fixture = bodies_[c.body].b2->CreateFixture(&def);
}

void PhysicsWorld::DestroyFixture(uint32_t index) {
  Collider& c = colliders_[index];
  // A disabled collider has no fixture, and FreeCollider calls this for those as well.
  if (!c.fixture) return;
  bodies_[c.body].b2->DestroyFixture(c.fixture);
  c.fixture = nullptr;
}

void PhysicsWorld::DropPairs(uint32_t index) {
  Collider& c = colliders_[index];
  // A pair is noted on both sides, so this index is taken out of each partner's list too;
  // otherwise a later collider in the same slot would seem to be overlapping already. The lists
  // are sorted, which lets lower_bound find it.
  for (uint32_t p : c.partners) {
    auto& list = colliders_[p].partners;
    auto it = std::lower_bound(list.begin(), list.end(), index);
    if (it != list.end() && *it == index) list.erase(it);
  }
  c.partners.clear();
}

void PhysicsWorld::FreeCollider(uint32_t index) {
  Collider& c = colliders_[index];
  DestroyFixture(index);
  // Disabling has already taken the collider out of the counts and the grid; doing it twice would
  // make the trigger count too low.
  if (c.enabled) {
    CountTrigger(c, -1);
    GridRemove(index);
  }
  DropPairs(index);
  auto& owned = bodies_[c.body].colliders;
  owned.erase(std::find(owned.begin(), owned.end(), index));
  c.alive = false;
  c.enabled = false;
  c.user = nullptr;
  // From here on, old handles to this slot fail in LiveCollider.
  ++c.generation;
  // `queued` stays as it is: the slot may still sit in dirty_, which skips dead slots.
  free_colliders_.push_back(index);
  --collider_count_;
}

void PhysicsWorld::RemoveCollider(ColliderId id) {
  if (!LiveCollider(id) || RefuseDuringStep("RemoveCollider")) return;
  FreeCollider(id.index);
}

bool PhysicsWorld::IsColliderAlive(ColliderId id) const { return LiveCollider(id) != nullptr; }

void PhysicsWorld::SetColliderEnabled(ColliderId id, bool enabled) {
  Collider* c = LiveCollider(id);
  if (!c || c->enabled == enabled || RefuseDuringStep("SetColliderEnabled")) return;
  if (enabled) {
    c->enabled = true;
    CreateFixture(id.index);
    GridInsert(id.index);
    CountTrigger(*c, +1);
    Queue(id.index);
  } else {
    DestroyFixture(id.index);
    GridRemove(id.index);
    CountTrigger(*c, -1);
    // With its pairs forgotten, a collider switched on again over the same thing counts as a new
    // begin.
    DropPairs(id.index);
    c->enabled = false;
  }
}

bool PhysicsWorld::IsColliderEnabled(ColliderId id) const {
  const Collider* c = LiveCollider(id);
  return c && c->enabled;
}

void PhysicsWorld::SetColliderLayer(ColliderId id, int layer) {
  Collider* c = LiveCollider(id);
  if (!c || c->layer == layer || RefuseDuringStep("SetColliderLayer")) return;
  if (!ValidLayer(layer)) {
    LogError("Physics: collider layer " + std::to_string(layer) + " is outside 0..31");
    return;
  }
  // Count and grid entry are taken out under the old layer and put back under the new one, so
  // c->layer must change between the two blocks. A disabled collider has neither, and gets its new
  // layer when it is enabled.
  if (c->enabled) {
    CountTrigger(*c, -1);
    GridRemove(id.index);  // the grid files it under its layer
  }
  c->layer = layer;
  if (c->enabled) {
    CountTrigger(*c, +1);
    GridInsert(id.index);
    b2Filter filter = c->fixture->GetFilterData();
    filter.categoryBits = uint16_t(layer);
    c->fixture->SetFilterData(filter);  // and Box2D looks at its contacts again
    Queue(id.index);
  }
}

int PhysicsWorld::ColliderLayer(ColliderId id) const {
  const Collider* c = LiveCollider(id);
  return c ? c->layer : 0;
}

bool PhysicsWorld::IsTrigger(ColliderId id) const {
  const Collider* c = LiveCollider(id);
  return c && c->trigger;
}

BodyId PhysicsWorld::ColliderBody(ColliderId id) const {
  const Collider* c = LiveCollider(id);
  // The body's current generation is the right one here: DestroyBody frees a body's colliders
  // before raising it, so a live collider has a live body.
  return c ? BodyId{c->body, bodies_[c->body].generation} : BodyId{};
}

void* PhysicsWorld::ColliderUser(ColliderId id) const {
  const Collider* c = LiveCollider(id);
  return c ? c->user : nullptr;
}

void PhysicsWorld::Queue(uint32_t index) {
  Collider& c = colliders_[index];
  // The flag keeps a collider from being listed twice. If a slot is freed and reused while still
  // listed, the old entry serves the new collider.
  if (c.queued) return;
  c.queued = true;
  dirty_.push_back(index);
}

void PhysicsWorld::CountTrigger(const Collider& c, int delta) {
  if (!c.trigger) return;
  // The bit follows the count: with two triggers on layer 3, removing one leaves the count at 1
  // and bit 3 set, and removing the other clears it.
  trigger_counts_[c.layer] += delta;
  if (trigger_counts_[c.layer] > 0)
    trigger_layers_ |= 1u << c.layer;
  else
    trigger_layers_ &= ~(1u << c.layer);
}

// ---- layers ----

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
  if (!ValidLayer(a) || !ValidLayer(b)) {
    LogError("Physics: SetLayerCollision with a layer outside 0..31 (" + std::to_string(a) + ", " +
             std::to_string(b) + ")");
    return;
  }
  // Setting a pair to what it already is ends here, which spares the walk over all colliders
  // below.
  if (RefuseDuringStep("SetLayerCollision") || LayersCollide(a, b) == collide) return;
  if (collide) {
    // Both halves are written to keep the matrix symmetric: for layers 2 and 5, bit 5 of mask 2
    // and bit 2 of mask 5. With a equal to b, both lines set the same bit.
    layer_masks_[a] |= 1u << b;
    layer_masks_[b] |= 1u << a;
  } else {
    layer_masks_[a] &= ~(1u << b);
    layer_masks_[b] &= ~(1u << a);
  }
  // Box2D re-filters existing contacts and looks for new pairs; our trigger pairs are rebuilt
  // on the next step.
  for (uint32_t i = 0; i < colliders_.size(); ++i) {
    Collider& c = colliders_[i];
    // Only enabled colliders have a fixture, so this test also guards the Refilter call below.
    if (!c.alive || !c.enabled || (c.layer != a && c.layer != b)) continue;
    c.fixture->Refilter();
    Queue(i);
  }
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  if (!ValidLayer(a) || !ValidLayer(b)) return false;
  return (layer_masks_[a] >> b) & 1u;
}

bool PhysicsWorld::PairAllowed(const Collider& a, const Collider& b) const {
  // Pairs of two solids are left to Box2D. The masks are indexed without a range check because a
  // collider's layer is validated when it is added and when it changes.
  return (a.trigger || b.trigger) && a.body != b.body && ((layer_masks_[a.layer] >> b.layer) & 1u);
}

}  // namespace plat
