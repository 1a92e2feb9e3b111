#include "platform/physics/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/diag/log.h"
#include "platform/physics/physics_shapes.h"

namespace plat {

namespace {

constexpr float kU = PhysicsWorld::kUnitsPerMetre;
// Box2D's own fixtures are never made smaller than this (world units); the exact tests use the
// real size.
constexpr float kMinFixtureHalf = 0.05f;
// Rays are cut at this length so the tree gets a finite segment.
constexpr float kMaxRayLength = 1.0e7f;

b2Vec2 ToB2(Vec2 v) { return b2Vec2(v.x / kU, v.y / kU); }
Vec2 FromB2(b2Vec2 v) { return Vec2(v.x * kU, v.y * kU); }
bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

bool ValidLayer(int layer) { return layer >= 0 && layer < PhysicsWorld::kLayerCount; }

// A slot of a pooled table: the one freed last, else a new one at the end.
template <class T>
uint32_t TakeSlot(std::vector<T>& table, std::vector<uint32_t>& free_slots) {
  if (free_slots.empty()) {
    table.emplace_back();
    return uint32_t(table.size() - 1);
  }
  const uint32_t index = free_slots.back();
  free_slots.pop_back();
  return index;
}

using shapes::Geom;
using shapes::GeomOf;
using shapes::Overlaps;
using shapes::RayAgainst;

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
  world_->SetContactFilter(filter_.get());
  // No time-of-impact pass: the fastest solid body of the game (the player with a speed elixir,
  // about 110 units a second) moves 2-3 units a step, against walls 16 units thick and bodies
  // 12 wide, so nothing passes through a wall between two steps; and the pass cost a sixth of
  // every step, with enemies pressing into walls. Triggers never used it.
  world_->SetContinuousPhysics(false);
  std::fill(std::begin(layer_masks_), std::end(layer_masks_), 0xFFFFFFFFu);
}

PhysicsWorld::~PhysicsWorld() = default;

// ---- handles ----

const PhysicsWorld::Body* PhysicsWorld::LiveBody(BodyId id) const {
  if (id.index >= bodies_.size()) return nullptr;
  const Body& b = bodies_[id.index];
  return b.alive && b.generation == id.generation ? &b : nullptr;
}
PhysicsWorld::Body* PhysicsWorld::LiveBody(BodyId id) {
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
  if (type != BodyType::Static) {
    b.moving_slot = uint32_t(moving_bodies_.size());
    moving_bodies_.push_back(index);
  }
  ++body_count_;
  return {index, b.generation};
}

void PhysicsWorld::DestroyBody(BodyId id) {
  Body* b = LiveBody(id);
  if (!b || RefuseDuringStep("DestroyBody")) return;
  while (!b->colliders.empty()) FreeCollider(b->colliders.back());
  world_->DestroyBody(b->b2);
  b->b2 = nullptr;
  if (b->moving_slot != UINT32_MAX) {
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
  if (b->type != BodyType::Static) b->b2->SetAwake(true);
  b->position = position;
  for (uint32_t ci : b->colliders) {
    Collider& c = colliders_[ci];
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
  const uint32_t index = TakeSlot(colliders_, free_colliders_);
  Collider& c = colliders_[index];
  c.alive = true;
  c.enabled = true;
  c.trigger = is_trigger;
  c.shape = shape;
  c.layer = layer;
  c.body = body.index;
  c.serial = next_serial_++;
  c.half = half;
  c.radius = radius;
  c.offset = offset;
  c.centre = b->position + offset;
  c.user = user;
  c.partners.clear();
  b->colliders.push_back(index);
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
  def.density = c.trigger ? 0.0f : 1.0f;
  def.friction = 0;
  def.restitution = 0;
  def.userData.pointer = index;
  c.fixture = bodies_[c.body].b2->CreateFixture(&def);
}

void PhysicsWorld::DestroyFixture(uint32_t index) {
  Collider& c = colliders_[index];
  if (!c.fixture) return;
  bodies_[c.body].b2->DestroyFixture(c.fixture);
  c.fixture = nullptr;
}

void PhysicsWorld::DropPairs(uint32_t index) {
  Collider& c = colliders_[index];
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
  if (c->enabled) {
    CountTrigger(*c, -1);
    grids_[c->grid].CountLayer(c->layer, -1);
  }
  c->layer = layer;
  if (c->enabled) {
    CountTrigger(*c, +1);
    grids_[c->grid].CountLayer(c->layer, +1);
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
  return c ? BodyId{c->body, bodies_[c->body].generation} : BodyId{};
}

void* PhysicsWorld::ColliderUser(ColliderId id) const {
  const Collider* c = LiveCollider(id);
  return c ? c->user : nullptr;
}

void PhysicsWorld::Queue(uint32_t index) {
  Collider& c = colliders_[index];
  if (c.queued) return;
  c.queued = true;
  dirty_.push_back(index);
}

void PhysicsWorld::CountTrigger(const Collider& c, int delta) {
  if (!c.trigger) return;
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
  if (RefuseDuringStep("SetLayerCollision") || LayersCollide(a, b) == collide) return;
  if (collide) {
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
  return (a.trigger || b.trigger) && a.body != b.body && ((layer_masks_[a.layer] >> b.layer) & 1u);
}

// ---- the grid ----

namespace {
// A collider covering more cells than this is kept on a list that every query looks at.
constexpr int64_t kMaxColliderCells = 1024;
// A query covering more cells than this looks at every collider instead.
constexpr int64_t kMaxQueryCells = 4096;

// floor and ceil of a float as a cell number, without a call into the maths library (a query
// makes four of these).
int32_t FloorCell(float v) {
  v = std::clamp(v, -1.0e9f, 1.0e9f);
  const int32_t i = int32_t(v);
  return i - int32_t(float(i) > v);
}
int32_t CeilCell(float v) {
  v = std::clamp(v, -1.0e9f, 1.0e9f);
  const int32_t i = int32_t(v);
  return i + int32_t(float(i) < v);
}
int64_t Area(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1);
}
uint64_t CellKey(int32_t x, int32_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }
size_t CellHash(uint64_t key) {
  key *= 0x9E3779B97F4A7C15ull;
  return size_t(key ^ (key >> 29));
}
}  // namespace

// The cells met by the open box (lo, hi): two boxes that overlap by a positive amount share a
// cell, even when an edge lies on a cell border. A box of no extent still gets its one cell.
PhysicsWorld::GridRange PhysicsWorld::RangeOf(Vec2 lo, Vec2 hi) {
  constexpr float kPerCell = 1.0f / kGridCell;  // a power of two: exact
  GridRange r;
  r.x0 = FloorCell(lo.x * kPerCell);
  r.y0 = FloorCell(lo.y * kPerCell);
  r.x1 = std::max(r.x0, CeilCell(hi.x * kPerCell) - 1);
  r.y1 = std::max(r.y0, CeilCell(hi.y * kPerCell) - 1);
  return r;
}

PhysicsWorld::GridRange PhysicsWorld::ColliderRange(const Collider& c) const {
  Vec2 e = c.shape == Shape::Box ? c.half : Vec2(c.radius, c.radius);
  return RangeOf(c.centre - e, c.centre + e);
}

const std::vector<uint32_t>* PhysicsWorld::Grid::Find(int32_t x, int32_t y) const {
  if (keys.empty()) return nullptr;
  const uint64_t key = CellKey(x, y);
  const size_t mask = keys.size() - 1;
  for (size_t h = CellHash(key) & mask;; h = (h + 1) & mask) {
    if (slots[h] == UINT32_MAX) return nullptr;
    if (keys[h] == key) return &buckets[slots[h]];
  }
}

std::vector<uint32_t>& PhysicsWorld::Grid::Get(int32_t x, int32_t y) {
  if (auto* b = Find(x, y)) return const_cast<std::vector<uint32_t>&>(*b);
  if ((buckets.size() + 1) * 2 > keys.size()) {
    // Grow the table (kept at most half full) and file every bucket again.
    size_t size = std::max<size_t>(1024, keys.size() * 2);
    std::vector<uint64_t> new_keys(size);
    std::vector<uint32_t> new_slots(size, UINT32_MAX);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (slots[i] == UINT32_MAX) continue;
      size_t h = CellHash(keys[i]) & (size - 1);
      while (new_slots[h] != UINT32_MAX) h = (h + 1) & (size - 1);
      new_keys[h] = keys[i];
      new_slots[h] = slots[i];
    }
    keys.swap(new_keys);
    slots.swap(new_slots);
  }
  const uint64_t key = CellKey(x, y);
  const size_t mask = keys.size() - 1;
  size_t h = CellHash(key) & mask;
  while (slots[h] != UINT32_MAX) h = (h + 1) & mask;
  keys[h] = key;
  slots[h] = uint32_t(buckets.size());
  buckets.emplace_back();
  return buckets.back();
}

void PhysicsWorld::Grid::CountLayer(int layer, int delta) {
  layer_counts[layer] += delta;
  if (layer_counts[layer] > 0)
    layers |= 1u << layer;
  else
    layers &= ~(1u << layer);
}

void PhysicsWorld::GridInsert(uint32_t index) {
  Collider& c = colliders_[index];
  c.grid = bodies_[c.body].type == BodyType::Static ? kStaticGrid : kMovingGrid;
  Grid& grid = grids_[c.grid];
  grid.CountLayer(c.layer, +1);
  c.cells = ColliderRange(c);
  c.oversize = Area(c.cells.x0, c.cells.y0, c.cells.x1, c.cells.y1) > kMaxColliderCells;
  if (c.oversize) {
    grid.oversize.push_back(index);
    return;
  }
  for (int32_t y = c.cells.y0; y <= c.cells.y1; ++y)
    for (int32_t x = c.cells.x0; x <= c.cells.x1; ++x) grid.Get(x, y).push_back(index);
}

void PhysicsWorld::GridRemove(uint32_t index) {
  Collider& c = colliders_[index];
  Grid& grid = grids_[c.grid];
  grid.CountLayer(c.layer, -1);
  auto drop = [index](std::vector<uint32_t>& list) {
    auto it = std::find(list.begin(), list.end(), index);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
  };
  if (c.oversize) {
    drop(grid.oversize);
  } else {
    for (int32_t y = c.cells.y0; y <= c.cells.y1; ++y)
      for (int32_t x = c.cells.x0; x <= c.cells.x1; ++x)
        if (auto* b = grid.Find(x, y)) drop(const_cast<std::vector<uint32_t>&>(*b));
  }
  c.cells = GridRange{};
  c.oversize = false;
}

void PhysicsWorld::GridMove(uint32_t index) {
  Collider& c = colliders_[index];
  if (!c.oversize && ColliderRange(c) == c.cells) return;
  GridRemove(index);
  GridInsert(index);
}

template <class F>
bool PhysicsWorld::ForEachNear(Vec2 lo, Vec2 hi, uint32_t mask, F&& f) const {
  const GridRange q = RangeOf(lo, hi);
  if (Area(q.x0, q.y0, q.x1, q.y1) > kMaxQueryCells) {
    for (uint32_t ci = 0; ci < colliders_.size(); ++ci) {
      const Collider& c = colliders_[ci];
      if (c.alive && c.enabled && !f(ci)) return true;
    }
    return false;
  }
  for (const Grid& grid : grids_) {
    if (!(grid.layers & mask)) continue;
    for (uint32_t ci : grid.oversize)
      if (!f(ci)) return true;
    for (int32_t y = q.y0; y <= q.y1; ++y)
      for (int32_t x = q.x0; x <= q.x1; ++x) {
        const std::vector<uint32_t>* bucket = grid.Find(x, y);
        if (!bucket) continue;
        for (uint32_t ci : *bucket) {
          // A collider filed in several of these cells is handed over in the first one only.
          const GridRange& r = colliders_[ci].cells;
          if (std::max(r.x0, q.x0) == x && std::max(r.y0, q.y0) == y && !f(ci)) return true;
        }
      }
  }
  return false;
}

// ---- stepping and trigger tracking ----


void PhysicsWorld::Step(float dt) {
  began_.clear();
  if (in_step_) {
    LogError("Physics: Step called from inside a step");
    return;
  }
  if (!std::isfinite(dt) || dt < 0) {
    LogError("Physics: Step with a time that is not a finite non-negative number");
    dt = 0;
  }
  in_step_ = true;
  world_->Step(dt, kVelocityIterations, kPositionIterations);
  in_step_ = false;

  for (uint32_t bi : moving_bodies_) {
    Body& b = bodies_[bi];
    Vec2 pos = FromB2(b.b2->GetPosition());
    if (pos == b.position) continue;
    b.position = pos;
    for (uint32_t ci : b.colliders) {
      Collider& c = colliders_[ci];
      c.centre = pos + c.offset;
      if (c.enabled) {
        GridMove(ci);
        Queue(ci);
      }
    }
  }
  for (uint32_t ci : dirty_) {
    Collider& c = colliders_[ci];
    c.queued = false;
    if (c.alive && c.enabled) UpdatePairs(ci);
  }
  dirty_.clear();
  std::sort(began_.begin(), began_.end(), [this](const TriggerContact& x, const TriggerContact& y) {
    uint64_t xt = colliders_[x.trigger.index].serial, yt = colliders_[y.trigger.index].serial;
    if (xt != yt) return xt < yt;
    return colliders_[x.other.index].serial < colliders_[y.other.index].serial;
  });
}

// Recomputes which colliders `index` overlaps in trigger pairs and reports the new ones.
void PhysicsWorld::UpdatePairs(uint32_t index) {
  Collider& c = colliders_[index];
  const bool can_pair = c.trigger || (layer_masks_[c.layer] & trigger_layers_) != 0;
  if (!can_pair && c.partners.empty()) return;
  scratch_.clear();
  if (can_pair) {
    const Geom g = GeomOf(c.shape == Shape::Box, c.centre, c.half, c.radius);
    ForEachNear(g.Lo(), g.Hi(), layer_masks_[c.layer], [&](uint32_t di) {
      if (di == index) return true;
      const Collider& d = colliders_[di];
      if (PairAllowed(c, d) && Overlaps(g, GeomOf(d.shape == Shape::Box, d.centre, d.half, d.radius)))
        scratch_.push_back(di);
      return true;
    });
    std::sort(scratch_.begin(), scratch_.end());
  }
  // Walk the old and new partner lists together.
  const std::vector<uint32_t>& old = c.partners;
  size_t i = 0, j = 0;
  while (i < old.size() || j < scratch_.size()) {
    if (j == scratch_.size() || (i < old.size() && old[i] < scratch_[j])) {
      auto& list = colliders_[old[i]].partners;
      auto it = std::lower_bound(list.begin(), list.end(), index);
      if (it != list.end() && *it == index) list.erase(it);
      ++i;
    } else if (i == old.size() || scratch_[j] < old[i]) {
      uint32_t di = scratch_[j];
      Collider& d = colliders_[di];
      d.partners.insert(std::lower_bound(d.partners.begin(), d.partners.end(), index), index);
      const bool c_first = c.trigger && (!d.trigger || c.serial < d.serial);
      const uint32_t t = c_first ? index : di, o = c_first ? di : index;
      began_.push_back({ColliderId{t, colliders_[t].generation}, ColliderId{o, colliders_[o].generation},
                        colliders_[t].user, colliders_[o].user});
      ++j;
    } else {
      ++i;
      ++j;
    }
  }
  c.partners.assign(scratch_.begin(), scratch_.end());
}

PhysicsWorld::ContactCounts PhysicsWorld::CountContacts() const {
  ContactCounts counts;
  counts.contacts = world_->GetContactCount();
  for (const b2Contact* c = world_->GetContactList(); c; c = c->GetNext()) counts.touching += c->IsTouching();
  return counts;
}

// ---- queries ----

template <class G>
void PhysicsWorld::Query(const G& geom, uint32_t mask, std::vector<ColliderHit>& out) const {
  out.clear();
  ForEachNear(geom.Lo(), geom.Hi(), mask, [&](uint32_t ci) {
    const Collider& c = colliders_[ci];
    if (!((mask >> c.layer) & 1u)) return true;
    if (!Overlaps(geom, GeomOf(c.shape == Shape::Box, c.centre, c.half, c.radius))) return true;
    out.push_back({ColliderId{ci, c.generation}, c.user});
    return true;
  });
  if (out.size() > 1)
    std::sort(out.begin(), out.end(), [this](const ColliderHit& a, const ColliderHit& b) {
      return colliders_[a.collider.index].serial < colliders_[b.collider.index].serial;
    });
}

namespace {
// The query shape of a box of `size` turned by `angle_deg` (finite values).
Geom BoxGeom(Vec2 centre, Vec2 size, float angle_deg) {
  Geom g;
  g.centre = centre;
  g.half = Vec2(std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f);
  if (angle_deg == 0) return g;
  float turns = angle_deg / 90.0f;
  if (turns == std::floor(turns)) {
    // Quarter turns are exact: an axis-aligned box, its sides swapped on odd turns.
    if (std::fmod(std::fabs(turns), 2.0f) == 1.0f) std::swap(g.half.x, g.half.y);
  } else {
    double rad = double(angle_deg) * (3.14159265358979323846 / 180.0);
    g.kind = Geom::RotatedBox;
    g.u = Vec2(float(std::cos(rad)), float(std::sin(rad)));
    g.v = Vec2(-g.u.y, g.u.x);
  }
  return g;
}
}  // namespace

int PhysicsWorld::OverlapBox(Vec2 centre, Vec2 size, float angle_deg, uint32_t mask,
                             std::vector<ColliderHit>& out) const {
  out.clear();
  if (!Finite(centre) || !Finite(size) || !std::isfinite(angle_deg)) {
    LogError("Physics: OverlapBox with a centre, size or angle that is not finite");
    return 0;
  }
  Query(BoxGeom(centre, size, angle_deg), mask, out);
  return int(out.size());
}

bool PhysicsWorld::AnyOverlapBox(Vec2 centre, Vec2 size, float angle_deg, uint32_t mask) const {
  if (!Finite(centre) || !Finite(size) || !std::isfinite(angle_deg)) {
    LogError("Physics: AnyOverlapBox with a centre, size or angle that is not finite");
    return false;
  }
  const Geom g = BoxGeom(centre, size, angle_deg);
  return ForEachNear(g.Lo(), g.Hi(), mask, [&](uint32_t ci) {
    const Collider& c = colliders_[ci];
    return !((mask >> c.layer) & 1u) || !Overlaps(g, GeomOf(c.shape == Shape::Box, c.centre, c.half, c.radius));
  });
}

int PhysicsWorld::OverlapCircle(Vec2 centre, float radius, uint32_t mask,
                                std::vector<ColliderHit>& out) const {
  out.clear();
  if (!Finite(centre) || !std::isfinite(radius)) {
    LogError("Physics: OverlapCircle with a centre or radius that is not finite");
    return 0;
  }
  if (radius <= 0) return 0;
  Query(GeomOf(false, centre, Vec2(), radius), mask, out);
  return int(out.size());
}

namespace {
template <class F>
struct TreeRay {
  const b2BroadPhase* broad_phase;
  F f;
  float RayCastCallback(const b2RayCastInput& input, int32 proxy_id) {
    auto* proxy = static_cast<b2FixtureProxy*>(broad_phase->GetUserData(proxy_id));
    return f(uint32_t(proxy->fixture->GetUserData().pointer), input.maxFraction);
  }
};
}  // namespace

std::optional<RaycastHit> PhysicsWorld::Raycast(Vec2 origin, Vec2 direction, float distance,
                                                uint32_t mask) const {
  if (!Finite(origin) || !Finite(direction) || std::isnan(distance)) {
    LogError("Physics: Raycast with an origin, direction or distance that is not finite");
    return std::nullopt;
  }
  const float dir_len = direction.Length();
  if (!(dir_len > 0) || !(distance > 0)) return std::nullopt;
  distance = std::min(distance, kMaxRayLength);
  const Vec2 unit = direction * (1.0f / dir_len);
  const Vec2 seg = unit * distance;
  if (!Finite(seg) || (seg.x == 0 && seg.y == 0)) return std::nullopt;

  std::optional<RaycastHit> best;
  uint64_t best_serial = 0;
  // The smallest clip handed back to the tree: a clip of 0 would end the walk before other
  // colliders containing the origin are seen, and ties go to the one created first.
  constexpr float kMinClip = 1e-7f;
  auto visit = [&](uint32_t ci, float max_fraction) -> float {
    const Collider& c = colliders_[ci];
    if ((mask >> c.layer) & 1u) {
      auto hit = RayAgainst(GeomOf(c.shape == Shape::Box, c.centre, c.half, c.radius), origin, seg, unit);
      if (hit && (!best || hit->fraction < best->fraction ||
                  (hit->fraction == best->fraction && c.serial < best_serial))) {
        best = RaycastHit{ColliderId{ci, c.generation}, c.user, origin + seg * hit->fraction,
                          hit->normal, hit->fraction};
        best_serial = c.serial;
      }
    }
    return best ? std::max(best->fraction, kMinClip) : max_fraction;
  };
  b2RayCastInput input;
  input.p1 = ToB2(origin);
  input.p2 = ToB2(origin + seg);
  input.maxFraction = 1;
  if ((input.p2 - input.p1).LengthSquared() <= 0) return std::nullopt;
  const b2BroadPhase& bp = world_->GetContactManager().m_broadPhase;
  TreeRay<decltype(visit)> ray{&bp, visit};
  bp.RayCast(&ray, input);
  return best;
}

}  // namespace plat
