#include "platform/core/routine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <utility>

#include "platform/diag/log.h"

namespace plat {

void Routine::promise_type::unhandled_exception() { LogRoutineFailure(); }

void LogRoutineFailure() {
  try {
    throw;
  } catch (const std::exception& e) {
    LogError(std::string("A timed routine failed: ") + e.what());
  } catch (...) {
    LogError("A timed routine failed");
  }
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (state_) Scheduler::Kill(state_);
    state_ = std::move(o.state_);
  }
  return *this;
}

Routine::~Routine() {
  if (state_) Scheduler::Kill(state_);
}

std::shared_ptr<RoutineState> Scheduler::Start(Routine r) {
  auto s = r.Release();
  if (!s) return s;
  Resume(s);
  return s;
}

void Scheduler::Schedule(const std::shared_ptr<RoutineState>& s, double wake_time) {
  // Waits begun while due routines run are queued after the run, so that a zero wait
  // or a next-frame wait never resumes twice in one frame.
  if (running_)
    deferred_.push_back(Entry{wake_time, seq_++, s});
  else
    queue_.push(Entry{wake_time, seq_++, s});
}

int64_t Scheduler::CallBucket(double wake) { return int64_t(std::floor(wake * kCallBucketsPerSecond)); }

// A call queued while due ones run is not among them: this run's due calls were taken first.
void Scheduler::ScheduleCall(DelayedCall call, double wake_time) {
  call_buckets_[CallBucket(wake_time)].push_back(
      CallEntry{wake_time, uint32_t(seq_++), call.arg, call.epoch, call.fn, call.target, std::move(call.life)});
  ++call_count_;
}

// Moves every call due at `due` out of the buckets into due_calls_, sorted by (wake, seq).
void Scheduler::TakeDueCalls(double due) {
  due_calls_.clear();
  const int64_t last = CallBucket(due);
  for (auto it = call_buckets_.begin(); it != call_buckets_.end() && it->first <= last;) {
    std::vector<CallEntry>& bucket = it->second;
    auto not_due = std::partition(bucket.begin(), bucket.end(), [due](const CallEntry& e) { return e.wake <= due; });
    std::move(bucket.begin(), not_due, std::back_inserter(due_calls_));
    bucket.erase(bucket.begin(), not_due);
    if (bucket.empty()) {
      it = call_buckets_.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(due_calls_.begin(), due_calls_.end(), CallBefore);
  call_count_ -= due_calls_.size();
}

void Scheduler::Wake(const std::shared_ptr<RoutineState>& s) {
  if (s->alive && s->waiting_external) woken_.push_back(s);
}

void Scheduler::Resume(const std::shared_ptr<RoutineState>& s) {
  if (!s->alive) return;
  std::coroutine_handle<> h = s->resume_at ? s->resume_at : s->handle;
  h.resume();
  if (s->alive && s->handle.done()) Kill(s);
}

void Scheduler::RunDue(double now) {
  now_ = now;
  running_ = true;
  const double due = now + 1e-9;
  TakeDueCalls(due);
  size_t next_call = 0;
  while (true) {
    const bool routine_due = !queue_.empty() && queue_.top().wake <= due;
    const bool call_due = next_call < due_calls_.size();
    if (!routine_due && !call_due) break;
    const bool routine_first =
        routine_due && (!call_due || [&] {
          const Entry& r = queue_.top();
          const CallEntry& c = due_calls_[next_call];
          return r.wake != c.wake ? r.wake < c.wake : int32_t(uint32_t(r.seq) - c.seq) < 0;
        }());
    if (routine_first) {
      auto s = queue_.top().state;
      queue_.pop();
      Resume(s);
    } else {
      const CallEntry& call = due_calls_[next_call++];
      if (!call.life.expired()) call.fn(call.target, call.arg, call.epoch);
    }
  }
  due_calls_.clear();
  if (!woken_.empty()) {
    auto woken = std::move(woken_);
    woken_.clear();
    for (auto& s : woken) {
      s->waiting_external = false;
      Resume(s);
    }
  }
  running_ = false;
  for (auto& e : deferred_) queue_.push(std::move(e));
  deferred_.clear();
}

void Scheduler::Kill(const std::shared_ptr<RoutineState>& s) {
  if (!s || !s->alive) return;
  s->alive = false;
  if (s->handle) s->handle.destroy();
  s->handle = nullptr;
  s->resume_at = nullptr;
}

void Scheduler::Clear() {
  while (!queue_.empty()) queue_.pop();
  call_buckets_.clear();
  due_calls_.clear();
  call_count_ = 0;
  woken_.clear();
  deferred_.clear();
}

}  // namespace plat
