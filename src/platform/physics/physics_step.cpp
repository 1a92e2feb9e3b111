/*
 * Advances the Box2D world by one time step, then finds which trigger pairs began to overlap,
 * using the grid and separate shape tests instead of Box2D contacts. Step copies moved body
 * positions to the colliders and queues those, UpdatePairs compares a queued collider's present
 * overlaps with its stored partners, and new pairs land in began_, which is emptied when Step is
 * next called.
 */
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "platform/diag/log.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_b2.h"
#include "platform/physics/physics_grid.h"
#include "platform/physics/physics_shapes.h"

namespace plat {

using b2units::FromB2;
using shapes::Geom;
using shapes::GeomOf;
using shapes::Overlaps;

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

  // A body whose position did not change costs no grid or pair work. A disabled collider still
  // gets its new centre, but is neither moved in the grid nor queued.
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
  // Ordering by serial makes the reports independent of the order in which colliders were queued.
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
  // A collider that can no longer pair goes on while it has partners: scratch_ stays empty and the
  // walk below removes them all.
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
  // Both lists are sorted. With old {2, 5} and new {2, 7}, 2 is kept silently, 5 drops this
  // collider from its list, and 7 gains it and is reported.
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
      // With the pair entered on both sides, the other collider finds it as old on its own turn
      // and does not report it again.
      d.partners.insert(std::lower_bound(d.partners.begin(), d.partners.end(), index), index);
      // When both are triggers, the one with the lower serial takes the trigger place.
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
  // Box2D lists a contact once the bounding boxes overlap, so touching can be lower than contacts.
  counts.contacts = world_->GetContactCount();
  for (const b2Contact* c = world_->GetContactList(); c; c = c->GetNext()) counts.touching += c->IsTouching();
  return counts;
}

}  // namespace plat
