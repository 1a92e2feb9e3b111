#pragma once
// 2D physics for a top-down world: bodies and box/circle colliders in world units over Box2D,
// trigger contacts tracked by us (so every pair of body types reports them, static ones included),
// and overlap queries and ray casts that test the exact shapes.
//
// Units: all sizes, positions and velocities are world units (a dungeon cell is 16 of them).
// Box2D works in metres, 1 m = kUnitsPerMetre units; the factor is a power of two, so positions
// go in and come out unchanged. There is no gravity and bodies never rotate.
//
// Contacts: Box2D resolves collisions between solid colliders whose layers collide (the layer
// matrix). Trigger contacts are ours: after each Step, every pair of enabled colliders on
// different bodies, at least one of them a trigger, whose layers collide and whose shapes overlap
// (by more than a hair: shapes that only touch, like neighbouring grid cells, do not count) is
// an overlapping pair. A pair that was not overlapping after the previous Step is reported once
// in BeganContacts(). A collider that is created, switched on, moved to another layer or teleported
// is looked at afresh on the next Step, so one that appears over something counts as a begin.
// Colliders on the same body never pair with each other.
//
// Handles: bodies and colliders are named by small handles; a handle of something removed goes
// stale and calls with it do nothing (queries return defaults).
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/math.h"

class b2World;
class b2Body;
class b2Fixture;

namespace plat {

enum class BodyType { Static, Kinematic, Dynamic };

// What a body is made with; the world makes the live body from it (CreateBody, never during a
// Step). The definition is read once: what may change later changes through the world.
struct BodyDef {
  /// Static: never moves; kinematic: moves by its velocity only; dynamic: also pushed by solid
  /// colliders. Fixed for the body's life.
  BodyType type = BodyType::Static;
  /// Where the body starts, in world units. Moved later by SetBodyPosition (not during a Step).
  Vec2 position{};
  /// Handed back by BodyUser, unowned. Fixed for the body's life.
  void* user = nullptr;
};

// What a box collider is made with (AddBox, never during a Step): axis-aligned, on one body.
struct BoxDef {
  /// Full width and height, in world units, positive. Fixed: another size is another collider.
  Vec2 size{};
  /// Of the box's centre from the body's position, in world units. Fixed.
  Vec2 offset{};
  /// A trigger reports overlaps and blocks nothing. Fixed.
  bool is_trigger = false;
  /// 0..31, filtered by the layer matrix and query masks. Changed by SetColliderLayer (not
  /// during a Step).
  int layer = 0;
  /// Handed back in hits and contacts, unowned. Fixed.
  void* user = nullptr;
};

// What a circle collider is made with (AddCircle, never during a Step).
struct CircleDef {
  /// In world units, positive. Fixed: another radius is another collider.
  float radius = 0;
  /// Of the centre from the body's position, in world units. Fixed.
  Vec2 offset{};
  /// A trigger reports overlaps and blocks nothing. Fixed.
  bool is_trigger = false;
  /// 0..31, filtered by the layer matrix and query masks. Changed by SetColliderLayer (not
  /// during a Step).
  int layer = 0;
  /// Handed back in hits and contacts, unowned. Fixed.
  void* user = nullptr;
};

// A body's handle: goes stale when the body is destroyed.
struct BodyId {
  uint32_t index = UINT32_MAX;  // slot in the world's body table
  uint32_t generation = 0;      // of that slot, so a reused slot does not answer an old handle
  bool Valid() const { return index != UINT32_MAX; }
  bool operator==(const BodyId&) const = default;
};

// A collider's handle: goes stale when the collider or its body is removed.
struct ColliderId {
  uint32_t index = UINT32_MAX;  // slot in the world's collider table
  uint32_t generation = 0;      // of that slot
  bool Valid() const { return index != UINT32_MAX; }
  bool operator==(const ColliderId&) const = default;
};

// One collider found by an overlap query.
struct ColliderHit {
  ColliderId collider;   // what was found
  void* user = nullptr;  // the collider's user pointer
};

// The nearest collider on a ray.
struct RaycastHit {
  ColliderId collider;  // what was hit
  void* user = nullptr;  // the collider's user pointer
  Vec2 point;          // in world units, where the ray enters the shape (the origin when it starts inside)
  Vec2 normal;         // unit surface normal there (minus the ray direction when it starts inside)
  float fraction = 0;  // of the cast distance, in [0, 1]
};

// A trigger overlap that began in the last Step. `trigger` is a trigger collider; `other` may be
// one too (then `trigger` is the one created first). Each pair is reported once per begin.
struct TriggerContact {
  ColliderId trigger;            // a trigger collider
  ColliderId other;              // what it began to overlap
  void* trigger_user = nullptr;  // their user pointers
  void* other_user = nullptr;
};

class PhysicsWorld {
 public:
  static constexpr float kUnitsPerMetre = 16.0f;  // world units in one of Box2D's metres
  static constexpr int kVelocityIterations = 8;    // Box2D solver iterations per step
  static constexpr int kPositionIterations = 3;
  static constexpr int kLayerCount = 32;           // layers 0..31

  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Bodies. Creation, destruction and teleports are refused (with a logged error) during Step.
  BodyId CreateBody(const BodyDef& def);
  void DestroyBody(BodyId body);  // takes its colliders along; a stale handle is ignored
  bool IsBodyAlive(BodyId body) const;
  void SetBodyPosition(BodyId body, Vec2 position);  // teleport, in world units
  Vec2 BodyPosition(BodyId body) const;              // in world units
  void SetVelocity(BodyId body, Vec2 units_per_second);  // no effect on static bodies
  Vec2 GetVelocity(BodyId body) const;                   // in world units per second
  BodyType GetBodyType(BodyId body) const;
  void* BodyUser(BodyId body) const;

