#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/diag/log.h"

namespace plat {
namespace {

constexpr float kDt = 0.02f;
constexpr int kWall = 0, kFloor = 1, kActor = 2;
constexpr uint32_t Bit(int layer) { return 1u << layer; }
constexpr uint32_t kAll = 0xFFFFFFFFu;

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogToStderr(false);
    ResetErrorCount();
  }
  void TearDown() override { SetLogToStderr(true); }

  ColliderId Box(BodyType type, Vec2 pos, Vec2 size, bool trigger, int layer, void* user = nullptr) {
    BodyId b = w.CreateBody({.type = type, .position = pos});
    return w.AddBox(b, {.size = size, .is_trigger = trigger, .layer = layer, .user = user});
  }
  ColliderId StaticBox(Vec2 pos, Vec2 size, bool trigger, int layer, void* user = nullptr) {
    return Box(BodyType::Static, pos, size, trigger, layer, user);
  }
  // Steps and counts reported begins of the pair (a, b), in either role.
  int StepCount(int steps, ColliderId a, ColliderId b) {
    int n = 0;
    for (int i = 0; i < steps; ++i) {
      w.Step(kDt);
      for (const TriggerContact& c : w.BeganContacts())
        if ((c.trigger == a && c.other == b) || (c.trigger == b && c.other == a)) ++n;
    }
    return n;
  }
  std::vector<ColliderId> Found(const std::vector<ColliderHit>& hits) {
    std::vector<ColliderId> ids;
    for (const ColliderHit& h : hits) ids.push_back(h.collider);
    return ids;
  }

  PhysicsWorld w;
  std::vector<ColliderHit> hits;
};

TEST_F(PhysicsTest, DynamicBodyStopsAtStaticWallWhoseLayerCollides) {
  for (bool collide : {true, false}) {
    SCOPED_TRACE(collide);
    PhysicsWorld world;
    world.SetLayerCollision(kActor, kWall, collide);
    BodyId wall = world.CreateBody({.type = BodyType::Static, .position = {40, 0}});
    world.AddBox(wall, {.size = {16, 16}, .layer = kWall});
    BodyId mover = world.CreateBody({.type = BodyType::Dynamic, .position = {0, 0}});
    world.AddBox(mover, {.size = {12, 12}, .layer = kActor});
    for (int i = 0; i < 150; ++i) {
      world.SetVelocity(mover, {64, 0});  // pushed into the wall every step, as a walker would be
      world.Step(kDt);
      EXPECT_TRUE(world.BeganContacts().empty());  // solid against solid is no trigger contact
    }
    Vec2 p = world.BodyPosition(mover);
    if (collide) {
      // Left face of the wall at 32, half width 6: rests at 26 (Box2D keeps a hair of skin).
      EXPECT_LE(p.x, 26.01f);
      EXPECT_GT(p.x, 25.5f);
      EXPECT_NEAR(p.y, 0, 1e-3);
    } else {
      EXPECT_NEAR(p.x, 150 * 64 * kDt, 0.1);
    }
  }
}

TEST_F(PhysicsTest, TriggerBeginReportedOncePerOverlapInTheStepItStarts) {
  int floor_tag = 0, actor_tag = 0;
  ColliderId trig = StaticBox({0, 0}, {16, 16}, true, kFloor, &floor_tag);
  BodyId body = w.CreateBody({.type = BodyType::Dynamic, .position = {-40, 0}});
  ColliderId solid = w.AddBox(body, {.size = {12, 12}, .layer = kActor, .user = &actor_tag});
  auto overlapping = [&] { return std::fabs(w.BodyPosition(body).x) < 8 + 6; };

  int begins = 0;
  auto run = [&](float vx, int steps) {
    for (int i = 0; i < steps; ++i) {
      w.SetVelocity(body, {vx, 0});
      bool before = overlapping();
      w.Step(kDt);
      const auto& began = w.BeganContacts();
      if (!began.empty()) {
        ASSERT_EQ(began.size(), 1u);
        EXPECT_EQ(began[0].trigger, trig);
        EXPECT_EQ(began[0].other, solid);
        EXPECT_EQ(began[0].trigger_user, &floor_tag);
        EXPECT_EQ(began[0].other_user, &actor_tag);
        EXPECT_FALSE(before);
        EXPECT_TRUE(overlapping());
        ++begins;
      }
    }
  };
  run(64, 35);  // enters and comes to the middle
  run(0, 60);   // stays inside
  EXPECT_EQ(begins, 1);
  run(64, 30);  // leaves
  EXPECT_FALSE(overlapping());
  EXPECT_EQ(begins, 1);
  run(-64, 30);  // comes back
  EXPECT_TRUE(overlapping());
  EXPECT_EQ(begins, 2);
}

