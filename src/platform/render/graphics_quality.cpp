#include "platform/render/graphics_quality.h"

#include <algorithm>

#include "platform/diag/trace.h"

namespace plat {
namespace {
int g_level = GraphicsQuality::kDefaultLevel;
}

void GraphicsQuality::SetLevel(int level) {
  level = std::clamp(level, kMinLevel, kMaxLevel);
  if (level == g_level) return;
  g_level = level;
  Trace::Emit("graphics", {{"level", level}, {"name", Name(level)}});
}

int GraphicsQuality::Level() { return g_level; }

const char* GraphicsQuality::Name(int level) {
  static const char* const kNames[] = {"Minimal", "Performance", "Balanced", "Full"};
  return kNames[std::clamp(level, kMinLevel, kMaxLevel)];
}

bool GraphicsQuality::LightGlows() { return g_level >= 2; }
bool GraphicsQuality::LightFlicker() { return g_level >= 3; }

}  // namespace plat
