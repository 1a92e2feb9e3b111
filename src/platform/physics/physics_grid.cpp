/*
 * Files colliders into two uniform grids, one for static bodies and one for the rest, so that
 * queries look only at nearby cells. GridInsert works out a collider's cell range and appends its
 * filed number to the list of each cell, or to one oversize list. Grid::Get makes a cell's list on
 * first use, recording it in a hash table and, while the area stays small enough, in a flat
 * rectangle of places that Find reads directly. GridRemove undoes the filing from the range stored
 * in the collider.
 */
#include <algorithm>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/physics/physics_grid.h"

namespace plat {

// Reads c.grid for the cell size, so GridInsert must set the grid before calling this.
PhysicsWorld::GridRange PhysicsWorld::ColliderRange(const Collider& c) const {
  Vec2 e = c.shape == Shape::Box ? c.half : Vec2(c.radius, c.radius);
  return RangeOf(c.centre - e, c.centre + e, c.grid);
}

void PhysicsWorld::CellList::push_back(uint32_t filed) {
  if (size_ < kInPlace) {
    in_place_[size_++] = filed;
    return;
  }
  // The entries move to the vector together when the array is full, so the list stays one
  // contiguous run.
  if (size_ == kInPlace) more_.assign(in_place_, in_place_ + kInPlace);
  more_.push_back(filed);
  ++size_;
}

// The last entry fills the gap, so order within a cell is not kept. Falling back to kInPlace
// entries returns them to the array.
void PhysicsWorld::CellList::Drop(uint32_t filed) {
  uint32_t* first = const_cast<uint32_t*>(begin());
  uint32_t* last = first + size_;
  uint32_t* it = std::find(first, last, filed);
  if (it == last) return;
  *it = last[-1];
  --size_;
  if (size_ < kInPlace) return;
  more_.pop_back();
  if (size_ == kInPlace) {
    std::copy(more_.begin(), more_.end(), in_place_);
    more_.clear();
  }
}

namespace {
// The largest rectangle of places kept for a grid: a few times the cells in use, and never
// more than 4 M places (16 MB).
uint64_t MaxPlaces(size_t cells_in_use) { return std::min<uint64_t>(std::max<uint64_t>(65536, 32 * uint64_t(cells_in_use)), 1u << 22); }
}  // namespace

// Files a new bucket by place, growing the rectangle (by half again on the sides it grows) when
// the cell lies outside it.
void PhysicsWorld::Grid::Place(int32_t x, int32_t y, uint32_t bucket) {
  if (places_given_up) return;
  // A cell left of or below the rectangle wraps to a huge unsigned value, so one comparison per
  // axis covers both sides.
  const uint64_t px = uint64_t(int64_t(x) - place_x0), py = uint64_t(int64_t(y) - place_y0);
  if (px < place_w && py < place_h) {
    places[py * place_w + px] = bucket;
    return;
  }
  int64_t x0 = x, y0 = y, x1 = x, y1 = y;  // inclusive
  if (place_w > 0) {
    x0 = std::min<int64_t>(x0, place_x0);
    y0 = std::min<int64_t>(y0, place_y0);
    x1 = std::max<int64_t>(x1, place_x0 + int64_t(place_w) - 1);
    y1 = std::max<int64_t>(y1, place_y0 + int64_t(place_h) - 1);
  }
  // Get adds the new bucket before calling Place, so it is counted here. Up to 2048 buckets the
  // limit is 65536 places.
  const uint64_t limit = MaxPlaces(buckets.size());
  if (uint64_t(x1 - x0 + 1) * uint64_t(y1 - y0 + 1) > limit) {
    // From here on Find probes the hash table instead.
    places_given_up = true;
    places = {};
    return;
  }
  // Room to grow on the sides that grew, if it fits.
  const int64_t pad_x = std::max<int64_t>(8, (x1 - x0 + 1) / 2), pad_y = std::max<int64_t>(8, (y1 - y0 + 1) / 2);
  // For columns 0 to 19 and a new x of 25, the span is 26 and the padding 13, so the columns
  // become 0 to 38.
  int64_t gx0 = x0, gy0 = y0, gx1 = x1, gy1 = y1;
  if (place_w == 0 || x < place_x0) gx0 -= pad_x;
  if (place_w == 0 || x >= place_x0 + int64_t(place_w)) gx1 += pad_x;
  if (place_h == 0 || y < place_y0) gy0 -= pad_y;
  if (place_h == 0 || y >= place_y0 + int64_t(place_h)) gy1 += pad_y;
  if (uint64_t(gx1 - gx0 + 1) * uint64_t(gy1 - gy0 + 1) <= limit) {
    x0 = gx0, y0 = gy0, x1 = gx1, y1 = gy1;
  }
  place_x0 = x0;
  place_y0 = y0;
  place_w = uint64_t(x1 - x0 + 1);
  place_h = uint64_t(y1 - y0 + 1);
  places.assign(place_w * place_h, UINT32_MAX);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (slots[i] == UINT32_MAX) continue;
    const int32_t kx = int32_t(uint32_t(keys[i] >> 32)), ky = int32_t(uint32_t(keys[i]));
    places[uint64_t(ky - place_y0) * place_w + uint64_t(kx - place_x0)] = slots[i];
  }
  places[uint64_t(y - place_y0) * place_w + uint64_t(x - place_x0)] = bucket;
}

