#pragma once
// What every fuzz target needs once: the game's data folder (templates, layers), a quiet log.
#include <cstdlib>

#include "app/components.h"
#include "app/identity.h"
#include "platform/core/engine.h"
#include "platform/diag/log.h"

namespace fuzzsupport {

inline bool Start() {
  // GLOOMRUN_ASSETS is set by the test that runs the target; the build's own data otherwise.
  plat::SetAppIdentity(GameIdentity());
  if (!std::getenv("GLOOMRUN_ASSETS")) setenv("GLOOMRUN_ASSETS", GLOOMRUN_SOURCE_ASSETS, 1);
  plat::SetLogToStderr(std::getenv("FUZZ_LOG") != nullptr);
  RegisterAllComponents(plat::Registry::Get());
  plat::Layers::Load();
  return true;
}

}  // namespace fuzzsupport
