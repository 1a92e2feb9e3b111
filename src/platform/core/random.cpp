/*
 * Keeps one generator state for the whole program; each draw advances it, so results depend on the
 * seed and the order of draws.
 */
#include "platform/core/random.h"

namespace plat {
namespace {
uint64_t g_seed = 1;
uint64_t g_state[2] = {0x9E3779B97F4A7C15ull, 0xD1B54A32D192ED03ull};

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace

void Random::Seed(uint64_t seed) {
  g_seed = seed;
  // x moves on between the calls, so the two words always differ and cannot both be zero, a state
  // xorshift never leaves.
  uint64_t x = seed;
  g_state[0] = SplitMix(x);
  g_state[1] = SplitMix(x);
}

uint64_t Random::CurrentSeed() { return g_seed; }

void Random::State(uint64_t& a, uint64_t& b) {
  a = g_state[0];
  b = g_state[1];
}

// xorshift128+: fast, good enough for games, and the same sequence on every platform.
uint64_t Random::Next() {
  uint64_t s1 = g_state[0];
  const uint64_t s0 = g_state[1];
  g_state[0] = s0;
  s1 ^= s1 << 23;
  g_state[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
  return g_state[1] + s0;
}

int Random::Range(int min, int max) {
  // Returns without drawing, so an empty range leaves the sequence where it was.
  if (max <= min) return min;
  uint64_t span = uint64_t(int64_t(max) - int64_t(min));
  // Rejection keeps the draw uniform for every span.
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  // For a span of 10 the top 6 values are redrawn.
  uint64_t r;
  do r = Next(); while (r >= limit);
  return int(int64_t(min) + int64_t(r % span));
}

// 24 bits fit a float exactly; all ones gives 1.
float Random::Value() { return float(Next() >> 40) / float((1ull << 24) - 1); }

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

}  // namespace plat
