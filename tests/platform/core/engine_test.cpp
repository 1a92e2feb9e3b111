// Scene objects, behaviours, the frame order, time and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/diag/log.h"

using namespace plat;

namespace {

std::vector<std::string>* g_events = nullptr;

// Records every engine call it receives, by name.
class Recorder : public Behaviour {
 public:
  std::string id = "r";
  void Awake() override { Log("awake"); }
  void Start() override { Log("start"); }
  void Update() override { Log("update"); }
  void FixedUpdate() override { Log("fixed"); }
  void OnTriggerEnter(Collider* other) override { Log("trigger:" + other->object->name); }
  void OnDestroy() override { Log("destroy"); }
  void Log(const std::string& what) {
    if (g_events) g_events->push_back(id + "." + what);
  }
};

// Spawns a child recorder from its first frame step.
class Spawner : public Behaviour {
 public:
  bool done = false;
  void Update() override {
    if (done) return;
    done = true;
    struct NewRecorder : Recorder {
      NewRecorder() { id = "new"; }
    };
    Eng().CreateObject("spawned")->AddComponent<NewRecorder>();
  }
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Eng().Reset();
    SetLogToStderr(false);
    g_events = &events;
  }
  void TearDown() override {
    Eng().Reset();
    g_events = nullptr;
    SetLogToStderr(true);
  }
  std::vector<std::string> events;
  int Count(const std::string& e) const { return int(std::count(events.begin(), events.end(), e)); }
};

TEST_F(EngineTest, ShownOnlyWhenAllAncestorsAreShown) {
  Object* a = Eng().CreateObject("a");
  Object* b = Eng().CreateObject("b", a);
  Object* c = Eng().CreateObject("c", b);
  c->tag = "Coin";
  EXPECT_TRUE(c->ActiveInHierarchy());
  a->SetActive(false);
  EXPECT_TRUE(c->ActiveSelf());
  EXPECT_FALSE(c->ActiveInHierarchy());
  EXPECT_EQ(Eng().FindWithTag("Coin"), nullptr);  // hidden objects are not found
  a->SetActive(true);
  EXPECT_EQ(Eng().FindWithTag("Coin"), c);
  EXPECT_EQ(Eng().FindWithTag("coin"), nullptr);  // tags compare exactly
  EXPECT_EQ(c->Root(), a);
  EXPECT_EQ(a->Child(0), b);
  EXPECT_EQ(a->Child(1), nullptr);
  EXPECT_EQ(a->Child(-1), nullptr);
}

TEST_F(EngineTest, ReparentingAndDetachingKeepTheWorldPosition) {
  Object* parent = Eng().CreateObject("parent");
  parent->SetPosition({100, 50, 0});
  parent->SetLocalScale({2, 2, 1});
  parent->SetRotationY(180);
  Object* child = Eng().CreateObject("child");
  child->SetPosition({10, 20, 0});
  child->SetParent(parent);
  EXPECT_FLOAT_EQ(child->Position().x, 10);
  EXPECT_FLOAT_EQ(child->Position().y, 20);
  EXPECT_FLOAT_EQ(child->LocalPosition().x, 45);  // mirrored and halved: (100 - 10) / 2
  EXPECT_FLOAT_EQ(child->LossyScale().x, 1);
  parent->Translate({5, 0, 0});
  EXPECT_FLOAT_EQ(child->Position().x, 15);  // children travel with their parent
  child->SetParent(nullptr);
  EXPECT_FLOAT_EQ(child->Position().x, 15);
  EXPECT_FLOAT_EQ(child->Position().y, 20);
  EXPECT_EQ(parent->ChildCount(), 0);
  EXPECT_FALSE(child->Mirrored());
}

