#pragma once
// Timed routines: C++20 coroutines owned by a behaviour that wait in scaled game time.
//
//   plat::Routine Blink() { while (true) { Flip(); co_await plat::Wait(0.5f); } }
//   StartRoutine(Blink());
//
// A routine runs at once up to its first wait when started; pending waits sit in a
// priority queue by wake time, so thousands of them cost little. A routine ends when its
// behaviour's object is destroyed, or when the behaviour stops it.
//
// A routine may wait for a Task, a routine with a result of its own:
//
//   plat::Task<bool> Fetch() { auto r = co_await plat::HttpGet(url); co_return r.ok; }
//   plat::Routine Check() { if (!co_await Fetch()) co_return; ... }
//
// The task runs inside its caller: it waits as part of it and ends with it.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

#include "platform/core/call_bucket.h"

namespace plat {

// Logs an exception that escaped a routine or task (the routine then ends).
void LogRoutineFailure();

struct RoutineState {
  std::coroutine_handle<> handle;     // the routine's own frame; it owns any task it waits for
  std::coroutine_handle<> resume_at;  // the frame that waits (a task's, or empty: the routine's)
  bool alive = true;
  bool waiting_external = false;  // parked until Scheduler::Wake
};

class Routine {
 public:
  struct promise_type {
    std::shared_ptr<RoutineState> state = std::make_shared<RoutineState>();
    Routine get_return_object() {
      state->handle = std::coroutine_handle<promise_type>::from_promise(*this);
      return Routine(state);
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : state_(std::move(o.state_)) {}
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();  // a routine never handed to StartRoutine is freed here

  std::shared_ptr<RoutineState> Release() { return std::move(state_); }

 private:
  explicit Routine(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
  std::shared_ptr<RoutineState> state_;
};

// A plain call due at a wake time that sets one flag of its owner: what a routine that waits
// once and then acts does, without a coroutine frame of its own, for what is started thousands
// of times a second (a sensor's delayed reports). The owner takes a call slot once and drops it
// when it stops; a call whose slot was dropped does not run. A pending call is 8 bytes.
using FlagCall = void (*)(void* target, bool value);

// Runs the pending routines of the game; one per engine.
class Scheduler {
 public:
  // Starts a routine: runs it up to its first wait. Returns its state (owned by the caller).
  std::shared_ptr<RoutineState> Start(Routine r);
  // Queues a routine to resume once game time reaches `wake_time`.
  void Schedule(const std::shared_ptr<RoutineState>& s, double wake_time);
  // A slot for the plain calls of one owner: `fn(target, value)` runs each of them.
  uint32_t TakeCallSlot(FlagCall fn, void* target);
  // The slot's pending calls will not run; the slot is reused once none is left.
  void DropCallSlot(uint32_t slot);
  // Queues a plain call of `slot` for `seconds` from now. Calls and routines share one order (wake
  // time, then the order they were queued in), so a call runs exactly where the routine it
  // stands for would.
  void ScheduleCall(uint32_t slot, bool value, float seconds);
  // Resumes, in wake order, every routine whose wait is over at game time `now`.
  void RunDue(double now);
  // Resumes a routine parked on an outside event (for example a finished web request)
  // at the next RunDue.
  void Wake(const std::shared_ptr<RoutineState>& s);
  // Kills a routine: its frame is freed and it never resumes.
  static void Kill(const std::shared_ptr<RoutineState>& s);
  size_t Pending() const { return queue_.size() + deferred_.size() + call_count_; }
  void Clear();
  double Now() const { return now_; }
  void SetNow(double t);
  // Sets the queue order the next routine or call gets, with nothing queued (tests take it
  // past 2^32).
  void SetNextOrder(uint64_t next) {
    seq_ = next;
    new_record_ = true;
  }

 private:
  void Resume(const std::shared_ptr<RoutineState>& s);
  struct Entry {
    double wake;
    uint64_t seq;
    std::shared_ptr<RoutineState> state;
    bool operator>(const Entry& o) const { return wake != o.wake ? wake > o.wake : seq > o.seq; }
  };
  // A call that is due, with its wake time worked out.
  struct DueCall {
    double wake;
    uint64_t record_seq;  // the queue order of the first call of its record
    uint32_t slot_value;
  };
  // The game time at which the calls of one record were queued. A routine queued in between
  // starts a new record, so that a routine's order against a call is its order against the
  // first call of the call's record.
  struct QueuedAt {
    uint64_t first_seq;
    uint32_t pending;  // calls queued then and not yet run
    double now;
  };
  struct CallSlot {
    FlagCall fn = nullptr;
    void* target = nullptr;
    uint32_t pending = 0;  // calls queued and not yet run
    bool alive = false;    // false once dropped
  };
  // Calls wait in buckets a frame wide, by wake time: queuing one is an append, and a frame's
  // run sorts only the few thousand that are due instead of keeping millions in a heap. The
  // buckets of the next kRingBuckets frames from first_bucket_ are a ring; later ones a map.
  // Calls with equal wake times share a bucket, in queue order, so the order of the due ones
  // among themselves is (wake, place in the buckets).
  static constexpr double kCallBucketsPerSecond = 60;
  static constexpr int64_t kRingBuckets = 1024;
  static int64_t BucketOf(double wake);
  void TakeDueCalls(double due);
  void FreeSlot(uint32_t slot);

  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue_;
  std::vector<CallBucket> call_ring_ = std::vector<CallBucket>(kRingBuckets);
  std::map<int64_t, CallBucket> far_calls_;
  int64_t first_bucket_ = 0;  // the earliest bucket that may hold calls
  // Records from queued_head_ on; the ones before have no calls left. A record's number (what
  // the buckets name it by) is its index plus records_dropped_, modulo 2^32.
  std::vector<QueuedAt> queued_at_;
  size_t queued_head_ = 0;
  uint32_t records_dropped_ = 0;
  bool new_record_ = true;  // the next call starts a record even at the same game time
  std::vector<DueCall> due_calls_;  // this run's due calls, in order
  std::vector<DueCall> due_scratch_;  // room for sorting them
  size_t call_count_ = 0;
  std::vector<CallSlot> call_slots_;
  std::vector<uint32_t> free_call_slots_;
  std::vector<std::shared_ptr<RoutineState>> woken_;
  std::vector<Entry> deferred_;
  bool running_ = false;
  uint64_t seq_ = 0;
  double now_ = 0;
};

Scheduler& CurrentScheduler();

// co_await Wait(seconds): resumes once that much scaled game time has passed.
struct Wait {
  explicit Wait(float seconds) : seconds(seconds) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    h.promise().state->resume_at = h;
    CurrentScheduler().Schedule(h.promise().state, CurrentScheduler().Now() + double(seconds));
  }
  void await_resume() const noexcept {}
};

// co_await NextFrame(): resumes in the routine phase of the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    h.promise().state->resume_at = h;
    CurrentScheduler().Schedule(h.promise().state, -1.0);  // due at the next run
  }
  void await_resume() const noexcept {}
};

// co_await External(register): parks the routine; `register` receives a callback that
// resumes it (on the game thread, in a later routine phase).
struct External {
  std::function<void(std::function<void()> resume)> on_park;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    std::weak_ptr<RoutineState> weak = h.promise().state;
    h.promise().state->resume_at = h;
    h.promise().state->waiting_external = true;
    on_park([weak] {
      if (auto s = weak.lock()) CurrentScheduler().Wake(s);
    });
  }
  void await_resume() const noexcept {}
};