TEST_F(PhysicsTest, StaticTriggerAgainstStaticWall) {
  struct Case {
    float wall_x;
    bool trigger_first;
    int begins;
  };
  const Case cases[] = {
      {0, true, 1},     {0, false, 1},    // a wall on the cell
      {15.5f, true, 1},                   // half a unit into it
      {16, true, 0},    {16, false, 0},   // the neighbouring cell: edges touch, no overlap
      {16.001f, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wall_x << " " << c.trigger_first);
    PhysicsWorld world;
    auto make = [&](bool trigger) {
      BodyId b = world.CreateBody({.type = BodyType::Static, .position = {trigger ? 0.0f : c.wall_x, 0}});
      return world.AddBox(b, {.size = {16, 16}, .is_trigger = trigger, .layer = trigger ? kFloor : kWall});
    };
    ColliderId a = make(c.trigger_first), b = make(!c.trigger_first);
    ColliderId trig = c.trigger_first ? a : b;
    int n = 0;
    for (int i = 0; i < 5; ++i) {
      world.Step(kDt);
      for (const TriggerContact& tc : world.BeganContacts()) {
        EXPECT_EQ(tc.trigger, trig);
        EXPECT_EQ(i, 0);  // reported on the first step
        ++n;
      }
    }
    EXPECT_EQ(n, c.begins);
  }
}

TEST_F(PhysicsTest, SwitchingAColliderOnOverAnOverlapReportsABegin) {
  ColliderId wall = StaticBox({0, 0}, {16, 16}, false, kWall);
  ColliderId area = StaticBox({4, 0}, {16, 16}, true, kActor);
  w.SetColliderEnabled(area, false);
  EXPECT_EQ(StepCount(3, area, wall), 0);
  w.SetColliderEnabled(area, true);
  EXPECT_EQ(StepCount(1, area, wall), 1);
  EXPECT_EQ(StepCount(5, area, wall), 0);
  // Off and on again between two steps is a new begin too.
  w.SetColliderEnabled(area, false);
  w.SetColliderEnabled(area, true);
  EXPECT_EQ(StepCount(3, area, wall), 1);
  // The same when the other side is the one switched on.
  w.SetColliderEnabled(wall, false);
  EXPECT_EQ(StepCount(2, area, wall), 0);
  w.SetColliderEnabled(wall, true);
  EXPECT_EQ(StepCount(2, area, wall), 1);
  // A newly created collider over the trigger.
  ColliderId late = StaticBox({-2, 0}, {4, 4}, false, kWall);
  EXPECT_EQ(StepCount(2, area, late), 1);
}

TEST_F(PhysicsTest, DisabledCollidersAreInvisibleToQueriesAndContacts) {
  ColliderId wall = StaticBox({40, 0}, {16, 16}, false, kWall);
  ColliderId trig = StaticBox({40, 0}, {16, 16}, true, kFloor);
  w.SetColliderEnabled(wall, false);
  EXPECT_FALSE(w.IsColliderEnabled(wall));
  EXPECT_EQ(w.OverlapBox({40, 0}, {4, 4}, 0, Bit(kWall), hits), 0);
  EXPECT_EQ(w.OverlapCircle({40, 0}, 4, Bit(kWall), hits), 0);
  EXPECT_FALSE(w.Raycast({0, 0}, {1, 0}, 100, Bit(kWall)));
  EXPECT_EQ(StepCount(3, trig, wall), 0);

  BodyId mover = w.CreateBody({.type = BodyType::Dynamic, .position = {0, 0}});
  w.AddBox(mover, {.size = {12, 12}, .layer = kActor});
  for (int i = 0; i < 100; ++i) {
    w.SetVelocity(mover, {64, 0});
    w.Step(kDt);
  }
  EXPECT_GT(w.BodyPosition(mover).x, 100);  // went through the switched-off wall

  w.SetColliderEnabled(wall, true);
  EXPECT_EQ(Found((w.OverlapBox({40, 0}, {4, 4}, 0, Bit(kWall), hits), hits)),
            std::vector<ColliderId>{wall});
  EXPECT_EQ(w.Raycast({0, 0}, {1, 0}, 100, Bit(kWall))->collider, wall);
}

