#include "platform/render/graphics_quality.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/diag/trace.h"

namespace plat {
namespace {
// The level chosen for the running game (the engine's: its Reset goes back to the default).
struct QualityState : SubsystemState {
  int level = GraphicsQuality::kDefaultLevel;
};
int& Current() { return Engine::Get().State<QualityState>().level; }
}  // namespace

void GraphicsQuality::SetLevel(int level) {
  level = std::clamp(level, kMinLevel, kMaxLevel);
  if (level == Current()) return;
  Current() = level;
  Trace::Emit("graphics", {{"level", level}, {"name", Name(level)}});
}

int GraphicsQuality::Level() { return Current(); }

const char* GraphicsQuality::Name(int level) {
  static const char* const kNames[] = {"Minimal", "Performance", "Balanced", "Full"};
  return kNames[std::clamp(level, kMinLevel, kMaxLevel)];
}

bool GraphicsQuality::LightGlows() { return Current() >= 2; }
bool GraphicsQuality::LightFlicker() { return Current() >= 3; }

}  // namespace plat