// A turn keeping some children in place leaves everything exactly as taking them off to the top
// of the scene, turning and putting them back does: the same bits of every position, facing and
// scale (the round trip rounds), the same order of children, the same shown state.
TEST_F(EngineTest, ATurnKeepingChildrenMatchesTakingThemOffAndPuttingThemBack) {
  struct Case {
    const char* what;
    float from, to;           // the turner's facing before and the turn asked
    Vec3 turner_scale;
    bool grandparent_turned;  // the turner hangs below a turned, scaled object
    bool turner_hidden;
    int kept;                 // 0: both sides; 1: one and a null; 2: one twice; 3: one not a child
  };
  const Case cases[] = {
      {"turns round", 0, 180, {1, 1, 1}, false, false, 0},
      {"turns back", 180, 0, {1, 1, 1}, false, false, 0},
      {"already facing that way", 180, 180, {1, 1, 1}, false, false, 0},
      {"scaled", 0, 180, {2.5f, 0.75f, 1}, false, false, 0},
      {"below a turned, scaled object", 180, 0, {1, 1, 1}, true, false, 0},
      {"hidden", 0, 180, {1, 1, 1}, false, true, 0},
      {"one side and a null", 0, 180, {1, 1, 1}, false, false, 1},
      {"one side twice", 0, 180, {1, 1, 1}, false, false, 2},
      {"one kept that is not a child", 0, 180, {1, 1, 1}, false, false, 3},
  };
  struct Tree {
    Object* top;
    Object* turner;
    std::vector<Object*> children;  // w, a, s, d
    Object* stranger;
  };
  auto build = [](const Case& c) {
    Tree t;
    t.top = Eng().CreateObject("top");
    t.top->SetPosition({1000.3f, -7.1f, 0});
    if (c.grandparent_turned) {
      t.top->SetRotationY(180);
      t.top->SetLocalScale({1.5f, 1, 1});
    }
    t.turner = Eng().CreateObject("turner", t.top);
    t.turner->SetLocalPosition({333.7f, 81.3f, 0});
    t.turner->SetLocalScale(c.turner_scale);
    t.turner->SetRotationY(c.from);
    const Vec3 at[4] = {{0, 16.1f, 0}, {-16.3f, 0.7f, 0}, {0.2f, -16, 0}, {16.9f, 0.1f, 0}};
    for (int i = 0; i < 4; ++i) {
      t.children.push_back(Eng().CreateObject("dir" + std::to_string(i), t.turner));
      t.children.back()->SetLocalPosition(at[i]);
    }
    t.children[3]->SetRotationY(180);
    t.children[3]->SetLocalScale({1, 3, 1});
    t.stranger = Eng().CreateObject("stranger");
    t.stranger->SetPosition({5.3f, 9.9f, 0});
    if (c.turner_hidden) t.turner->SetActive(false);
    return t;
  };
  auto kept = [](const Case& c, const Tree& t) -> std::vector<Object*> {
    switch (c.kept) {
      case 1: return {t.children[1], nullptr};
      case 2: return {t.children[1], t.children[1]};
      case 3: return {t.children[1], t.stranger};
      default: return {t.children[1], t.children[3]};
    }
  };
  auto same = [](Object* a, Object* b, const char* what) {
    SCOPED_TRACE(what);
    const Vec3 pa = a->Position(), pb = b->Position(), la = a->LocalPosition(), lb = b->LocalPosition();
    const Vec3 sa = a->LocalScale(), sb = b->LocalScale();
    EXPECT_EQ(std::vector<float>({pa.x, pa.y, la.x, la.y, sa.x, sa.y, a->RotationY()}),
              std::vector<float>({pb.x, pb.y, lb.x, lb.y, sb.x, sb.y, b->RotationY()}));
    EXPECT_EQ(a->ActiveInHierarchy(), b->ActiveInHierarchy());
    EXPECT_EQ(a->Parent() ? a->Parent()->name : "", b->Parent() ? b->Parent()->name : "");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Eng().Reset();
    Tree round_trip = build(c), direct = build(c);
    const std::vector<Object*> by_hand = kept(c, round_trip);
    for (Object* o : by_hand)
      if (o) o->SetParent(nullptr);
    round_trip.turner->SetRotationY(c.to);
    for (Object* o : by_hand)
      if (o) o->SetParent(round_trip.turner);
    const std::vector<Object*> k = kept(c, direct);
    direct.turner->SetRotationYKeeping(c.to, {k[0], k[1]});
    same(round_trip.turner, direct.turner, "turner");
    for (int i = 0; i < 4; ++i) same(round_trip.children[size_t(i)], direct.children[size_t(i)], "a child");
    same(round_trip.stranger, direct.stranger, "stranger");
    ASSERT_EQ(round_trip.turner->ChildCount(), direct.turner->ChildCount());
    for (int i = 0; i < direct.turner->ChildCount(); ++i)
      EXPECT_EQ(round_trip.turner->Child(i)->name, direct.turner->Child(i)->name) << i;
  }
}

