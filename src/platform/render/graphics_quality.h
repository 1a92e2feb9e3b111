#pragma once
// Graphics quality levels: how much of the optional finery the game draws, traded against the
// cost of a frame on slow machines.
//
//   0 Minimal      flat light, no glows, no optional details
//   1 Performance  flat light, no glows, no flicker, no optional details (corpses, bones...)
//   2 Balanced     glows, no flicker, no optional details
//   3 Full         everything (the default)
//
// The level is kept for the whole running game (the engine holds it; its Reset goes back to
// the default); scene objects read it when they are created (an optional detail leaves at
// once at a level below its own), drawing reads it every frame.
namespace plat {

class GraphicsQuality {
 public:
  static constexpr int kMinLevel = 0;
  static constexpr int kMaxLevel = 3;
  static constexpr int kDefaultLevel = kMaxLevel;

  // Selects a level (kept within the list; a change is traced as kind "graphics").
  static void SetLevel(int level);
  static int Level();
  static const char* Name(int level);

  // What the current level draws.
  static bool LightGlows();     // 2D lights as additive glows (else an even, lifted ambient)
  static bool LightFlicker();   // flickering lights move their intensity
  static bool Shows(int min_level) { return Level() >= min_level; }
};

}  // namespace plat