// A routine with a result that another routine (or task) waits for with co_await. It starts
// when awaited, runs as part of its caller, and is destroyed with it: a caller that ends while
// the task waits (its object destroyed, say) ends the task too. A task that is never awaited
// never runs.
template <class T>
class Task {
 public:
  struct promise_type {
    std::shared_ptr<RoutineState> state;  // the caller's, once awaited
    std::coroutine_handle<> caller;
    std::optional<T> value;
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    bool starting = false;  // the task's first run, inside its caller's co_await
    // Back into the caller by a plain call, not a tail call, so that browsers without wasm
    // tail calls run it too. A task that ends in its first run stays put: the caller's
    // co_await sees it done and goes on by itself.
    struct Finish {
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        promise_type& p = h.promise();
        p.state->resume_at = p.caller;
        if (p.starting) return;
        // The caller may destroy this task's frame as it goes on: nothing here is touched after.
        std::coroutine_handle<> caller = p.caller;
        caller.resume();
      }
      void await_resume() const noexcept {}
    };
    Finish final_suspend() noexcept { return {}; }
    void return_value(T v) { value = std::move(v); }
    void unhandled_exception() { LogRoutineFailure(); }
  };

  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  // Runs the task now, up to its first wait; the caller goes on at once when it has ended.
  template <class P>
  bool await_suspend(std::coroutine_handle<P> caller) {
    promise_type& p = handle_.promise();
    p.state = caller.promise().state;
    p.caller = caller;
    p.state->resume_at = handle_;
    p.starting = true;
    handle_.resume();
    if (handle_.done()) return false;
    p.starting = false;
    return true;
  }
  // The task's result; a default value when it failed with an exception (logged).
  T await_resume() { return handle_.promise().value ? std::move(*handle_.promise().value) : T{}; }

 private:
  explicit Task(std::coroutine_handle<promise_type> h) : handle_(h) {}
  std::coroutine_handle<promise_type> handle_;
};

}  // namespace plat