// Shown state and world positions are kept between questions; every change up the chain must
// still show at once, however far up, whatever was asked before.
TEST_F(EngineTest, KeptAnswersFollowEveryChangeUpTheChain) {
  Object* top = Eng().CreateObject("top");
  Object* mid = Eng().CreateObject("mid", top);
  Object* leaf = Eng().CreateObject("leaf", mid);
  leaf->SetLocalPosition({1, 2, 0});
  // Ask the leaf only, never the middle, then change things above both.
  const struct {
    const char* what;
    std::function<void()> change;
    Vec3 leaf_position;
    bool leaf_shown;
  } cases[] = {
      {"top moves", [&] { top->SetPosition({10, 0, 0}); }, {11, 2, 0}, true},
      {"top scales", [&] { top->SetLocalScale({2, 1, 1}); }, {12, 2, 0}, true},
      {"top turns", [&] { top->SetRotationY(180); }, {8, 2, 0}, true},
      {"middle moves locally", [&] { mid->SetLocalPosition({1, 0, 0}); }, {6, 2, 0}, true},
      {"top hidden", [&] { top->SetActive(false); }, {6, 2, 0}, false},
      {"middle hidden too, top shown", [&] { mid->SetActive(false), top->SetActive(true); }, {6, 2, 0}, false},
      {"middle shown", [&] { mid->SetActive(true); }, {6, 2, 0}, true},
      {"middle leaves top, keeping its place", [&] { mid->SetParent(nullptr); }, {6, 2, 0}, true},
      {"middle moves on its own", [&] { mid->Translate({0, 5, 0}); }, {6, 7, 0}, true},
      {"middle joins a hidden parent without keeping its place",
       [&] {
         top->SetActive(false);
         mid->SetParent(top, false);
       },
       {-2, 7, 0}, false},  // its own mirrored, doubled place inside the mirrored, doubled top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    (void)leaf->Position(), (void)leaf->ActiveInHierarchy();
    c.change();
    EXPECT_FLOAT_EQ(leaf->Position().x, c.leaf_position.x);
    EXPECT_FLOAT_EQ(leaf->Position().y, c.leaf_position.y);
    EXPECT_EQ(leaf->ActiveInHierarchy(), c.leaf_shown);
  }
  // A moved object that goes before the next physics step leaves nothing behind to sync.
  leaf->AddComponent<BoxCollider>();
  const Ref<Object> gone(leaf);
  top->SetActive(true);
  top->Translate({1, 0, 0});
  Eng().Destroy(mid);
  Eng().Step();
  EXPECT_EQ(gone.get(), nullptr) << "children go with their parent";
  Eng().Step();
}

TEST_F(EngineTest, FrameOrderIsPhysicsThenStartThenUpdateThenRoutines) {
  Object* o = Eng().CreateObject("o");
  auto* r = o->AddComponent<Recorder>();
  struct Waiter : Behaviour {
    Routine Run() {
      co_await Wait(0);
      if (g_events) g_events->push_back("routine");
    }
    void Start() override { StartRoutine(Run()); }
  };
  o->AddComponent<Waiter>();
  (void)r;
  EXPECT_EQ(events, (std::vector<std::string>{"r.awake"}));  // created: at once
  // Two frames: 2/60 s = 0.0333 s, one physics step of 0.02 s in the second frame.
  Eng().Step();
  Eng().Step();
  EXPECT_EQ(events, (std::vector<std::string>{"r.awake", "r.start", "r.update", "routine", "r.fixed", "r.update"}));
}

TEST_F(EngineTest, ObjectsCreatedDuringAFrameStartBeforeTheirFirstFrameStep) {
  Eng().CreateObject("spawner")->AddComponent<Spawner>();
  Eng().Step();
  EXPECT_EQ(events, (std::vector<std::string>{"new.awake"}));
  Eng().Step();
  EXPECT_EQ(events, (std::vector<std::string>{"new.awake", "new.start", "new.update"}));
}