TEST_F(PhysicsTest, LayerMasksFilterQueries) {
  ColliderId a = StaticBox({0, 0}, {16, 16}, false, 0);
  ColliderId b = StaticBox({0, 0}, {16, 16}, true, 5);
  ColliderId c = w.AddCircle(w.CreateBody({.type = BodyType::Dynamic, .position = {0, 0}}), {.radius = 6, .layer = 31});
  struct Case {
    uint32_t mask;
    std::vector<ColliderId> want;
  };
  const Case cases[] = {
      {kAll, {a, b, c}}, {Bit(5) | Bit(31), {b, c}}, {Bit(31), {c}}, {Bit(0), {a}}, {Bit(7), {}}, {0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mask);
    w.OverlapBox({0, 0}, {2, 2}, 0, k.mask, hits);
    EXPECT_EQ(Found(hits), k.want);
    // Static and moving colliders are filed apart: the any-hit query looks in both.
    EXPECT_EQ(w.AnyOverlapBox({0, 0}, {2, 2}, 0, k.mask), !k.want.empty());
    w.OverlapCircle({1, 1}, 1, k.mask, hits);
    EXPECT_EQ(Found(hits), k.want);
    auto hit = w.Raycast({-50, 0}, {1, 0}, 100, k.mask);
    ASSERT_EQ(hit.has_value(), !k.want.empty());
    if (hit) {
      EXPECT_EQ(hit->collider, k.want[0]);  // a and b tie: the first created wins
    }
  }
}

TEST_F(PhysicsTest, QueriesTestTheExactShapes) {
  ColliderId circle =
      w.AddCircle(w.CreateBody({.type = BodyType::Static, .position = {0, 0}}), {.radius = 8, .layer = kWall});
  ColliderId box = StaticBox({100, 0}, {16, 16}, false, kWall);
  struct Case {
    const char* what;
    Vec2 centre;
    Vec2 size;  // a circle query when size.y is 0, of radius size.x
    float angle;
    std::vector<ColliderId> want;
  };
  const Case cases[] = {
      {"box over the circle's bounding-box corner only", {7.5f, 7.5f}, {2, 2}, 0, {}},
      {"box reaching into the circle", {5, 5}, {2, 2}, 0, {circle}},
      {"circle over the box corner's bounding box only", {109.5f, 9.5f}, {2, 0}, 0, {}},
      {"circle reaching the box corner", {109, 9}, {2, 0}, 0, {box}},
      {"box sharing an edge with the box", {116, 0}, {16, 16}, 0, {}},
      {"diamond whose bounds cover the corner", {109.2f, 9.2f}, {2, 2}, 45, {}},
      {"diamond poking into the side", {109.2f, 0}, {2, 2}, 45, {box}},
      {"unrotated box clear of the side", {109.2f, 0}, {2, 2}, 0, {}},
      {"15 x 3 box turned a quarter is 3 x 15", {111, 0}, {15, 3}, 90, {}},
      {"15 x 3 box unturned", {111, 0}, {15, 3}, 0, {box}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.size.y == 0)
      w.OverlapCircle(c.centre, c.size.x, kAll, hits);
    else
      w.OverlapBox(c.centre, c.size, c.angle, kAll, hits);
    EXPECT_EQ(Found(hits), c.want);
    if (c.size.y != 0) {
      EXPECT_EQ(w.AnyOverlapBox(c.centre, c.size, c.angle, kAll), !c.want.empty());
    }
  }
}

