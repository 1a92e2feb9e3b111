#pragma once
// A non-owning reference that reads as empty once its target has been destroyed,
// so that a singleton registered by an object of an earlier scene counts as none.
#include <memory>

namespace plat {

// Anything that can be referenced weakly owns a life token; the token dies with it. It is made
// when first asked for: most cells of a chunk are never referenced, and a chunk has hundreds.
class Lifetime {
 public:
  const std::shared_ptr<char>& Token() const {
    if (!token_) token_ = std::make_shared<char>(0);
    return token_;
  }

 private:
  mutable std::shared_ptr<char> token_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { *this = target; }
  Ref& operator=(T* target) {
    ptr_ = target;
    life_ = target ? std::weak_ptr<char>(target->Token()) : std::weak_ptr<char>();
    return *this;
  }
  T* get() const { return life_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const T* other) const { return get() == other; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<char> life_;
};

}  // namespace plat