TEST_F(EngineTest, HiddenObjectsWakeAndStartWhenFirstShown) {
  Object* o = Eng().CreateObject("hidden");
  o->SetActive(false);
  o->AddComponent<Recorder>();
  Eng().Step();
  EXPECT_TRUE(events.empty());
  o->SetActive(true);
  EXPECT_EQ(events, (std::vector<std::string>{"r.awake"}));
  Eng().Step();
  EXPECT_EQ(Count("r.start"), 1);
  EXPECT_EQ(Count("r.update"), 1);
  o->SetActive(false);
  Eng().Step();
  EXPECT_EQ(Count("r.update"), 1);  // hidden: no frame step
}

TEST_F(EngineTest, PhysicsStepsFollowScaledTime) {
  Eng().CreateObject("o")->AddComponent<Recorder>();
  for (int i = 0; i < 600; ++i) Eng().Step();
  EXPECT_EQ(Count("r.fixed"), 500);  // 10 s at 0.02 s
  EXPECT_EQ(Count("r.update"), 600);
  Eng().time().time_scale = 0;
  for (int i = 0; i < 60; ++i) Eng().Step();
  EXPECT_EQ(Count("r.fixed"), 500);  // none at time scale 0
  EXPECT_EQ(Count("r.update"), 660);
  EXPECT_FLOAT_EQ(Eng().time().delta_time, 0);
}

TEST_F(EngineTest, DestroyTakesEffectAtTheEndOfTheFrameWithChildren) {
  Object* parent = Eng().CreateObject("parent");
  Object* child = Eng().CreateObject("child", parent);
  auto* r = child->AddComponent<Recorder>();
  Ref<Object> ref_parent(parent), ref_child(child);
  Ref<Recorder> ref_r(r);
  Eng().Step();
  Eng().Destroy(parent);
  EXPECT_TRUE(ref_child.get());  // still there until the frame ends
  Eng().Step();
  EXPECT_FALSE(ref_parent.get());
  EXPECT_FALSE(ref_child.get());
  EXPECT_FALSE(ref_r.get());
  EXPECT_EQ(Count("r.destroy"), 1);
  EXPECT_EQ(Eng().ObjectCount(), 0u);
}

TEST_F(EngineTest, DelayedDestroyCountsScaledTime) {
  Ref<Object> o(Eng().CreateObject("o"));
  Eng().Destroy(o.get(), 0.5f);
  for (int i = 0; i < 29; ++i) Eng().Step();
  EXPECT_TRUE(o.get());
  Eng().time().time_scale = 0;
  for (int i = 0; i < 100; ++i) Eng().Step();
  EXPECT_TRUE(o.get());  // paused: the delay stands still
  Eng().time().time_scale = 1;
  Eng().Step();
  EXPECT_FALSE(o.get());
}

TEST_F(EngineTest, RoutinesWaitInScaledTimeAndEndWithTheirObject) {
  struct Ticker : Behaviour {
    int ticks = 0;
    Routine Tick() {
      while (true) {
        co_await Wait(0.1f);
        ++ticks;
      }
    }
    void Start() override { StartRoutine(Tick()); }
  };
  Object* o = Eng().CreateObject("o");
  auto* t = o->AddComponent<Ticker>();
  // Started in the first frame (t = 1/60): ticks at 0.117, 0.217, ... 0.917 s; the tenth is due
  // just after 1 s.
  for (int i = 0; i < 60; ++i) Eng().Step();
  EXPECT_EQ(t->ticks, 9);
  Eng().Step();
  EXPECT_EQ(t->ticks, 10);
  Eng().time().time_scale = 0;
  for (int i = 0; i < 120; ++i) Eng().Step();
  EXPECT_EQ(t->ticks, 10);
  Eng().time().time_scale = 2;
  for (int i = 0; i < 30; ++i) Eng().Step();  // 0.5 s real = 1 s game: ten more
  EXPECT_EQ(t->ticks, 20);
  Eng().Destroy(o);
  Eng().Step();
  EXPECT_EQ(Eng().scheduler().Pending() <= 1u, true);
  for (int i = 0; i < 30; ++i) Eng().Step();  // the dead routine never resumes (ASan would catch it)
  EXPECT_EQ(Eng().scheduler().Pending(), 0u);
}