TEST_F(PhysicsTest, QueriesFindCollidersOfAnySizeAnywhere) {
  struct Case {
    const char* what;
    Vec2 pos, size, query, query_size;
    bool found;
  };
  const Case cases[] = {
      {"point just inside", {0, 0}, {64, 64}, {31, 0}, {0, 0}, true},
      {"point on the edge", {0, 0}, {64, 64}, {32, 0}, {0, 0}, false},
      {"point on a cell border inside", {32, 32}, {64, 64}, {32, 32}, {0, 0}, true},
      {"negative corner", {-48, -48}, {16, 16}, {-40, -40}, {1, 1}, true},
      {"huge collider", {-1000, -1000}, {4000, 4000}, {900, 900}, {2, 2}, true},
      {"huge collider, query outside", {-1000, -1000}, {4000, 4000}, {1001.5f, 0}, {2, 2}, false},
      {"query and collider over several cells", {0, 0}, {64, 64}, {10, 10}, {100, 100}, true},
      {"huge query", {0, 0}, {16, 16}, {3000, 0}, {8000, 8000}, true},
      {"far away, overlapping", {100000, 48}, {16, 16}, {100015, 48}, {16, 16}, true},
      {"far away, neighbouring cell", {100000, 48}, {16, 16}, {100016, 48}, {16, 16}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhysicsWorld world;
    world.AddBox(world.CreateBody({.type = BodyType::Static, .position = {c.pos.x + 20000, c.pos.y}}),
                 {.size = {16, 16}, .layer = 0});
    ColliderId id = world.AddBox(world.CreateBody({.type = BodyType::Static, .position = c.pos}),
                                 {.size = c.size, .is_trigger = true, .layer = 0});
    world.OverlapBox(c.query, c.query_size, 0, kAll, hits);
    EXPECT_EQ(Found(hits), c.found ? std::vector<ColliderId>{id} : std::vector<ColliderId>{});
    EXPECT_EQ(world.AnyOverlapBox(c.query, c.query_size, 0, Bit(0)), c.found);
    world.SetColliderEnabled(id, false);
    EXPECT_EQ(world.OverlapBox(c.query, c.query_size, 0, kAll, hits), 0);
    EXPECT_FALSE(world.AnyOverlapBox(c.query, c.query_size, 0, kAll));
  }

  // A body walking across many cells is found where it is and nowhere else; a huge trigger makes
  // contacts like any other.
  BodyId walker = w.CreateBody({.type = BodyType::Dynamic, .position = {0, 0}});
  ColliderId body = w.AddBox(walker, {.size = {12, 12}, .layer = kActor});
  ColliderId zone = StaticBox({3000, 0}, {4000, 100}, true, kFloor);
  int begins = 0;
  for (int i = 0; i < 100; ++i) {
    Vec2 before = w.BodyPosition(walker);
    w.SetVelocity(walker, {1600, 0});
    begins += StepCount(1, zone, body);
    Vec2 now = w.BodyPosition(walker);
    ASSERT_EQ(Found((w.OverlapBox(now, {2, 2}, 0, Bit(kActor), hits), hits)), std::vector<ColliderId>{body});
    EXPECT_EQ(w.OverlapBox(before, {2, 2}, 0, Bit(kActor), hits), 0);
  }
  EXPECT_EQ(begins, 1);
  EXPECT_GT(w.BodyPosition(walker).x, 1000 + 8 + 6);  // well inside the zone
}

// The grids find every collider however many share a cell and wherever the cells in use lie:
// a crowd in one cell, cells taken in turn further left, right, below and above, cells too far
// apart to keep by place; with some removed and put back.
TEST_F(PhysicsTest, CollidersAreFoundHoweverManyShareACellAndWhereverTheyLie) {
  struct Case {
    const char* what;
    std::vector<Vec2> at;
  };
  std::vector<Vec2> crowd, spreading, far;
  for (int i = 0; i < 8; ++i) crowd.push_back({1.5f + 1.8f * float(i), 5});
  for (int i = 1; i <= 12; ++i) {
    const float d = 24.0f * float(i);
    spreading.push_back(i % 4 == 0 ? Vec2{-d, 3} : i % 4 == 1 ? Vec2{d, 3} : i % 4 == 2 ? Vec2{3, -d} : Vec2{3, d});
  }
  for (int i = 0; i < 6; ++i) far.push_back({(i % 2 ? 5.0e5f : -5.0e5f) + float(i) * 40, float(i % 3 - 1) * 4.0e5f});
  far.push_back({7, 7});
  const Case cases[] = {{"a crowd in one cell", crowd}, {"cells spreading every way", spreading}, {"cells far apart", far}};
  for (const Case& c : cases) {
    for (BodyType type : {BodyType::Static, BodyType::Kinematic}) {
      SCOPED_TRACE(std::string(c.what) + (type == BodyType::Static ? ", static" : ", moving"));
      PhysicsWorld world;
      auto add = [&](Vec2 p) {
        return world.AddBox(world.CreateBody({.type = type, .position = p}), {.size = {1, 1}, .layer = kWall});
      };
      std::vector<ColliderId> ids;
      std::vector<bool> there;
      auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (size_t i = 0; i < ids.size(); ++i) {
          world.OverlapBox(c.at[i], {0.5f, 0.5f}, 0, kAll, hits);
          EXPECT_EQ(Found(hits), there[i] ? std::vector<ColliderId>{ids[i]} : std::vector<ColliderId>{}) << i;
          EXPECT_EQ(world.AnyOverlapBox(c.at[i], {0.5f, 0.5f}, 0, Bit(kWall)), bool(there[i])) << i;
          EXPECT_FALSE(world.AnyOverlapBox(c.at[i] + Vec2{0.9f, 0}, {0.5f, 0.5f}, 0, Bit(kWall))) << i;
        }
      };
      for (Vec2 p : c.at) {
        ids.push_back(add(p));
        there.push_back(true);
        check("added one");
      }
      // Out: the third, the last, the first, the fourth, and so on down to two.
      for (size_t n = 0; n + 2 < ids.size(); ++n) {
        const size_t i = n % 3 == 0 ? 2 + n / 3 : n % 3 == 1 ? ids.size() - 1 - n / 3 : n / 3;
        if (!there[i]) continue;
        world.RemoveCollider(ids[i]);
        there[i] = false;
        check("removed one");
      }
      for (size_t i = 0; i < ids.size(); ++i)
        if (!there[i]) {
          ids[i] = add(c.at[i]);
          there[i] = true;
        }
      check("put back");
    }
  }
}

