// Tasks: routines with a result that another routine waits for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/diag/log.h"

using namespace plat;

namespace {

std::vector<std::string>* g_steps = nullptr;

// Counts down in game time, then answers.
Task<int> SlowAnswer(int value, float seconds) {
  g_steps->push_back("task begins");
  co_await Wait(seconds);
  g_steps->push_back("task waited");
  co_return value;
}

Task<int> Twice(int value) {
  int a = co_await SlowAnswer(value, 0.1f);
  int b = co_await SlowAnswer(value, 0.1f);
  co_return a + b;
}

Task<int> Throws() {
  co_await NextFrame();
  throw std::runtime_error("no answer");
}

// Tears the routine's owner down when told.
struct Frame {
  ~Frame() { g_steps->push_back("task frame freed"); }
};
Task<int> Held() {
  Frame f;
  co_await Wait(10);
  co_return 1;
}

class Asker : public Behaviour {
 public:
  int result = -1;
  Routine Ask(Task<int> task) {
    g_steps->push_back("routine asks");
    result = co_await std::move(task);
    g_steps->push_back("routine has " + std::to_string(result));
  }
};

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Eng().Reset();
    SetLogToStderr(false);
    g_steps = &steps;
    asker = Eng().CreateObject("asker")->AddComponent<Asker>();
  }
  void TearDown() override {
    Eng().Reset();
    g_steps = nullptr;
    SetLogToStderr(true);
  }
  std::vector<std::string> steps;
  Asker* asker = nullptr;
};

TEST_F(TaskTest, ARoutineWaitsForItsTaskInGameTimeAndGetsItsResult) {
  asker->StartRoutine(asker->Ask(SlowAnswer(7, 0.5f)));
  EXPECT_EQ(steps, (std::vector<std::string>{"routine asks", "task begins"}));
  for (int i = 0; i < 29; ++i) Eng().Step();
  EXPECT_EQ(asker->result, -1);
  for (int i = 0; i < 3; ++i) Eng().Step();
  EXPECT_EQ(asker->result, 7);
  EXPECT_EQ(steps.back(), "routine has 7");
  EXPECT_EQ(asker->RunningRoutines(), 0u);
}

TEST_F(TaskTest, TasksNestAndRunOneAfterTheOther) {
  asker->StartRoutine(asker->Ask(Twice(4)));
  for (int i = 0; i < 20 && asker->result < 0; ++i) Eng().Step();
  EXPECT_EQ(asker->result, 8);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "task waited"), 2);
}

TEST_F(TaskTest, ATaskThatThrowsIsLoggedAndGivesADefaultResult) {
  int errors = ErrorCount();
  asker->StartRoutine(asker->Ask(Throws()));
  Eng().Step();
  Eng().Step();
  EXPECT_EQ(asker->result, 0);
  EXPECT_EQ(ErrorCount(), errors + 1);
}

TEST_F(TaskTest, DestroyingTheOwnerEndsTheTaskItWaitsFor) {
  asker->StartRoutine(asker->Ask(Held()));
  Eng().Step();
  Eng().Destroy(asker->object);
  Eng().Step();
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "task frame freed"), 1);
  for (int i = 0; i < 700; ++i) Eng().Step();  // past the task's wait: nothing resumes
  EXPECT_EQ(steps.back(), "task frame freed");
}

TEST_F(TaskTest, ATaskNeverAwaitedNeverRuns) {
  { Task<int> t = SlowAnswer(1, 0); }
  EXPECT_TRUE(steps.empty());
}

}  // namespace
