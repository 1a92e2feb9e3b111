/*
 * Starts and stops SDL subsystems under one mutex, held until the SDL call returns.
 */
#include "platform/core/sdl_subsystems.h"

#include <SDL.h>

#include <mutex>

namespace plat {
namespace {
// Made at the first call, and only once even when two threads arrive together.
std::mutex& SubsystemLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

bool StartSdlSubsystem(uint32_t flags) {
  std::lock_guard<std::mutex> hold(SubsystemLock());
  return SDL_InitSubSystem(flags) == 0;
}

void StopSdlSubsystem(uint32_t flags) {
  std::lock_guard<std::mutex> hold(SubsystemLock());
  SDL_QuitSubSystem(flags);
}

}  // namespace plat
