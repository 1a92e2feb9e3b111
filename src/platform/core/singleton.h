#pragma once
// The three ways a manager registers its static instance.
#include "platform/core/engine.h"
#include "platform/core/ref.h"

namespace plat {

// Scene managers: the first live one is registered; a second neither replaces it nor is
// destroyed. Returns whether `self` is the registered one.
template <class T>
bool RegisterSceneInstance(Ref<T>& slot, T* self) {
  if (!slot.get()) slot = self;
  return slot.get() == self;
}

// A manager of which one copy exists: a copy that finds another one registered destroys its
// own object. When `persistent`, the registered one also survives scene loads.
template <class T>
bool RegisterOnlyInstance(Ref<T>& slot, T* self, bool persistent) {
  if (!slot.get()) {
    slot = self;
    if (persistent) Engine::Get().KeepAliveAcrossLoads(self->object);
    return true;
  }
  if (slot.get() != self) {
    Engine::Get().Destroy(self->object);
    return false;
  }
  return true;
}

}  // namespace plat