PhysicsWorld::CellList& PhysicsWorld::Grid::Get(int32_t x, int32_t y) {
  if (auto* b = Find(x, y)) return const_cast<CellList&>(*b);
  // The 513th bucket doubles a table of 1024. Free slots always remain, so probing ends, and sizes
  // stay powers of two for the mask.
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
  Place(x, y, slots[h]);
  return buckets.back();
}

// The layers mask lets queries skip a grid holding none of the wanted layers.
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
  // A range of 64 by 64 cells is still filed cell by cell; 65 by 64 is oversize.
  c.oversize = gridcell::Area(c.cells.x0, c.cells.y0, c.cells.x1, c.cells.y1) > gridcell::kMaxColliderCells;
  const uint32_t filed = Filed(index, c.layer);
  if (c.oversize) {
    grid.oversize.push_back(filed);
    return;
  }
  for (int32_t y = c.cells.y0; y <= c.cells.y1; ++y)
    for (int32_t x = c.cells.x0; x <= c.cells.x1; ++x) grid.Get(x, y).push_back(filed);
}

// Relies on the grid, layer and cells being those used at insertion; the collider's centre may
// already have changed. Emptied buckets stay, so hash probe chains remain unbroken.
void PhysicsWorld::GridRemove(uint32_t index) {
  Collider& c = colliders_[index];
  Grid& grid = grids_[c.grid];
  grid.CountLayer(c.layer, -1);
  const uint32_t filed = Filed(index, c.layer);
  if (c.oversize) {
    auto it = std::find(grid.oversize.begin(), grid.oversize.end(), filed);
    if (it != grid.oversize.end()) {
      *it = grid.oversize.back();
      grid.oversize.pop_back();
    }
  } else {
    for (int32_t y = c.cells.y0; y <= c.cells.y1; ++y)
      for (int32_t x = c.cells.x0; x <= c.cells.x1; ++x)
        if (auto* b = grid.Find(x, y)) const_cast<CellList&>(*b).Drop(filed);
  }
  c.cells = GridRange{};
  c.oversize = false;
}

void PhysicsWorld::GridMove(uint32_t index) {
  Collider& c = colliders_[index];
  // Movement within the same cells needs no refiling. Only the range is compared, so a changed
  // layer or body type goes unnoticed here.
  if (!c.oversize && ColliderRange(c) == c.cells) return;
  GridRemove(index);
  GridInsert(index);
}

}  // namespace plat