  // Colliders, axis-aligned boxes and circles, offset from the body's position. They start enabled.
  // Bad input (dead body, size not positive and finite, layer outside 0..31) is logged and
  // gives an invalid handle. Adding, removing, switching on or off and changing the layer are
  // refused (with a logged error) during Step.
  ColliderId AddBox(BodyId body, const BoxDef& def);
  ColliderId AddCircle(BodyId body, const CircleDef& def);
  void RemoveCollider(ColliderId collider);  // a stale handle is ignored
  bool IsColliderAlive(ColliderId collider) const;
  void SetColliderEnabled(ColliderId collider, bool enabled);
  bool IsColliderEnabled(ColliderId collider) const;  // false for a removed collider
  void SetColliderLayer(ColliderId collider, int layer);
  int ColliderLayer(ColliderId collider) const;
  bool IsTrigger(ColliderId collider) const;
  BodyId ColliderBody(ColliderId collider) const;
  void* ColliderUser(ColliderId collider) const;

  // The layer collision matrix, symmetric; every pair of layers collides by default. It decides
  // both which solid colliders collide and which pairs can make trigger contacts.
  void SetLayerCollision(int layer_a, int layer_b, bool collide);
  bool LayersCollide(int layer_a, int layer_b) const;

  // One world step of dt seconds, then trigger tracking at the new positions.
  void Step(float dt);
  // Overlaps that began in the last Step, ordered by (trigger, other) creation order. The list
  // stays as it is until the next Step, whatever is removed or switched off meanwhile; a caller
  // dispatching it checks IsColliderEnabled before each entry if handlers may switch things off.
  const std::vector<TriggerContact>& BeganContacts() const { return began_; }

  // Queries over enabled colliders (triggers included) whose layer bit is in `mask`. Results are
  // in creation order of the colliders. `out` is cleared first; the count found is returned.
  int OverlapBox(Vec2 centre, Vec2 size, float angle_deg, uint32_t mask,
                 std::vector<ColliderHit>& out) const;
  int OverlapCircle(Vec2 centre, float radius, uint32_t mask, std::vector<ColliderHit>& out) const;
  // Whether OverlapBox would find anything: stops at the first collider found, sorts nothing
  // and allocates nothing.
  bool AnyOverlapBox(Vec2 centre, Vec2 size, float angle_deg, uint32_t mask) const;
  // Whether the box overlaps something of `mask` and nothing of `clear_of` (floor there and no
  // wall): !AnyOverlapBox(clear_of) && AnyOverlapBox(mask), in one walk when the box is not
  // turned.
  bool AnyOverlapBoxClearOf(Vec2 centre, Vec2 size, float angle_deg, uint32_t mask, uint32_t clear_of) const {
    // Inline: every sensor asks every frame.
    if (angle_deg != 0 || !std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(size.x) ||
        !std::isfinite(size.y))
      return !AnyOverlapBox(centre, size, angle_deg, clear_of) && AnyOverlapBox(centre, size, angle_deg, mask);
    return AnyOverlapAligned(centre, Vec2(std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f), mask, clear_of);
  }
  // The nearest collider on the segment from `origin`, `distance` world units long, pointing
  // along `direction` (of any length: only its way counts). `fraction` is the part of `distance`
  // travelled to the hit. A ray that starts inside a collider hits it at fraction 0. A zero
  // direction or a distance that is not positive hits nothing.
  std::optional<RaycastHit> Raycast(Vec2 origin, Vec2 direction, float distance,
                                    uint32_t mask) const;

