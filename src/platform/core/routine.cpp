#include "platform/core/routine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <utility>

#include "platform/diag/log.h"

namespace plat {

namespace {
// The bits of a value as another type of the same size (std::bit_cast, which the browser
// build's standard library does not have yet).
template <class To, class From>
To BitsAs(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof(To));
  return to;
}
}  // namespace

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
  new_record_ = true;
}

int64_t Scheduler::BucketOf(double wake) { return int64_t(std::floor(wake * kCallBucketsPerSecond)); }

void Scheduler::SetNow(double t) {
  now_ = t;
  // With nothing waiting, the ring starts where time is (it may have been set back).
  if (call_count_ == 0) first_bucket_ = BucketOf(t);
}

uint32_t Scheduler::TakeCallSlot(FlagCall fn, void* target) {
  uint32_t slot;
  if (free_call_slots_.empty()) {
    slot = uint32_t(call_slots_.size());
    call_slots_.emplace_back();
  } else {
    slot = free_call_slots_.back();
    free_call_slots_.pop_back();
  }
  call_slots_[slot] = CallSlot{fn, target, 0, true};
  return slot;
}

void Scheduler::DropCallSlot(uint32_t slot) {
  if (slot >= call_slots_.size() || !call_slots_[slot].alive) return;
  call_slots_[slot].alive = false;
  if (call_slots_[slot].pending == 0) FreeSlot(slot);
}

void Scheduler::FreeSlot(uint32_t slot) {
  call_slots_[slot].fn = nullptr;
  call_slots_[slot].target = nullptr;
  free_call_slots_.push_back(slot);
}

// A call queued while due ones run is not among them: this run's due calls were taken first.
void Scheduler::ScheduleCall(uint32_t slot, bool value, float seconds) {
  if (slot >= call_slots_.size() || !call_slots_[slot].alive) return;
  ++call_slots_[slot].pending;
  const uint64_t seq = seq_++;
  if (new_record_ || queued_head_ == queued_at_.size() || queued_at_.back().now != now_) {
    queued_at_.push_back({seq, 0, now_});
    new_record_ = false;
  }
  ++queued_at_.back().pending;
  const uint32_t record = records_dropped_ + uint32_t(queued_at_.size() - 1);
  const double wake = now_ + double(seconds);
  // A wake before the ring's start (a negative wait) still waits in its first bucket.
  const int64_t bucket = std::max(BucketOf(wake), first_bucket_);
  const CallBucket::Call call{BitsAs<uint32_t>(seconds), slot * 2 + uint32_t(value)};
  if (bucket - first_bucket_ < kRingBuckets)
    call_ring_[size_t(bucket & (kRingBuckets - 1))].Append(record, call);
  else
    far_calls_[bucket].Append(record, call);
  ++call_count_;
}

namespace {
// A wake time as a key whose unsigned order is the order of the times, equal times (0 and -0
// too) giving equal keys.
uint64_t WakeKey(double wake) {
  const uint64_t bits = BitsAs<uint64_t>(wake + 0.0);
  return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}

// Sorts calls by (wake, place in the list): a stable radix sort on the wake's key, a byte at a
// time, passing over bytes that all the keys share. A frame's few thousand due calls have
// random wakes, on which a comparison sort spends most of its time mispredicting.
template <class Call>
void SortByWake(std::vector<Call>& calls, std::vector<Call>& scratch) {
  const size_t n = calls.size();
  if (n < 64) {
    for (size_t i = 1; i < n; ++i)  // insertion: stable, and nothing to allocate
      for (size_t j = i; j > 0 && calls[j].wake < calls[j - 1].wake; --j) std::swap(calls[j], calls[j - 1]);
    return;
  }
  uint32_t counts[8][256] = {};
  for (const Call& c : calls) {
    const uint64_t key = WakeKey(c.wake);
    for (int b = 0; b < 8; ++b) ++counts[b][(key >> (8 * b)) & 0xFF];
  }
  scratch.resize(n);
  for (int b = 0; b < 8; ++b) {
    uint32_t* count = counts[b];
    if (count[(WakeKey(calls[0].wake) >> (8 * b)) & 0xFF] == n) continue;  // every key has this byte
    uint32_t sum = 0;
    for (int v = 0; v < 256; ++v) sum += std::exchange(count[v], sum);
    for (const Call& c : calls) scratch[count[(WakeKey(c.wake) >> (8 * b)) & 0xFF]++] = c;
    calls.swap(scratch);
  }
}
}  // namespace

