/*
 * Appends calls to a chain of fixed-size chunks, writing a mark first whenever the record changes,
 * and moves or frees that chain.
 */
#include "platform/core/call_bucket.h"

#include <utility>

namespace plat {

CallBucket::CallBucket(CallBucket&& o) noexcept
    : head_(std::move(o.head_)),
      tail_(std::exchange(o.tail_, nullptr)),
      last_record_(o.last_record_),
      has_record_(std::exchange(o.has_record_, false)) {}

CallBucket& CallBucket::operator=(CallBucket&& o) noexcept {
  if (this != &o) {
    Clear();
    head_ = std::move(o.head_);
    // A stale tail would let the source's next Push write into a chunk it no longer owns.
    tail_ = std::exchange(o.tail_, nullptr);
    last_record_ = o.last_record_;
    has_record_ = std::exchange(o.has_record_, false);
  }
  return *this;
}

void CallBucket::Push(Call c) {
  if (!tail_ || tail_->count == Chunk::kCalls) {
    std::unique_ptr<Chunk> chunk(new Chunk);  // the calls are not cleared first
    Chunk* raw = chunk.get();
    if (tail_)
      tail_->next = std::move(chunk);
    else
      head_ = std::move(chunk);
    tail_ = raw;
  }
  tail_->calls[tail_->count++] = c;
}

void CallBucket::Append(uint32_t record, Call call) {
  // Calls under records 5, 5, 7 are stored as mark 5, call, call, mark 7, call.
  if (!has_record_ || last_record_ != record) {
    Push({record, kMark});
    last_record_ = record;
    has_record_ = true;
  }
  Push(call);
}

void CallBucket::Clear() {
  // One chunk at a time: a long chain is not taken down by recursion.
  while (head_) head_ = std::move(head_->next);
  tail_ = nullptr;
  // Otherwise a next call under the same record would get no mark.
  has_record_ = false;
}

}  // namespace plat
