// The synthesis worker: a clip asked for on the game thread never waits for the low-priority
// worker, whether the worker has not reached it yet or is making it right now.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/audio/bakery.h"

using plat::Bakery;
using plat::Pcm;

namespace {

// A clip whose first making (the worker's) stalls until released, as a worker kept off the
// processor by a busy machine would; any other making is immediate. Every making gives the
// same samples.
struct StallingRecipe {
  std::atomic<int> makings{0};
  std::atomic<bool> first_started{false};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Bakery::Recipe Get() {
    return [this] {
      if (makings++ == 0) {
        first_started = true;
        released.wait();
      }
      return std::make_shared<const Pcm>(Pcm{1, 2, 3});
    };
  }
};

TEST(BakeryTest, TakingAClipTheWorkerIsMakingDoesNotWaitForIt) {
  StallingRecipe stall;
  std::shared_ptr<const Pcm> got;
  {
    Bakery bakery;
    const Bakery::Result result = bakery.Bake("stalling", stall.Get());
    for (int i = 0; i < 1000 && !stall.first_started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(stall.first_started) << "the worker never started the clip";
    // Taken on another thread, so that a Take that waits for the worker fails the test
    // instead of hanging it.
    auto taken = std::async(std::launch::async, [&] { return bakery.Take("stalling", result); });
    const bool returned = taken.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    stall.release.set_value();
    ASSERT_TRUE(returned) << "Take waited for the stalled worker";
    got = taken.get();
    // The worker's own making still completes the clip for everyone else.
    EXPECT_EQ(*result.get(), (Pcm{1, 2, 3}));
  }
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(*got, (Pcm{1, 2, 3}));
  EXPECT_EQ(stall.makings, 2);
}

TEST(BakeryTest, TakingAClipTheWorkerHasNotReachedMakesItHere) {
  StallingRecipe stall;
  Bakery bakery;
  const Bakery::Result first = bakery.Bake("stalling-ahead", stall.Get());
  for (int i = 0; i < 1000 && !stall.first_started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(stall.first_started);
  // Queued behind the stalled clip: the worker cannot reach it.
  std::atomic<int> makings{0};
  const Bakery::Result second = bakery.Bake("behind", [&makings] {
    ++makings;
    return std::make_shared<const Pcm>(Pcm{7});
  });
  auto taken = std::async(std::launch::async, [&] { return bakery.Take("behind", second); });
  const bool returned = taken.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  stall.release.set_value();
  ASSERT_TRUE(returned);
  EXPECT_EQ(*taken.get(), (Pcm{7}));
  EXPECT_EQ(makings, 1) << "made here, and not again by the worker";
  first.get();
}

}  // namespace
