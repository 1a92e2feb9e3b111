#include "platform/routine.h"

#include <exception>
#include <utility>

#include "platform/log.h"

namespace plat {

void Routine::promise_type::unhandled_exception() {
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

void Scheduler::ScheduleCall(DelayedCall call, double wake_time) {
  if (running_)
    deferred_calls_.push_back(CallEntry{wake_time, seq_++, std::move(call)});
  else
    calls_.push(CallEntry{wake_time, seq_++, std::move(call)});
}

void Scheduler::Wake(const std::shared_ptr<RoutineState>& s) {
  if (s->alive && s->waiting_external) woken_.push_back(s);
}

void Scheduler::Resume(const std::shared_ptr<RoutineState>& s) {
  if (!s->alive) return;
  s->handle.resume();
  if (s->alive && s->handle.done()) Kill(s);
}

void Scheduler::RunDue(double now) {
  now_ = now;
  running_ = true;
  const double due = now + 1e-9;
  while (true) {
    const bool routine_due = !queue_.empty() && queue_.top().wake <= due;
    const bool call_due = !calls_.empty() && calls_.top().wake <= due;
    if (!routine_due && !call_due) break;
    const bool routine_first =
        routine_due && (!call_due || std::pair(queue_.top().wake, queue_.top().seq) <
                                         std::pair(calls_.top().wake, calls_.top().seq));
    if (routine_first) {
      auto s = queue_.top().state;
      queue_.pop();
      Resume(s);
    } else {
      DelayedCall call = std::move(const_cast<CallEntry&>(calls_.top()).call);
      calls_.pop();
      if (!call.life.expired()) call.fn(call.target, call.arg, call.epoch);
    }
  }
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
  for (auto& e : deferred_calls_) calls_.push(std::move(e));
  deferred_calls_.clear();
}

void Scheduler::Kill(const std::shared_ptr<RoutineState>& s) {
  if (!s || !s->alive) return;
  s->alive = false;
  if (s->handle) s->handle.destroy();
  s->handle = nullptr;
}

void Scheduler::Clear() {
  while (!queue_.empty()) queue_.pop();
  while (!calls_.empty()) calls_.pop();
  woken_.clear();
  deferred_.clear();
  deferred_calls_.clear();
}

}  // namespace plat