// A box clear of some layers and over others answers what the two any-hit queries answer: over
// static and moving colliders, boxes and circles, ones too big to file by cell, queries of a
// few cells or a great many, turned or not, with layers in both masks, in neither, or masks of
// nothing at all.
TEST_F(PhysicsTest, AClearOfQueryAnswersAsTheTwoQueriesDo) {
  std::mt19937 rng(77);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  for (BodyType type : {BodyType::Static, BodyType::Dynamic}) {
    SCOPED_TRACE(type == BodyType::Static ? "static" : "moving");
    PhysicsWorld world;
    for (int i = 0; i < 300; ++i) {
      const Vec2 p{16.0f * float(pick(40)) + 8, 16.0f * float(pick(12)) + 8};
      BodyId b = world.CreateBody({.type = i % 3 ? BodyType::Static : type, .position = p});
      const int layer = pick(4);
      if (i % 7 == 0)
        world.AddCircle(b, {.radius = uniform(2, 12), .is_trigger = i % 2 == 0, .layer = layer});
      else
        world.AddBox(b, {.size = i == 5 ? Vec2{4000, 30} : Vec2{uniform(4, 16), uniform(4, 16)}, .is_trigger = i % 2 == 0,
                         .layer = layer});
    }
    int clear = 0, blocked = 0, nothing = 0;  // answers: yes; no, something of clear_of; no, nothing of mask
    for (int q = 0; q < 4000; ++q) {
      const Vec2 centre{uniform(-20, 680), uniform(-20, 210)};
      const Vec2 size = q % 50 == 0 ? Vec2{uniform(1, 3000), uniform(1, 3000)} : Vec2{uniform(0, 20), uniform(0, 20)};
      const float angle = q % 9 == 0 ? uniform(0, 360) : q % 13 == 0 ? 90.0f : 0.0f;
      const uint32_t mask = uint32_t(pick(16)), clear_of = uint32_t(pick(16));
      const bool expect = !world.AnyOverlapBox(centre, size, angle, clear_of) && world.AnyOverlapBox(centre, size, angle, mask);
      ASSERT_EQ(world.AnyOverlapBoxClearOf(centre, size, angle, mask, clear_of), expect)
          << q << ": at " << centre.x << "," << centre.y << " size " << size.x << "," << size.y << " angle " << angle
          << " mask " << mask << " clear of " << clear_of;
      (expect ? clear : world.AnyOverlapBox(centre, size, angle, clear_of) ? blocked : nothing) += 1;
    }
    // Every kind of answer came up often.
    EXPECT_GT(clear, 400);
    EXPECT_GT(blocked, 400);
    EXPECT_GT(nothing, 400);
  }
}

