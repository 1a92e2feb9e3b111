#pragma once
// The physics world's uniform grids: cell arithmetic and the walk over the colliders filed near
// a box, inline for the queries' and the trigger pairs' hot loops.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/physics/physics.h"

namespace plat {

namespace gridcell {
// A collider covering more cells than this is kept on a list that every query looks at.
inline constexpr int64_t kMaxColliderCells = 4096;
// A query covering more cells than this looks at every collider instead.
inline constexpr int64_t kMaxQueryCells = 16384;

// floor and ceil of a float as a cell number, without a call into the maths library (a query
// makes four of these).
inline int32_t FloorCell(float v) {
  v = std::clamp(v, -1.0e9f, 1.0e9f);
  const int32_t i = int32_t(v);
  return i - int32_t(float(i) > v);
}
inline int32_t CeilCell(float v) {
  v = std::clamp(v, -1.0e9f, 1.0e9f);
  const int32_t i = int32_t(v);
  return i + int32_t(float(i) < v);
}
inline int64_t Area(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1);
}
inline uint64_t CellKey(int32_t x, int32_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }
inline size_t CellHash(uint64_t key) {
  key *= 0x9E3779B97F4A7C15ull;
  return size_t(key ^ (key >> 29));
}
}  // namespace gridcell

// The cells met by the open box (lo, hi): two boxes that overlap by a positive amount share a
// cell, even when an edge lies on a cell border. A box of no extent still gets its one cell.
inline PhysicsWorld::GridRange PhysicsWorld::RangeOf(Vec2 lo, Vec2 hi, uint8_t grid) {
  const float per_cell = 1.0f / kGridCell[grid];  // a power of two: exact
  GridRange r;
  r.x0 = gridcell::FloorCell(lo.x * per_cell);
  r.y0 = gridcell::FloorCell(lo.y * per_cell);
  r.x1 = std::max(r.x0, gridcell::CeilCell(hi.x * per_cell) - 1);
  r.y1 = std::max(r.y0, gridcell::CeilCell(hi.y * per_cell) - 1);
  return r;
}

inline const PhysicsWorld::CellList* PhysicsWorld::Grid::Find(int32_t x, int32_t y) const {
  if (!places_given_up) {
    const uint64_t px = uint64_t(int64_t(x) - place_x0), py = uint64_t(int64_t(y) - place_y0);
    if (px >= place_w || py >= place_h) return nullptr;
    const uint32_t bucket = places[py * place_w + px];
    return bucket == UINT32_MAX ? nullptr : &buckets[bucket];
  }
  if (keys.empty()) return nullptr;
  const uint64_t key = gridcell::CellKey(x, y);
  const size_t mask = keys.size() - 1;
  for (size_t h = gridcell::CellHash(key) & mask;; h = (h + 1) & mask) {
    if (slots[h] == UINT32_MAX) return nullptr;
    if (keys[h] == key) return &buckets[slots[h]];
  }
}

template <class F>
bool PhysicsWorld::ForEachNear(Vec2 lo, Vec2 hi, uint32_t mask, F&& f) const {
  // The static grid's cells are the finer: its count of cells is the larger.
  const GridRange fine = RangeOf(lo, hi, kStaticGrid);
  if (gridcell::Area(fine.x0, fine.y0, fine.x1, fine.y1) > gridcell::kMaxQueryCells) {
    for (uint32_t ci = 0; ci < colliders_.size(); ++ci) {
      const Collider& c = colliders_[ci];
      if (c.alive && c.enabled && !f(ci)) return true;
    }
    return false;
  }
  for (uint8_t g : {kStaticGrid, kMovingGrid}) {
    const Grid& grid = grids_[g];
    if (!(grid.layers & mask)) continue;
    const GridRange q = g == kStaticGrid ? fine : RangeOf(lo, hi, g);
    for (uint32_t filed : grid.oversize)
      if (!f(FiledIndex(filed))) return true;
    for (int32_t y = q.y0; y <= q.y1; ++y)
      for (int32_t x = q.x0; x <= q.x1; ++x) {
        const CellList* bucket = grid.Find(x, y);
        if (!bucket) continue;
        for (uint32_t filed : *bucket) {
          // A collider filed in several of these cells is handed over in the first one only.
          const uint32_t ci = FiledIndex(filed);
          const GridRange& r = colliders_[ci].cells;
          if (std::max(r.x0, q.x0) == x && std::max(r.y0, q.y0) == y && !f(ci)) return true;
        }
      }
  }
  return false;
}

}  // namespace plat