TEST_F(EngineTest, TriggerContactsReachBothObjectsOnceAndAgainWhenShownOverlapping) {
  Object* trigger = Eng().CreateObject("trigger");
  trigger->AddComponent<BoxCollider>()->SetTrigger(true);
  auto* tr = trigger->AddComponent<Recorder>();
  tr->id = "t";
  Object* mover = Eng().CreateObject("mover");
  mover->SetPosition({100, 0, 0});
  mover->AddComponent<Body>();
  mover->AddComponent<BoxCollider>();
  auto* mr = mover->AddComponent<Recorder>();
  mr->id = "m";
  for (int i = 0; i < 6; ++i) Eng().Step();
  EXPECT_EQ(Count("t.trigger:mover"), 0);
  mover->SetPosition({4, 0, 0});  // moved by the game: the body follows
  for (int i = 0; i < 30; ++i) Eng().Step();
  EXPECT_EQ(Count("t.trigger:mover"), 1);
  EXPECT_EQ(Count("m.trigger:trigger"), 1);
  trigger->SetActive(false);
  for (int i = 0; i < 6; ++i) Eng().Step();
  trigger->SetActive(true);  // shown over something it already overlaps: a new contact
  for (int i = 0; i < 6; ++i) Eng().Step();
  EXPECT_EQ(Count("t.trigger:mover"), 2);
}