TEST_F(PhysicsTest, RaycastHitsTheNearestInTheMask) {
  int wall_tag = 0;
  ColliderId near_trigger = StaticBox({10, 0}, {4, 4}, true, kFloor);
  ColliderId wall = StaticBox({20, 0}, {8, 8}, false, kWall, &wall_tag);
  StaticBox({40, 0}, {8, 8}, false, kWall);
  ColliderId round =
      w.AddCircle(w.CreateBody({.type = BodyType::Static, .position = {0, 30}}), {.radius = 5, .layer = kWall});

  auto hit = w.Raycast({0, 0}, {5, 0}, 100, Bit(kWall));  // direction needs not be unit length
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, wall);
  EXPECT_EQ(hit->user, &wall_tag);
  EXPECT_NEAR(hit->point.x, 16, 1e-4);
  EXPECT_NEAR(hit->point.y, 0, 1e-4);
  EXPECT_EQ(hit->normal, Vec2(-1, 0));
  EXPECT_NEAR(hit->fraction, 0.16f, 1e-6);

  EXPECT_EQ(w.Raycast({0, 0}, {1, 0}, 100, Bit(kFloor) | Bit(kWall))->collider, near_trigger);
  EXPECT_FALSE(w.Raycast({0, 0}, {5, 0}, 15.9f, Bit(kWall)));  // ends short of the wall
  EXPECT_FALSE(w.Raycast({0, 0}, {0, 0}, 100, kAll));        // no direction
  EXPECT_FALSE(w.Raycast({0, 0}, {1, 0}, 0, kAll));

  hit = w.Raycast({0, 0}, {0, 1}, 100, Bit(kWall));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, round);
  EXPECT_NEAR(hit->point.y, 25, 1e-4);
  EXPECT_NEAR(hit->normal.y, -1, 1e-5);

  hit = w.Raycast({20, 1}, {1, 0}, 100, Bit(kWall));  // starts inside the wall
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, wall);
  EXPECT_EQ(hit->fraction, 0);
  EXPECT_EQ(hit->normal, Vec2(-1, 0));

  hit = w.Raycast({60, 0}, {-1, 0}, 100, Bit(kWall));  // from the other side
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.x, 44, 1e-4);
  EXPECT_EQ(hit->normal, Vec2(1, 0));
}

TEST_F(PhysicsTest, TeleportedTriggerBeginsOverlapping) {
  for (BodyType type : {BodyType::Static, BodyType::Kinematic, BodyType::Dynamic}) {
    SCOPED_TRACE(int(type));
    PhysicsWorld world;
    BodyId chunk_body = world.CreateBody({.type = BodyType::Static, .position = {100, 0}});
    ColliderId chunk = world.AddBox(chunk_body, {.size = {16, 16}, .layer = kWall});
    BodyId sensor_body = world.CreateBody({.type = type, .position = {0, 0}});
    ColliderId sensor = world.AddBox(sensor_body, {.size = {10, 200}, .is_trigger = true, .layer = kActor});
    auto step = [&] {
      world.Step(kDt);
      int n = 0;
      for (const TriggerContact& c : world.BeganContacts()) {
        EXPECT_EQ(c.trigger, sensor);
        EXPECT_EQ(c.other, chunk);
        ++n;
      }
      return n;
    };
    EXPECT_EQ(step(), 0);
    world.SetBodyPosition(sensor_body, {100, 0});
    EXPECT_EQ(step(), 1);
    for (float x = 101; x < 105; x += 1) {  // moved along every frame while still over it
      world.SetBodyPosition(sensor_body, {x, 0});
      EXPECT_EQ(step(), 0);
    }
    world.SetBodyPosition(sensor_body, {0, 0});
    EXPECT_EQ(step(), 0);
    world.SetBodyPosition(sensor_body, {95, 0});
    EXPECT_EQ(step(), 1);
  }
}

TEST_F(PhysicsTest, EveryBodyTypePairMakesTriggerContactsOnce) {
  const BodyType types[] = {BodyType::Static, BodyType::Kinematic, BodyType::Dynamic};
  for (BodyType tt : types)
    for (BodyType ot : types)
      for (bool other_trigger : {false, true}) {
        SCOPED_TRACE(testing::Message() << int(tt) << int(ot) << other_trigger);
        PhysicsWorld world;
        BodyId tb = world.CreateBody({.type = tt, .position = {0, 0}});
        ColliderId trig = world.AddBox(tb, {.size = {16, 16}, .is_trigger = true, .layer = kFloor});
        BodyId ob = world.CreateBody({.type = ot, .position = {50, 0}});
        ColliderId other = world.AddCircle(ob, {.radius = 4, .is_trigger = other_trigger, .layer = kActor});
        world.Step(kDt);
        EXPECT_TRUE(world.BeganContacts().empty());
        world.SetBodyPosition(ob, {8, 0});
        int n = 0;
        for (int i = 0; i < 4; ++i) {
          world.Step(kDt);
          for (const TriggerContact& c : world.BeganContacts()) {
            EXPECT_EQ(c.trigger, trig);  // created first when both are triggers
            EXPECT_EQ(c.other, other);
            ++n;
          }
        }
        EXPECT_EQ(n, 1);
      }
}