  // Box2D's contacts as of now: every pair whose bounds meet, and those whose shapes touch
  // (work counters for benchmarks).
  struct ContactCounts {
    int contacts = 0;
    int touching = 0;
  };
  ContactCounts CountContacts() const;

  int BodyCount() const { return body_count_; }          // live bodies
  int ColliderCount() const { return collider_count_; }  // live colliders

 private:
  enum class Shape : uint8_t { Box, Circle };
  // Enabled colliders are filed in uniform grids (kGridCell units square) by their bounds, so a
  // query looks at a handful of cells instead of walking Box2D's tree. Colliders of static bodies
  // (the walls and floor cells of a level) have a grid of their own, apart from the moving ones:
  // a query for the static layers never walks past crowds of enemies, and a query for layers a
  // grid does not hold skips it.
  // Cells of the static grid are finer (a dungeon cell each: one wall or floor cell to look at)
  // than those of the moving grid (bodies cross borders as they go, and are re-filed then).
  static constexpr float kGridCell[2] = {16.0f, 32.0f};  // by grid: kStaticGrid, kMovingGrid
  struct GridRange {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
    bool operator==(const GridRange&) const = default;
  };
  // A collider as a grid files it: its index, with its layer in the top bits, so a walk can
  // pass over other layers without reading the collider.
  static constexpr uint32_t kFiledLayerShift = 27;
  static constexpr uint32_t kMaxColliders = 1u << kFiledLayerShift;
  static uint32_t Filed(uint32_t index, int layer) { return index | (uint32_t(layer) << kFiledLayerShift); }
  static uint32_t FiledIndex(uint32_t filed) { return filed & (kMaxColliders - 1); }
  // The colliders filed in one cell, in the order a plain list would keep them: the first few
  // in place (a static cell holds one wall or floor cell), so a walk reads them with the cell.
  class CellList {
   public:
    static constexpr uint32_t kInPlace = 3;
    const uint32_t* begin() const { return size_ <= kInPlace ? in_place_ : more_.data(); }
    const uint32_t* end() const { return begin() + size_; }
    uint32_t size() const { return size_; }
    void push_back(uint32_t filed);
    // Takes one out, the last put in its place (as a list would with a swap and a pop).
    void Drop(uint32_t filed);

   private:
    uint32_t size_ = 0;
    uint32_t in_place_[kInPlace] = {};
    std::vector<uint32_t> more_;  // all of them, while there are more than kInPlace
  };
  struct Grid {
    // An open-addressing table from cell key to bucket, buckets of filed colliders.
    std::vector<uint64_t> keys;
    std::vector<uint32_t> slots;  // per table slot: index into buckets, or UINT32_MAX
    std::vector<CellList> buckets;
    std::vector<uint32_t> oversize;  // colliders too big to file by cell
    int layer_counts[kLayerCount] = {};
    uint32_t layers = 0;  // layers with at least one collider filed here
    // The buckets by place too, while the cells in use lie in a small enough rectangle (a
    // level's walls and floor, a crowd): a lookup is then one read, not a walk of the table.
    // A cell in use outside it grows the rectangle, or gives the places up for good if the
    // rectangle would be too large for how many cells are in use.
    std::vector<uint32_t> places;  // bucket by (x - place_x0) + (y - place_y0) * place_w, or UINT32_MAX
    int64_t place_x0 = 0, place_y0 = 0;
    uint64_t place_w = 0, place_h = 0;
    bool places_given_up = false;

