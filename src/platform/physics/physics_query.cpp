#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "platform/diag/log.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_b2.h"
#include "platform/physics/physics_grid.h"
#include "platform/physics/physics_shapes.h"

namespace plat {

using b2units::Finite;
using b2units::ToB2;
using shapes::Geom;
using shapes::GeomOf;
using shapes::Overlaps;
using shapes::RayAgainst;

namespace {
// Rays are cut at this length so the tree gets a finite segment.
constexpr float kMaxRayLength = 1.0e7f;
}  // namespace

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
  // Unturned, as sensors ask: straight to the axis-aligned walk.
  if (angle_deg == 0) return AnyOverlapAligned(centre, Vec2(std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f), mask, 0);
  const Geom g = BoxGeom(centre, size, angle_deg);
  if (g.kind == Geom::Box) return AnyOverlapAligned(g.centre, g.half, mask, 0);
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

// The test of Overlaps for an axis-aligned box against a collider, written out so the walk
// inlines it. Whether anything is there does not care how often a collider filed in several
// cells is looked at, nor in what order: the walk passes over other layers by the filed layer
// and looks at each cell's colliders as they come. A collider of clear_of found settles it; one
// of mask settles it only when there is no clear_of to look for, and after it only clear_of is
// looked for.
bool PhysicsWorld::AnyOverlapAligned(Vec2 qc, Vec2 qh, uint32_t mask, uint32_t clear_of) const {
  auto overlaps = [&](uint32_t filed) {
    const Collider& c = colliders_[FiledIndex(filed)];
    const float tol = shapes::Tolerance(qc, c.centre);
    const Vec2 d = c.centre - qc;
    if (c.shape == Shape::Circle) return shapes::BoxCircle(qh, d, c.radius, tol);
    return !(qh.x + c.half.x - std::fabs(d.x) <= tol || qh.y + c.half.y - std::fabs(d.y) <= tol);
  };
  bool found = false;
  auto settles = [&](uint32_t filed) {
    const uint32_t bit = 1u << (filed >> kFiledLayerShift);
    if (!(bit & (mask | clear_of)) || !overlaps(filed)) return false;
    if (bit & clear_of) {
      found = false;
      return true;
    }
    found = true;
    mask = 0;
    return clear_of == 0;
  };
  const GridRange fine = RangeOf(qc - qh, qc + qh, kStaticGrid);
  if (gridcell::Area(fine.x0, fine.y0, fine.x1, fine.y1) > gridcell::kMaxQueryCells) {
    ForEachNear(qc - qh, qc + qh, mask | clear_of, [&](uint32_t ci) { return !settles(Filed(ci, colliders_[ci].layer)); });
    return found;
  }
  auto walk = [&](const Grid& grid, const GridRange& q) {
    for (uint32_t filed : grid.oversize)
      if (settles(filed)) return true;
    for (int32_t y = q.y0; y <= q.y1; ++y)
      for (int32_t x = q.x0; x <= q.x1; ++x)
        if (const CellList* bucket = grid.Find(x, y))
          for (uint32_t filed : *bucket)
            if (settles(filed)) return true;
    return false;
  };
  const Grid& fixed = grids_[kStaticGrid];
  if ((fixed.layers & (mask | clear_of)) && walk(fixed, fine)) return found;
  const Grid& moving = grids_[kMovingGrid];
  if ((moving.layers & (mask | clear_of)) && walk(moving, RangeOf(qc - qh, qc + qh, kMovingGrid))) return found;
  return found;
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