// Objects the game moves by transform take their colliders along at the next physics step,
// whether a few of them moved or most (which the engine brings along in one walk over all
// colliders), and a moved object is not taken for moved again afterwards.
TEST_F(EngineTest, MovedObjectsCarryTheirCollidersWhetherFewOrMostMoved) {
  struct Case {
    const char* what;
    std::vector<int> moved;  // of the four boxes at x = 0, 100, 200, 300
  };
  const std::vector<Case> cases = {
      {"one of four", {2}}, {"three of four", {0, 1, 3}}, {"all four", {0, 1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Eng().Reset();
    std::vector<Object*> boxes;
    for (int i = 0; i < 4; ++i) {
      boxes.push_back(Eng().CreateObject("box" + std::to_string(i)));
      boxes.back()->SetPosition({100.0f * float(i), 0, 0});
      boxes.back()->AddComponent<BoxCollider>();
    }
    auto steps = [] {  // at least one physics step (50 Hz under 60 Hz frames)
      for (int f = 0; f < 3; ++f) Eng().Step();
    };
    steps();
    for (int i : c.moved) boxes[size_t(i)]->SetPosition({100.0f * float(i), 500, 0});
    steps();
    for (int i = 0; i < 4; ++i) {
      const bool moved = std::find(c.moved.begin(), c.moved.end(), i) != c.moved.end();
      const float x = 100.0f * float(i);
      EXPECT_EQ(OverlapBoxAll({x, 500}, {4, 4}, 0, 0xFFFFFFFFu).size(), moved ? 1u : 0u) << i;
      EXPECT_EQ(OverlapBoxAll({x, 0}, {4, 4}, 0, 0xFFFFFFFFu).size(), moved ? 0u : 1u) << i;
    }
    // Moved back, all of them at once.
    for (int i = 0; i < 4; ++i) boxes[size_t(i)]->SetPosition({100.0f * float(i), 0, 0});
    steps();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(OverlapBoxAll({100.0f * float(i), 0}, {4, 4}, 0, 0xFFFFFFFFu).size(), 1u) << i;
  }
}

// After a physics step, objects on dynamic bodies take their bodies' places in the order their
// colliders joined the world. It shows with a moving child on a moving parent: a child that
// follows first is then carried on by its parent; one that follows last is where its body is.
// That order holds also for a collider that joined without a body and was rebuilt onto one
// added since, and for colliders joining after others have gone.
TEST_F(EngineTest, ObjectsFollowTheirBodiesInTheOrderTheirCollidersJoined) {
  struct Case {
    const char* what;
    bool child_first;   // the child's collider joins before the parent's
    bool child_body_later;  // the child's collider joins on a static body and is rebuilt onto a Body
    bool others_gone;   // other colliders on bodies joined and went before these two
    float child_x;      // of the child after one physics step
  };
  // The parent moves +1 in x per physics step, the child +1 in y.
  const std::vector<Case> cases = {
      {"child first, on its body from the start", true, false, false, 101},
      {"child first, rebuilt onto a body added later", true, true, false, 101},
      {"child after its parent", false, false, false, 100},
      {"child after its parent, rebuilt onto a body added later", false, true, false, 100},
      {"child first, rebuilt onto a body, after others went", true, true, true, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Eng().Reset();
    Eng().CreateObject("steps")->AddComponent<Recorder>();  // tells a physics step by its "fixed"
    if (c.others_gone) {
      for (int i = 0; i < 3; ++i) {
        Object* o = Eng().CreateObject("gone");
        o->SetPosition({-500.0f - 100.0f * float(i), 0, 0});
        o->AddComponent<Body>();
        o->AddComponent<BoxCollider>();
        Eng().Destroy(o);
      }
    }
    Eng().Step();
    Object* parent = Eng().CreateObject("parent");
    Object* child = Eng().CreateObject("child", parent);
    child->SetLocalPosition({100, 0, 0});
    auto join_child = [&] {
      if (!c.child_body_later) child->AddComponent<Body>()->SetVelocity({0, 50});
      child->AddComponent<BoxCollider>();
    };
    auto join_parent = [&] {
      parent->AddComponent<Body>()->SetVelocity({50, 0});
      parent->AddComponent<BoxCollider>();
    };
    if (c.child_first) {
      join_child();
      join_parent();
    } else {
      join_parent();
      join_child();
    }
    if (c.child_body_later) {
      child->AddComponent<Body>()->SetVelocity({0, 50});
      child->GetComponent<BoxCollider>()->SetSize({16, 16});  // rebuilt: now on the child's body
    }
    events.clear();
    while (Count("r.fixed") == 0) Eng().Step();  // one physics step (50 Hz under 60 Hz frames)
    EXPECT_NEAR(parent->Position().x, 1, 1e-4);
    EXPECT_NEAR(child->Position().x, c.child_x, 1e-4);
    EXPECT_NEAR(child->Position().y, 1, 1e-4);
  }
}

// A collider on a child of an object on a body goes where the child goes: when the body carries
// the object, when the game turns it (mirroring the child to its other side), and when a turn
// asked again changes nothing.
TEST_F(EngineTest, CollidersBelowAnObjectOnABodyFollowItsMovesAndTurns) {
  Object* walker = Eng().CreateObject("walker");
  auto* body = walker->AddComponent<Body>();
  walker->AddComponent<BoxCollider>();
  Object* arm = Eng().CreateObject("arm", walker);
  arm->SetLocalPosition({20, 0, 0});
  arm->layer = 1;  // queries for it leave out the walker's own box
  auto* arm_box = arm->AddComponent<BoxCollider>();
  arm_box->SetSize({4, 4});
  arm_box->SetTrigger(true);  // blocks nothing, the walker least
  auto arm_colliders_at = [](float x) { return OverlapBoxAll({x, 0}, {2, 2}, 0, 1u << 1).size(); };
  auto walk = [&](Vec2 velocity, int frames) {
    body->SetVelocity(velocity);
    for (int i = 0; i < frames; ++i) Eng().Step();
    body->SetVelocity({});
    for (int i = 0; i < 3; ++i) Eng().Step();  // at rest, everything brought along
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    float arm_side;  // where the arm is from the walker
  };
  const std::vector<Case> cases = {
      {"carried by its body", [&] { walk({50, 0}, 30); }, 20},
      {"turned", [&] { walker->SetRotationY(180); walk({}, 0); }, -20},
      {"turned the same way again, then carried", [&] { walker->SetRotationY(180); walk({50, 0}, 30); }, -20},
      {"turned back", [&] { walker->SetRotationY(0); walk({}, 0); }, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float before = arm->Position().x;
    c.act();
    const float x = walker->Position().x;
    EXPECT_GT(x, 20);
    EXPECT_NEAR(arm->Position().x, x + c.arm_side, 1e-3);
    EXPECT_EQ(arm_colliders_at(x + c.arm_side), 1u);
    if (std::fabs(before - (x + c.arm_side)) > 4) {
      EXPECT_EQ(arm_colliders_at(before), 0u);
    }
  }
}

TEST_F(EngineTest, OverlapQueriesSeeOnlyShownSwitchedOnCollidersOfTheMask) {
  Layers::Set({"Default", "Wall", "Floor"});
  Object* wall = Eng().CreateObject("wall");
  wall->layer = 1;
  auto* wc = wall->AddComponent<BoxCollider>();
  Object* floor = Eng().CreateObject("floor");
  floor->layer = 2;
  floor->AddComponent<BoxCollider>()->SetTrigger(true);
  auto names = [](const std::vector<Collider*>& v) {
    std::vector<std::string> out;
    for (auto* c : v) out.push_back(c->object->name);
    return out;
  };
  EXPECT_EQ(names(OverlapBoxAll({0, 0}, {4, 4}, 0, Layers::Mask({"Wall", "Floor"}))),
            (std::vector<std::string>{"wall", "floor"}));
  EXPECT_EQ(names(OverlapBoxAll({0, 0}, {4, 4}, 0, Layers::Mask({"Floor"}))), (std::vector<std::string>{"floor"}));
  wc->SetEnabled(false);
  EXPECT_TRUE(OverlapBoxAll({0, 0}, {4, 4}, 0, Layers::Mask({"Wall"})).empty());
  wc->SetEnabled(true);
  wall->SetActive(false);
  EXPECT_TRUE(OverlapBoxAll({0, 0}, {4, 4}, 0, Layers::Mask({"Wall"})).empty());
  Layers::Set({"Default"});
}

}  // namespace

namespace {
// Queues delayed calls (After) that log the frame and value they land with.
struct Caller : Behaviour {
  std::string id = "c";
  std::vector<std::string>* log = nullptr;
  void Queue(float seconds, bool value) { After<Caller, &Caller::Land>(seconds, value); }
  void Land(bool value) {
    log->push_back(id + (value ? " true @" : " false @") + std::to_string(Eng().time().frame_count));
  }
  Routine Sleep(float seconds) {
    co_await Wait(seconds);
    log->push_back(id + " routine @" + std::to_string(Eng().time().frame_count));
  }
};
}  // namespace

// The calls of one behaviour land in wake order, a routine among them where its wake falls, a
// long wait as exactly as a short one, and two calls of the same wake in the order queued.
TEST_F(EngineTest, DelayedCallsLandInWakeOrderWithRoutines) {
  auto* c = Eng().CreateObject("caller")->AddComponent<Caller>();
  c->log = &events;
  Eng().Step();  // t = 1/60
  c->Queue(0.5f, true);
  c->Queue(0.2f, false);
  c->StartRoutine(c->Sleep(0.3f));
  c->Queue(0.3f, true);  // the same wake as the routine, queued after it
  c->Queue(30.0f, false);  // past the frames the buckets' ring reaches
  c->Queue(0.5f, false);   // the same wake as the first call, queued later: lands after it
  for (int i = 0; i < 60 * 31; ++i) Eng().Step();
  EXPECT_EQ(events, (std::vector<std::string>{"c false @13", "c routine @19", "c true @19", "c true @31",
                                              "c false @31", "c false @1801"}));
  EXPECT_EQ(Eng().scheduler().Pending(), 0u);
}

// Calls of a behaviour that has stopped never run, also not for a behaviour that gets its place.
TEST_F(EngineTest, DelayedCallsOfAStoppedBehaviourNeverRun) {
  struct Case {
    const char* name;
    bool destroy;  // destroy the object, or only stop its routines
  };
  for (const Case& k : {Case{"routines stopped", false}, Case{"object destroyed", true}}) {
    SCOPED_TRACE(k.name);
    Eng().Reset();
    events.clear();
    Object* first = Eng().CreateObject("first");
    auto* a = first->AddComponent<Caller>();
    a->id = "a";
    a->log = &events;
    Eng().Step();
    for (float s : {0.2f, 0.4f, 0.6f}) a->Queue(s, true);
    if (k.destroy)
      Eng().Destroy(first);
    else
      a->StopAllRoutines();
    Eng().Step();
    auto* b = Eng().CreateObject("second")->AddComponent<Caller>();
    b->id = "b";
    b->log = &events;
    b->Queue(0.5f, false);
    if (!k.destroy) a->Queue(0.1f, true);  // a stopped behaviour may queue again
    for (int i = 0; i < 60; ++i) Eng().Step();
    std::vector<std::string> want{"b false @32"};
    if (!k.destroy) want.insert(want.begin(), "a true @8");
    EXPECT_EQ(events, want);
    EXPECT_EQ(Eng().scheduler().Pending(), 0u);
  }
}