// Moves every call due at `due` out of the buckets into due_calls_, sorted by (wake, place in
// the buckets).
void Scheduler::TakeDueCalls(double due) {
  due_calls_.clear();
  if (call_count_ == 0) return;
  auto take = [&](CallBucket& bucket) {
    bucket.Filter([&](uint32_t record, CallBucket::Call c) {
      QueuedAt& q = queued_at_[size_t(uint32_t(record - records_dropped_))];
      const double wake = q.now + double(BitsAs<float>(c.wait_bits));
      if (!(wake <= due)) return true;
      due_calls_.push_back({wake, q.first_seq, c.slot_value});
      --q.pending;
      return false;
    });
  };
  const int64_t last = BucketOf(due);
  const int64_t count = std::min(last - first_bucket_ + 1, kRingBuckets);
  for (int64_t b = first_bucket_; b < first_bucket_ + std::max<int64_t>(count, 1); ++b)
    take(call_ring_[size_t(b & (kRingBuckets - 1))]);
  for (auto it = far_calls_.begin(); it != far_calls_.end() && it->first <= last;) {
    take(it->second);
    it = it->second.Empty() ? far_calls_.erase(it) : std::next(it);
  }
  if (last > first_bucket_) {
    // Buckets the ring now reaches move in from the map (their ring places are empty: nothing
    // was queued there while they were out of reach).
    first_bucket_ = last;
    for (auto it = far_calls_.begin(); it != far_calls_.end() && it->first - first_bucket_ < kRingBuckets;) {
      call_ring_[size_t(it->first & (kRingBuckets - 1))] = std::move(it->second);
      it = far_calls_.erase(it);
    }
  }
  while (queued_head_ < queued_at_.size() && queued_at_[queued_head_].pending == 0) ++queued_head_;
  if (queued_head_ > 64 && queued_head_ * 2 > queued_at_.size()) {
    queued_at_.erase(queued_at_.begin(), queued_at_.begin() + std::ptrdiff_t(queued_head_));
    records_dropped_ += uint32_t(queued_head_);
    queued_head_ = 0;
  }
  SortByWake(due_calls_, due_scratch_);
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
          const DueCall& c = due_calls_[next_call];
          return r.wake != c.wake ? r.wake < c.wake : r.seq < c.record_seq;
        }());
    if (routine_first) {
      auto s = queue_.top().state;
      queue_.pop();
      Resume(s);
    } else {
      const DueCall& call = due_calls_[next_call++];
      const uint32_t slot = call.slot_value / 2;
      CallSlot& s = call_slots_[slot];
      --s.pending;
      if (s.alive) {
        s.fn(s.target, (call.slot_value & 1) != 0);  // may take or drop slots: s is not used after
      } else if (s.pending == 0) {
        FreeSlot(slot);
      }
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
  for (auto& bucket : call_ring_) bucket.Clear();
  far_calls_.clear();
  queued_at_.clear();
  queued_head_ = 0;
  new_record_ = true;
  due_calls_.clear();
  call_count_ = 0;
  first_bucket_ = BucketOf(now_);
  // No call is pending now: every dropped slot is free, live ones keep their owners.
  free_call_slots_.clear();
  for (uint32_t i = 0; i < call_slots_.size(); ++i) {
    call_slots_[i].pending = 0;
    if (!call_slots_[i].alive) FreeSlot(i);
  }
  woken_.clear();
  deferred_.clear();
}

}  // namespace plat
