#include <algorithm>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/physics/physics_grid.h"

namespace plat {

PhysicsWorld::GridRange PhysicsWorld::ColliderRange(const Collider& c) const {
  Vec2 e = c.shape == Shape::Box ? c.half : Vec2(c.radius, c.radius);
  return RangeOf(c.centre - e, c.centre + e, c.grid);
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
      size_t h = gridcell::CellHash(keys[i]) & (size - 1);
      while (new_slots[h] != UINT32_MAX) h = (h + 1) & (size - 1);
      new_keys[h] = keys[i];
      new_slots[h] = slots[i];
    }
    keys.swap(new_keys);
    slots.swap(new_slots);
  }
  const uint64_t key = gridcell::CellKey(x, y);
  const size_t mask = keys.size() - 1;
  size_t h = gridcell::CellHash(key) & mask;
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
  c.oversize = gridcell::Area(c.cells.x0, c.cells.y0, c.cells.x1, c.cells.y1) > gridcell::kMaxColliderCells;
  const uint32_t filed = Filed(index, c.layer);
  if (c.oversize) {
    grid.oversize.push_back(filed);
    return;
  }
  for (int32_t y = c.cells.y0; y <= c.cells.y1; ++y)
    for (int32_t x = c.cells.x0; x <= c.cells.x1; ++x) grid.Get(x, y).push_back(filed);
}

void PhysicsWorld::GridRemove(uint32_t index) {
  Collider& c = colliders_[index];
  Grid& grid = grids_[c.grid];
  grid.CountLayer(c.layer, -1);
  auto drop = [filed = Filed(index, c.layer)](std::vector<uint32_t>& list) {
    auto it = std::find(list.begin(), list.end(), filed);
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

}  // namespace plat
