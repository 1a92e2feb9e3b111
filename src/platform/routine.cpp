/*
 * Runs coroutines by time: Start takes the state out of a Routine and resumes it at once, Schedule
 * queues it for a wake time, and RunDue resumes what is due, then what Wake has collected. Resume
 * ends a routine that has run to its last line through Kill, which destroys the coroutine frame
 * and clears the alive flag. That flag lets entries still queued for a dead routine pass
 * harmlessly.
 */
#include "platform/routine.h"

#include <exception>

#include "platform/log.h"

namespace plat {

void Routine::promise_type::unhandled_exception() { LogRoutineFailure(); }

// Must be called while an exception is being handled: the bare throw raises it again to sort it by
// type, and with none active it would end the program.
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
  while (!queue_.empty() && queue_.top().wake <= now + 1e-9) {
    // The copy keeps the state alive once pop has destroyed the queue entry.
    auto s = queue_.top().state;
    queue_.pop();
    Resume(s);
  }
  if (!woken_.empty()) {
    // Taken out first, so a Wake made by a resumed routine goes into the emptied list and waits
    // for the next RunDue.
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
  // Cleared before the frame is destroyed, so a Kill of the same state from a destructor in that
  // frame returns at once.
  s->alive = false;
  if (s->handle) s->handle.destroy();
  s->handle = nullptr;
  s->resume_at = nullptr;
}

void Scheduler::Clear() {
  while (!queue_.empty()) queue_.pop();
  woken_.clear();
  deferred_.clear();
}

}  // namespace plat