TEST_F(PhysicsTest, CollidersOfOneBodyNeverPair) {
  BodyId b = w.CreateBody({.type = BodyType::Dynamic, .position = {0, 0}});
  ColliderId body = w.AddBox(b, {.size = {12, 12}, .layer = kActor});
  ColliderId hitbox = w.AddBox(b, {.size = {8, 8}, .offset = {4, 0}, .is_trigger = true, .layer = kActor});
  EXPECT_EQ(StepCount(3, body, hitbox), 0);
  EXPECT_EQ(w.OverlapBox({8, 0}, {1, 1}, 0, kAll, hits), 1);  // the offset hitbox, in the world
  EXPECT_EQ(Found(hits), std::vector<ColliderId>{hitbox});
}

TEST_F(PhysicsTest, LayerMatrixDecidesTriggerPairsToo) {
  w.SetLayerCollision(kFloor, kActor, false);
  ColliderId floor = StaticBox({0, 0}, {16, 16}, true, kFloor);
  ColliderId actor = Box(BodyType::Dynamic, {2, 0}, {12, 12}, false, kActor);
  EXPECT_EQ(StepCount(3, floor, actor), 0);
  w.SetLayerCollision(kFloor, kActor, true);
  EXPECT_EQ(StepCount(3, floor, actor), 1);
  w.SetColliderLayer(actor, kWall);  // still colliding with the floor layer: the pair goes on
  EXPECT_EQ(StepCount(2, floor, actor), 0);
  w.SetLayerCollision(kFloor, kWall, false);
  EXPECT_EQ(StepCount(2, floor, actor), 0);
  w.SetColliderLayer(actor, kActor);
  EXPECT_EQ(StepCount(2, floor, actor), 1);
}

// Queries pass over colliders of other layers by the layer they were filed under: a collider
// moved to another layer is found under that layer only, in either grid, and goes from it when
// removed.
TEST_F(PhysicsTest, ACollidersNewLayerIsTheOneQueriesSee) {
  for (BodyType type : {BodyType::Static, BodyType::Dynamic}) {
    SCOPED_TRACE(type == BodyType::Static ? "static" : "dynamic");
    ColliderId c = Box(type, {40, 40}, {16, 16}, false, kWall);
    ColliderId big = Box(type, {0, 0}, {40000, 40}, true, kWall);  // too big for the grid's cells
    w.SetColliderLayer(c, kActor);
    w.SetColliderLayer(big, kFloor);
    EXPECT_FALSE(w.AnyOverlapBox({40, 40}, {4, 4}, 0, Bit(kWall)));
    EXPECT_TRUE(w.AnyOverlapBox({40, 40}, {4, 4}, 0, Bit(kActor)));
    EXPECT_EQ(w.OverlapBox({40, 40}, {4, 4}, 0, Bit(kActor), hits), 1);
    EXPECT_FALSE(w.AnyOverlapBox({1500, 0}, {4, 4}, 0, Bit(kWall)));
    EXPECT_TRUE(w.AnyOverlapBox({1500, 0}, {4, 4}, 0, Bit(kFloor)));
    w.RemoveCollider(c);
    w.RemoveCollider(big);
    EXPECT_FALSE(w.AnyOverlapBox({40, 40}, {4, 4}, 0, kAll));
    EXPECT_FALSE(w.AnyOverlapBox({1500, 0}, {4, 4}, 0, kAll));
    EXPECT_EQ(w.OverlapBox({40, 40}, {4, 4}, 0, kAll, hits), 0);
  }
}

