// The scheduler's delayed calls against its routines: one order by wake time, then by the order
// they were queued in, also where the calls' 32-bit queue order wraps round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/engine.h"

using namespace plat;

namespace {

std::vector<std::string>* g_ran = nullptr;

void Note(void* target, bool value) {
  g_ran->push_back(std::string(static_cast<const char*>(target)) + (value ? "+" : "-"));
}

Routine NoteAfter(const char* name, float seconds) {
  co_await Wait(seconds);
  g_ran->push_back(name);
}

// One thing queued: a call (with its flag) or a routine, `seconds` from game time `at`.
struct Queued {
  double at;
  const char* name;
  float seconds;
  bool routine = false;
  bool value = true;
};

struct Case {
  const char* what;
  uint64_t first_order;
  std::vector<Queued> queued;
  std::vector<double> runs;  // RunDue at these game times, in turn
  std::vector<std::string> expect;
};

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Get().Reset();
    g_ran = &ran;
  }
  void TearDown() override {
    Engine::Get().Reset();
    g_ran = nullptr;
  }
  std::vector<std::string> ran;
};

TEST_F(SchedulerTest, DelayedCallsAndRoutinesRunByWakeTimeThenQueueOrder) {
  const std::vector<Case> cases = {
      {"equal wake times from different frames run in the order they were queued", 0,
       {{0.0, "a", 1.0f}, {0.5, "b", 0.5f}, {0.25, "c", 0.75f}},
       {1.0},
       {"a+", "b+", "c+"}},
      {"a call and a routine waking together keep their queue order", 0,
       {{0.0, "r1", 0.5f, true}, {0.0, "c1", 0.5f}, {0.0, "r2", 0.5f, true}, {0.0, "c2", 0.5f, false, false}},
       {0.5},
       {"r1", "c1+", "r2", "c2-"}},
      {"an earlier wake runs first whatever the queue order", 0,
       {{0.0, "late", 2.0f}, {0.0, "early", 1.0f, true}, {0.5, "mid", 1.0f}},
       {1.0, 2.0},
       {"early", "mid+", "late+"}},
      {"nothing runs before its wake time", 0,
       {{0.0, "x", 1.0f}, {0.0, "y", 1.0f, true}},
       {0.5, 0.99},
       {}},
      {"across the 32-bit wrap of the queue order, equal wakes keep their order", (uint64_t(1) << 32) - 2,
       {{0.0, "w1", 1.0f}, {0.0, "w2", 1.0f}, {0.0, "w3", 1.0f, true}, {0.0, "w4", 1.0f}, {0.0, "w5", 1.0f}},
       {1.0},
       {"w1+", "w2+", "w3", "w4+", "w5+"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine::Get().Reset();
    ran.clear();
    Scheduler& s = Engine::Get().scheduler();
    s.SetNextOrder(c.first_order);
    std::vector<std::shared_ptr<RoutineState>> routines;
    for (const Queued& q : c.queued) {
      s.SetNow(q.at);
      if (q.routine) {
        routines.push_back(s.Start(NoteAfter(q.name, q.seconds)));
      } else {
        const uint32_t slot = s.TakeCallSlot(&Note, const_cast<char*>(q.name));
        s.ScheduleCall(slot, q.value, q.seconds);
      }
    }
    for (double t : c.runs) s.RunDue(t);
    EXPECT_EQ(ran, c.expect);
    for (const auto& r : routines) s.Kill(r);  // routines still waiting end with the case
  }
}

TEST(SchedulerCallsTest, ADroppedSlotsCallsNeverRunAndItsPlaceIsTakenAgainOnceEmpty) {
  std::vector<std::string> ran;
  g_ran = &ran;
  Scheduler s;
  static char gone[] = "gone", kept[] = "kept", again[] = "again";
  const uint32_t a = s.TakeCallSlot(&Note, gone);
  const uint32_t b = s.TakeCallSlot(&Note, kept);
  s.ScheduleCall(a, true, 0.5f);
  s.ScheduleCall(b, false, 0.5f);
  s.DropCallSlot(a);
  // The dropped slot still has a call queued: its place is not handed out yet.
  const uint32_t c = s.TakeCallSlot(&Note, again);
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  s.RunDue(0.5);
  EXPECT_EQ(ran, std::vector<std::string>({"kept-"}));
  EXPECT_EQ(s.Pending(), 0u);
  // Once its last call is gone the place is free again: two new slots take the places of the
  // two dropped ones, and the list does not grow.
  s.DropCallSlot(c);
  const uint32_t x = s.TakeCallSlot(&Note, again), y = s.TakeCallSlot(&Note, again);
  EXPECT_TRUE((x == a && y == c) || (x == c && y == a)) << x << " " << y;
  g_ran = nullptr;
}

// Hundreds of calls (more than one chunk of a bucket holds) from several queue times into the
// same two buckets, run in parts, with more queued between the parts: each run gives exactly the
// calls due by then, in (wake, queue order), against a plain sort of what was queued.
TEST(SchedulerCallsTest, CallsSharingBucketsRunInWakeThenQueueOrderAcrossPartRuns) {
  std::vector<std::string> ran;
  g_ran = &ran;
  Scheduler s;
  struct Ref {
    double wake;
    int seq;
    std::string name;
  };
  std::vector<Ref> queued;
  std::vector<std::string> names;
  names.reserve(1000);  // the calls' targets: their addresses must stay put
  std::vector<uint32_t> slots;
  int seq = 0;
  auto queue = [&](double at, float wait, bool value) {
    s.SetNow(at);
    names.push_back("c" + std::to_string(seq));
    const uint32_t slot = s.TakeCallSlot(&Note, names.back().data());
    s.ScheduleCall(slot, value, wait);
    queued.push_back({at + double(wait), seq++, names.back() + (value ? "+" : "-")});
  };
  // Wakes in [2, 2 + 13/512): frame buckets 120 and 121, some of them equal; and a few before
  // the start of time (negative waits), one of them at -0.
  for (int i = 0; i < 20; ++i) queue(0.0, -float(i % 4) * 0.25f, i % 2 == 0);
  for (int i = 0; i < 600; ++i) {
    const double at = (i / 150) * 0.125;
    queue(at, float(2.0 - at) + float(i % 13) * (1.0f / 512), i % 3 == 0);
  }
  std::vector<std::string> expect;
  size_t done = 0;
  auto run = [&](double t) {
    s.RunDue(t);
    std::vector<Ref> due;
    for (const Ref& r : queued)
      if (r.wake <= t + 1e-9 && r.seq >= 0) due.push_back(r);
    std::sort(due.begin(), due.end(), [](const Ref& a, const Ref& b) { return std::tie(a.wake, a.seq) < std::tie(b.wake, b.seq); });
    for (const Ref& r : due) expect.push_back(r.name);
    for (Ref& r : queued)
      if (r.wake <= t + 1e-9) r.seq = -1;  // ran
    done += due.size();
  };
  run(2.0 + 3.0 / 512);
  // More into the part-run buckets, from a later queue time, some waking with earlier calls.
  for (int i = 0; i < 200; ++i) queue(2.0 + 3.0 / 512, float(i % 10) * (1.0f / 512), i % 2 == 0);
  run(2.0 + 7.0 / 512);
  run(3.0);
  EXPECT_EQ(done, queued.size());
  EXPECT_EQ(ran, expect);
  EXPECT_EQ(s.Pending(), 0u);
  g_ran = nullptr;
}

}  // namespace
