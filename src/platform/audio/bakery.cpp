#include "platform/audio/bakery.h"

#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>

namespace plat {
namespace {

constexpr int kWorkerNice = 10;

}  // namespace

Bakery& Bakery::Get() {
  static Bakery bakery;
  return bakery;
}

Bakery::~Bakery() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

Bakery::Result Bakery::Bake(const std::string& key, Recipe recipe) {
  Result result;
  {
    std::lock_guard lock(mutex_);
    if (auto it = results_.find(key); it != results_.end()) return it->second;
    result = QueueLocked(Recipe(recipe), key);
    results_[key] = result;
    recipes_[key] = std::move(recipe);
  }
  WorkWithoutWorker();
  return result;
}

std::shared_ptr<const Pcm> Bakery::Take(const std::string& key, const Result& result) {
  std::function<void()> job;
  Recipe underway;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [&key](const Job& j) { return j.key == key; });
    if (it != jobs_.end()) {
      job = std::move(it->run);
      jobs_.erase(it);
      recipes_.erase(key);
    } else if (auto r = recipes_.find(key); r != recipes_.end() && !IsReady(result)) {
      underway = r->second;
    }
  }
  if (job) job();
  // The worker is making it: on a busy machine the low-priority worker may wait a long while
  // for the processor, so the same clip (a recipe makes the same samples every time) is made
  // here as well rather than waited for.
  if (underway) return underway();
  return result.get();
}

std::optional<Bakery::Result> Bakery::Find(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = results_.find(key);
  return it == results_.end() ? std::nullopt : std::optional<Result>(it->second);
}

void Bakery::WorkWithoutWorker() {
  if constexpr (kWorkerThreads) return;
  while (true) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return;
      job = std::move(jobs_.front().run);
      recipes_.erase(jobs_.front().key);
      jobs_.pop_front();
    }
    job();
  }
}

void Bakery::Work() {
  // Background work: on a busy machine the game thread goes first (a thread's own nice
  // value on Linux; elsewhere the call fails and nothing changes).
  setpriority(PRIO_PROCESS, 0, kWorkerNice);
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) {
      SDL_TLSCleanup();  // the error text SDL keeps for this thread, if a conversion failed
      return;
    }
    std::function<void()> job = std::move(jobs_.front().run);
    const std::string key = std::move(jobs_.front().key);
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
    if (!key.empty()) recipes_.erase(key);
  }
}

}  // namespace plat
