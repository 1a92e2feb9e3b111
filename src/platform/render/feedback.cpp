#include "platform/render/feedback.h"

#include <algorithm>
#include <cmath>

namespace plat {
namespace {
Feedback* g_current = nullptr;
// The shake picks a new offset at most this often, so it looks the same at 30, 60 or 144 Hz.
constexpr float kShakeStep = 1.0f / 60.0f;
constexpr int kDrawLayer = 100;  // over every sprite of the world
}  // namespace

void SetCurrentFeedback(Feedback* f) { g_current = f; }
Feedback* CurrentFeedback() { return g_current; }

float Feedback::Next01() {
  // xorshift32: the feedback's own numbers, so that the game's draws stay as they are.
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 17;
  seed_ ^= seed_ << 5;
  return float(seed_ >> 8) / float(1u << 24);
}

void Feedback::Shake(float pixels, float seconds) {
  if (!(pixels > 0) || !(seconds > 0)) return;
  const float now = shake_length_ > 0 ? shake_pixels_ * shake_left_ / shake_length_ : 0;
  if (pixels <= now) return;
  shake_pixels_ = pixels;
  shake_left_ = shake_length_ = seconds;
}

void Feedback::HitStop(float seconds) {
  if (seconds > hold_left_) hold_left_ = seconds;
}

void Feedback::Burst(Vec2 world, const BurstStyle& s) {
  const int colors = std::clamp(s.color_count, 1, 4);
  for (int i = 0; i < s.count; ++i) {
    // Mostly outwards and a little up, like chips knocked off.
    const float angle = Next01() * 6.2831853f;
    float dx = std::cos(angle), dy = std::sin(angle);
    dy = dy * (1 - s.up) + s.up;
    const float len = std::sqrt(dx * dx + dy * dy);
    const float speed = s.speed_min + (s.speed_max - s.speed_min) * Next01();
    Particle p;
    p.p = world;
    p.v = len > 0 ? Vec2{dx / len * speed, dy / len * speed} : Vec2{0, speed};
    p.life = s.life_min + (s.life_max - s.life_min) * Next01();
    p.age = 0;
    p.gravity = s.gravity;
    p.color = s.colors[std::min(colors - 1, int(Next01() * float(colors)))];
    p.size = s.size_min + int(Next01() * float(std::max(0, s.size_max - s.size_min) + 1));
    p.size = std::clamp(p.size, s.size_min, std::max(s.size_min, s.size_max));
    if (int(particles_.size()) < kMaxParticles) {
      particles_.push_back(p);
    } else {
      particles_[oldest_] = p;
      oldest_ = (oldest_ + 1) % particles_.size();
    }
  }
}

void Feedback::Advance(float dt) {
  if (!(dt > 0)) return;
  hold_left_ = std::max(0.f, hold_left_ - dt);

  if (shake_left_ > 0) {
    const float before = shake_left_;
    shake_left_ = std::max(0.f, shake_left_ - dt);
    // A new offset each shake step (and the first frame of a shake), smaller as it dies out.
    const bool step = std::floor(before / kShakeStep) != std::floor(shake_left_ / kShakeStep) ||
                      before == shake_length_;
    if (shake_left_ <= 0) {
      offset_ = {};
    } else if (step) {
      const float k = shake_left_ / shake_length_;
      const float amp = shake_pixels_ * k * k;
      offset_ = {std::round((Next01() * 2 - 1) * amp), std::round((Next01() * 2 - 1) * amp)};
    }
  }

  for (Particle& p : particles_) {
    p.age += dt;
    p.v.y += p.gravity * dt;
    p.p = p.p + p.v * dt;
  }
  const size_t before = particles_.size();
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                  [](const Particle& p) { return p.age >= p.life; }),
                   particles_.end());
  if (particles_.size() != before) oldest_ = 0;
}

void Feedback::Draw(Renderer& r, SpriteId sprite) const {
  const SpriteInfo in = r.Info(sprite);
  if (in.w <= 0 || in.h <= 0) return;
  for (const Particle& p : particles_) {
    // Full colour for most of its life, then fading out.
    const float left = 1 - p.age / p.life;
    Color c = p.color;
    if (left < 0.4f) c.a = uint8_t(float(c.a) * left / 0.4f);
    const float scale = float(p.size) / float(in.w);
    r.DrawSprite(sprite, p.p.x, p.p.y, false, scale, scale, c, kDrawLayer, 0);
  }
}

void Feedback::Clear() {
  particles_.clear();
  oldest_ = 0;
  shake_pixels_ = shake_left_ = shake_length_ = 0;
  hold_left_ = 0;
  offset_ = {};
}

}  // namespace plat
