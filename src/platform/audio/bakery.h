#pragma once
// Synthesis off the frame: a worker makes clips in the order they are asked for, so no
// frame waits for a sound to be made. Sound effects are all queued when an audio system
// starts, a tune when it is first loaded, and a tune's conversion into the mixer's format
// right behind it. Samples are keyed like the audio system's clip cache (by file and
// content); conversions are not kept. Used by the audio system only.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/threads.h"

namespace plat {

// A clip's samples: mono, 16-bit, at Audio::kSampleRate.
using Pcm = std::vector<int16_t>;

class Bakery {
 public:
  template <class T>
  using Future = std::shared_future<std::shared_ptr<const T>>;
  using Result = Future<Pcm>;
  using Recipe = std::function<std::shared_ptr<const Pcm>()>;

  // The one worker every audio system shares.
  static Bakery& Get();
  ~Bakery();
  // Queues `recipe` under `key` unless that clip is already queued or made.
  Result Bake(const std::string& key, Recipe recipe);
  // The clip under `key`, made on this thread if the worker has not finished it yet: the
  // worker runs at a low priority, and a thread that must wait should not wait for it.
  std::shared_ptr<const Pcm> Take(const std::string& key, const Result& result);
  std::optional<Result> Find(const std::string& key);
  // Queues a job whose result is not kept here. It may wait for a result queued before it.
  template <class T>
  Future<T> Run(std::function<std::shared_ptr<const T>()> recipe) {
    Future<T> result;
    {
      std::lock_guard lock(mutex_);
      result = QueueLocked(std::move(recipe));
    }
    WorkWithoutWorker();
    return result;
  }

 private:
  struct Job {
    std::function<void()> run;
    std::string key;  // of a clip's samples; empty for other jobs
  };
  template <class T>
  Future<T> QueueLocked(std::function<std::shared_ptr<const T>()> recipe, const std::string& key = "") {
    auto done = std::make_shared<std::promise<std::shared_ptr<const T>>>();
    Future<T> result = done->get_future().share();
    jobs_.push_back({[done, recipe = std::move(recipe)] { done->set_value(recipe()); }, key});
    if (kWorkerThreads && !worker_.joinable()) worker_ = std::thread([this] { Work(); });
    wake_.notify_one();
    return result;
  }
  // Without threads the jobs run at once, in order, on the thread that queued them.
  void WorkWithoutWorker();
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::map<std::string, Result> results_;
  std::map<std::string, Recipe> recipes_;  // of clips queued or being made, by key
  std::thread worker_;
  bool stop_ = false;
};

// Whether the worker has finished the job behind `r`.
template <class T>
bool IsReady(const Bakery::Future<T>& r) {
  return r.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace plat
