#pragma once
// The scheduler's store of delayed plain calls waiting for one frame-wide span of wake times,
// packed for the millions a crowd of sensors keeps waiting: a call is 8 bytes (its wait as asked
// for and its slot with the flag), in queue order, in chunks of 1 KB that go back as they empty.
// Calls queued at one game time share a record the scheduler keeps (that time, the queue order
// of the first of them); a mark in the stream names the record of the calls after it.
#include <cstdint>
#include <memory>

namespace plat {

class CallBucket {
 public:
  // One call: the wait's bits and the slot with the flag in its lowest bit.
  struct Call {
    uint32_t wait_bits;
    uint32_t slot_value;
  };

  CallBucket() = default;
  CallBucket(CallBucket&& o) noexcept;
  CallBucket& operator=(CallBucket&& o) noexcept;
  CallBucket(const CallBucket&) = delete;
  CallBucket& operator=(const CallBucket&) = delete;
  ~CallBucket() { Clear(); }

  // Adds a call queued under `record` after the ones already here.
  void Append(uint32_t record, Call call);
  // Calls keep(record, call) on every call in order; those it returns false for leave the
  // bucket, the others stay in their order.
  template <class Keep>
  void Filter(Keep&& keep);
  bool Empty() const { return head_ == nullptr; }
  void Clear();

 private:
  static constexpr uint32_t kMark = UINT32_MAX;  // slot_value of a mark; wait_bits is the record
  struct Chunk {
    static constexpr uint32_t kCalls = 126;  // 1 KB in all
    Call calls[kCalls];
    uint32_t count = 0;
    std::unique_ptr<Chunk> next;
  };
  void Push(Call c);

  std::unique_ptr<Chunk> head_;
  Chunk* tail_ = nullptr;
  uint32_t last_record_ = 0;  // the record the last call belongs to, when there is one
  bool has_record_ = false;
};

template <class Keep>
void CallBucket::Filter(Keep&& keep) {
  // The kept calls are written back over the front of the same chunks, with the marks they need.
  Chunk* write = head_.get();
  uint32_t at = 0;
  uint32_t record = 0, kept_record = 0;
  bool kept_any = false;
  auto put = [&](Call c) {
    if (at == Chunk::kCalls) {
      write = write->next.get();
      at = 0;
    }
    write->calls[at++] = c;
  };
  for (Chunk* read = head_.get(); read; read = read->next.get()) {
    // A chunk's count is read before anything is written over it: writes never pass reads.
    const uint32_t n = read->count;
    for (uint32_t i = 0; i < n; ++i) {
      const Call c = read->calls[i];
      if (c.slot_value == kMark) {
        record = c.wait_bits;
        continue;
      }
      if (!keep(record, c)) continue;
      if (!kept_any || kept_record != record) {
        put({record, kMark});
        kept_record = record;
        kept_any = true;
      }
      put(c);
    }
  }
  if (!kept_any) {
    Clear();
    return;
  }
  // Chunks past the last one written go; the rest are full but the last.
  for (Chunk* c = head_.get(); c != write; c = c->next.get()) c->count = Chunk::kCalls;
  write->count = at;
  std::unique_ptr<Chunk> rest = std::move(write->next);
  while (rest) rest = std::move(rest->next);
  tail_ = write;
  last_record_ = kept_record;
  has_record_ = true;
}

}  // namespace plat
