#pragma once
// What a blow feels like on screen, drawn only: a short shake of the world's picture, a
// hit-stop that holds the game's frames for a moment, and small bursts of square pixel
// particles. None of it is part of the game's rules: it runs on real time, draws its own
// random numbers (never the game's generator), and a run without it (headless, a test, the
// settings switched off) plays exactly the same frames. The window owns one and makes it
// current; without a current one the game's calls do nothing.
#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/render.h"

namespace plat {

// One burst of particles: how many, their colours (picked at random among up to four), how
// fast they fly out (world units a second), how long they live (seconds), how they fall.
struct BurstStyle {
  int count = 8;
  Color colors[4] = {kWhite, kWhite, kWhite, kWhite};
  int color_count = 1;
  float speed_min = 20, speed_max = 60;
  float life_min = 0.25f, life_max = 0.5f;
  float gravity = -120;  // world units a second squared (y up: negative falls)
  float up = 0.4f;       // 0..1: how much the burst leans upwards
  int size_min = 1, size_max = 2;  // logical pixels, square
};

class Feedback {
 public:
  static constexpr int kMaxParticles = 512;  // a burst beyond it replaces the oldest

  // A shake of `pixels` (logical pixels at its start) dying out over `seconds`. A weaker
  // shake during a stronger one changes nothing.
  void Shake(float pixels, float seconds);
  // Holds the game's frames for `seconds` of real time (the longer of this and what is left).
  void HitStop(float seconds);
  void Burst(Vec2 world, const BurstStyle& style);

  // Moves everything on by `real_seconds` of the window's clock.
  void Advance(float real_seconds);
  // Whether the game's frames are held now.
  bool Holding() const { return hold_left_ > 0; }
  // The picture's offset now, in whole logical pixels.
  Vec2 ShakeOffset() const { return offset_; }
  // Queues the particles as world sprites (over everything else), with `sprite` a white one.
  void Draw(Renderer& r, SpriteId sprite) const;

  int ParticleCount() const { return int(particles_.size()); }
  // Forgets everything (a scene load: nothing flies on into the next scene).
  void Clear();

 private:
  struct Particle {
    Vec2 p, v;
    float life, age;
    float gravity;
    Color color;
    int size;
  };
  float Next01();  // 0..1, from the feedback's own generator

  std::vector<Particle> particles_;
  size_t oldest_ = 0;
  float shake_pixels_ = 0, shake_left_ = 0, shake_length_ = 0;
  float hold_left_ = 0;
  Vec2 offset_;
  uint32_t seed_ = 0x9e3779b9u;
};

// The window's feedback (nullptr headless and in tests that set none).
void SetCurrentFeedback(Feedback* f);
Feedback* CurrentFeedback();

}  // namespace plat