    const CellList* Find(int32_t x, int32_t y) const;
    CellList& Get(int32_t x, int32_t y);  // made when missing
    void CountLayer(int layer, int delta);
    void Place(int32_t x, int32_t y, uint32_t bucket);
  };
  enum : uint8_t { kStaticGrid = 0, kMovingGrid = 1 };
  struct Body {
    uint32_t generation = 0;
    bool alive = false;
    BodyType type = BodyType::Static;
    b2Body* b2 = nullptr;
    void* user = nullptr;
    Vec2 position;                    // world units, as of the last Step or teleport
    std::vector<uint32_t> colliders;  // slot indices
    uint32_t moving_slot = UINT32_MAX;  // place in moving_bodies_ (non-static bodies)
  };
  struct Collider {
    // What the queries read first, together: where it is filed, where it is, its shape and layer.
    GridRange cells;  // grid cells it is filed under while enabled
    Vec2 centre;      // world units
    Vec2 half;        // box half extents
    float radius = 0;  // circle radius
    int layer = 0;
    Shape shape = Shape::Box;
    bool alive = false;
    bool enabled = false;
    bool trigger = false;
    bool queued = false;  // in dirty_, to be looked at on the next Step
    bool oversize = false;       // too big for the grid: kept in its oversize list instead
    uint8_t grid = kStaticGrid;  // the grid it is filed in, by its body's type
    uint32_t generation = 0;
    uint32_t body = 0;
    uint64_t serial = 0;  // creation order
    Vec2 offset;
    void* user = nullptr;
    b2Fixture* fixture = nullptr;
    std::vector<uint32_t> partners;  // colliders it overlaps in trigger pairs, sorted
  };
  class Filter;

  const Body* LiveBody(BodyId id) const;
  Body* LiveBody(BodyId id);
  const Collider* LiveCollider(ColliderId id) const;
  Collider* LiveCollider(ColliderId id);
  bool RefuseDuringStep(const char* what) const;
  ColliderId AddCollider(BodyId body, Shape shape, Vec2 half, float radius, Vec2 offset,
                         bool is_trigger, int layer, void* user);
  void CreateFixture(uint32_t index);
  void DestroyFixture(uint32_t index);
  void DropPairs(uint32_t index);
  void FreeCollider(uint32_t index);
  void Queue(uint32_t index);
  void CountTrigger(const Collider& c, int delta);
  bool PairAllowed(const Collider& a, const Collider& b) const;
  void UpdatePairs(uint32_t index);
  template <class G>
  void Query(const G& geom, uint32_t mask, std::vector<ColliderHit>& out) const;
  static GridRange RangeOf(Vec2 lo, Vec2 hi, uint8_t grid);
  GridRange ColliderRange(const Collider& c) const;
  void GridInsert(uint32_t index);
  void GridRemove(uint32_t index);
  void GridMove(uint32_t index);
  // Calls f(index) once for every enabled collider whose grid cells meet those of [lo, hi],
  // leaving out grids that hold none of the layers in `mask`, until f returns false. Returns
  // whether f stopped it.
  // AnyOverlapBoxClearOf for a box that is not turned (the sensors' case), with the same exact
  // test; with clear_of 0, AnyOverlapBox.
  bool AnyOverlapAligned(Vec2 centre, Vec2 half, uint32_t mask, uint32_t clear_of) const;
  template <class F>
  bool ForEachNear(Vec2 lo, Vec2 hi, uint32_t mask, F&& f) const;

  std::unique_ptr<Filter> filter_;
  std::unique_ptr<b2World> world_;
  std::vector<Body> bodies_;
  std::vector<Collider> colliders_;
  std::vector<uint32_t> free_bodies_;
  std::vector<uint32_t> free_colliders_;
  std::vector<uint32_t> moving_bodies_;
  std::vector<uint32_t> dirty_;
  std::vector<uint32_t> scratch_;
  std::vector<TriggerContact> began_;
  Grid grids_[2];  // kStaticGrid, kMovingGrid
  uint32_t layer_masks_[kLayerCount];  // bit b of layer_masks_[a]: layers a and b collide
  int trigger_counts_[kLayerCount] = {};  // enabled triggers per layer
  uint32_t trigger_layers_ = 0;           // layers holding at least one enabled trigger
  uint64_t next_serial_ = 0;
  int body_count_ = 0;
  int collider_count_ = 0;
  bool in_step_ = false;
};

}  // namespace plat