TEST_F(PhysicsTest, ResultsFollowCreationOrderAndRunsRepeat) {
  ColliderId a = StaticBox({0, 0}, {16, 16}, false, kWall);
  ColliderId b = StaticBox({3, 0}, {16, 16}, false, kWall);
  ColliderId c = StaticBox({-3, 0}, {16, 16}, true, kWall);
  w.RemoveCollider(a);
  ColliderId d = StaticBox({0, 3}, {16, 16}, false, kWall);  // takes a's slot, created last
  EXPECT_EQ(d.index, a.index);
  EXPECT_FALSE(w.IsColliderAlive(a));
  EXPECT_EQ((w.OverlapBox({0, 0}, {1, 1}, 0, kAll, hits), Found(hits)),
            (std::vector<ColliderId>{b, c, d}));

  // The same calls twice give the same motion and the same contacts in the same order.
  auto run = [](std::vector<float>& trace) {
    PhysicsWorld world;
    world.SetLayerCollision(kActor, kActor, false);
    for (int i = 0; i < 10; ++i) {
      world.AddBox(world.CreateBody({.type = BodyType::Static, .position = {i * 16.0f, 0}}),
                   {.size = {16, 16}, .is_trigger = true, .layer = kFloor});
      world.AddBox(world.CreateBody({.type = BodyType::Static, .position = {i * 16.0f, 16}}),
                   {.size = {16, 16}, .layer = kWall});
    }
    std::vector<BodyId> movers;
    for (int i = 0; i < 6; ++i) {
      movers.push_back(world.CreateBody({.type = BodyType::Dynamic, .position = {i * 20.0f, 2.0f * i}}));
      world.AddBox(movers.back(), {.size = {12, 12}, .layer = kActor});
    }
    for (int s = 0; s < 120; ++s) {
      for (size_t i = 0; i < movers.size(); ++i)
        world.SetVelocity(movers[i], {(s / 30 + i) % 2 ? 64.0f : -64.0f, 40});
      world.Step(kDt);
      for (const TriggerContact& tc : world.BeganContacts()) {
        trace.push_back(float(tc.trigger.index));
        trace.push_back(float(tc.other.index));
      }
      for (BodyId m : movers) {
        trace.push_back(world.BodyPosition(m).x);
        trace.push_back(world.BodyPosition(m).y);
      }
    }
  };
  std::vector<float> first, second;
  run(first);
  run(second);
  EXPECT_EQ(first, second);
  EXPECT_GT(first.size(), 120u * 12);  // some contacts were made
}

TEST_F(PhysicsTest, RemovingThingsKeepsTheContactListAndDropsTheirPairs) {
  ColliderId trig = StaticBox({0, 0}, {16, 16}, true, kFloor);
  BodyId body = w.CreateBody({.type = BodyType::Dynamic, .position = {0, 0}});
  ColliderId solid = w.AddBox(body, {.size = {12, 12}, .layer = kActor});
  w.Step(kDt);
  const std::vector<TriggerContact>& began = w.BeganContacts();
  ASSERT_EQ(began.size(), 1u);
  w.DestroyBody(body);  // as a contact handler might
  ASSERT_EQ(began.size(), 1u);
  EXPECT_EQ(began[0].other, solid);
  EXPECT_FALSE(w.IsColliderEnabled(solid));
  EXPECT_FALSE(w.IsBodyAlive(body));
  EXPECT_EQ(w.ColliderCount(), 1);
  EXPECT_EQ(w.BodyCount(), 1);
  // Stale handles do nothing.
  w.SetVelocity(body, {1, 1});
  w.SetColliderEnabled(solid, true);
  w.RemoveCollider(solid);
  w.DestroyBody(body);
  EXPECT_FALSE(w.IsColliderEnabled(solid));

  BodyId again = w.CreateBody({.type = BodyType::Dynamic, .position = {0, 0}});
  ColliderId solid2 = w.AddBox(again, {.size = {12, 12}, .layer = kActor});
  EXPECT_EQ(StepCount(2, trig, solid2), 1);
  EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(PhysicsTest, BadInputIsLoggedAndRefused) {
  BodyId b = w.CreateBody({.type = BodyType::Static, .position = {0, 0}});
  const float nan = std::nanf("");
  EXPECT_FALSE(w.AddBox(b, {.size = {0, 16}, .layer = 0}).Valid());
  EXPECT_FALSE(w.AddBox(b, {.size = {nan, 16}, .layer = 0}).Valid());
  EXPECT_FALSE(w.AddBox(b, {.size = {16, 16}, .layer = 32}).Valid());
  EXPECT_FALSE(w.AddBox(b, {.size = {16, 16}, .layer = -1}).Valid());
  EXPECT_FALSE(w.AddCircle(b, {.radius = -1, .layer = 0}).Valid());
  EXPECT_FALSE(w.AddBox(BodyId{}, {.size = {16, 16}, .layer = 0}).Valid());
  EXPECT_FALSE(w.CreateBody({.type = BodyType::Dynamic, .position = {nan, 0}}).Valid());
  EXPECT_EQ(w.OverlapBox({nan, 0}, {1, 1}, 0, kAll, hits), 0);
  EXPECT_FALSE(w.Raycast({0, 0}, {nan, 1}, 10, kAll));
  w.SetBodyPosition(b, {0, nan});
  EXPECT_EQ(w.BodyPosition(b), Vec2(0, 0));
  EXPECT_EQ(ErrorCount(), 10);
  EXPECT_EQ(w.ColliderCount(), 0);
  w.Step(kDt);  // the world goes on
  EXPECT_TRUE(w.IsBodyAlive(b));
}

}  // namespace
}  // namespace plat
