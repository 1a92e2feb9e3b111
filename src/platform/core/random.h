#pragma once
// The one seedable random generator of the game.
// Integer draws are in [min, max) and give min when min == max; float draws are in [min, max].
#include <cstdint>

namespace plat {

class Random {
 public:
  static void Seed(uint64_t seed);
  static uint64_t CurrentSeed();
  static int Range(int min, int max);
  static float Range(float min, float max);
  // A float in [0, 1].
  static float Value();
  // The generator's whole state (two words): equal states draw equal sequences.
  static void State(uint64_t& a, uint64_t& b);

 private:
  static uint64_t Next();
};

}  // namespace plat
