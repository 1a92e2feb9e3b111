#pragma once
// The exact overlap and ray tests of the physics world, on shapes in world units. Box2D's own
// contacts are only for solid bodies; triggers, queries and rays are decided here. Kept in a
// header so the world's hot loops inline them.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/core/math.h"

namespace plat::shapes {

// Shapes count as overlapping only when they overlap by more than this, so neighbouring cells
// that share an edge do not; the second term keeps that true far from the origin, where float
// positions are coarser.
constexpr float kTouch = 1.0f / 256.0f;
constexpr float kTouchPerUnit = 1.0f / (1 << 21);
inline float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

// A shape in world units: an axis-aligned box, a rotated box (axes u, v) or a circle.
struct Geom {
  enum Kind { Box, RotatedBox, Circle } kind = Box;
  Vec2 centre;
  Vec2 half;
  Vec2 u{1, 0}, v{0, 1};
  float radius = 0;

  Vec2 Extent() const {
    if (kind == Circle) return {radius, radius};
    if (kind == Box) return half;
    return {half.x * std::fabs(u.x) + half.y * std::fabs(v.x),
            half.x * std::fabs(u.y) + half.y * std::fabs(v.y)};
  }
  Vec2 Lo() const { return centre - Extent(); }
  Vec2 Hi() const { return centre + Extent(); }
};

inline float Tolerance(Vec2 a, Vec2 b) {
  float m = std::max(std::max(std::fabs(a.x), std::fabs(a.y)), std::max(std::fabs(b.x), std::fabs(b.y)));
  return kTouch + m * kTouchPerUnit;
}

// Box centred at the origin with half extents h against a circle at c.
inline bool BoxCircle(Vec2 h, Vec2 c, float r, float tol) {
  float ax = std::fabs(c.x), ay = std::fabs(c.y);
  if (ax <= h.x && ay <= h.y) return r + std::min(h.x - ax, h.y - ay) > tol;
  float dx = std::max(ax - h.x, 0.0f), dy = std::max(ay - h.y, 0.0f);
  float reach = r - tol;
  return reach > 0 && dx * dx + dy * dy < reach * reach;
}

// `a` is any shape; `b` is a collider's shape (axis-aligned box or circle).
inline bool Overlaps(const Geom& a, const Geom& b) {
  const float tol = Tolerance(a.centre, b.centre);
  const Vec2 d = b.centre - a.centre;
  if (b.kind == Geom::Circle) {
    if (a.kind == Geom::Circle) {
      float reach = a.radius + b.radius - tol;
      return reach > 0 && Dot(d, d) < reach * reach;
    }
    if (a.kind == Geom::Box) return BoxCircle(a.half, d, b.radius, tol);
    return BoxCircle(a.half, Vec2(Dot(d, a.u), Dot(d, a.v)), b.radius, tol);
  }
  // b is an axis-aligned box.
  if (a.kind == Geom::Circle) return BoxCircle(b.half, Vec2(-d.x, -d.y), a.radius, tol);
  Vec2 ea = a.Extent();
  if (ea.x + b.half.x - std::fabs(d.x) <= tol) return false;
  if (ea.y + b.half.y - std::fabs(d.y) <= tol) return false;
  if (a.kind == Geom::Box) return true;
  // Separating axes of the rotated box.
  float ru = b.half.x * std::fabs(a.u.x) + b.half.y * std::fabs(a.u.y);
  if (a.half.x + ru - std::fabs(Dot(d, a.u)) <= tol) return false;
  float rv = b.half.x * std::fabs(a.v.x) + b.half.y * std::fabs(a.v.y);
  return a.half.y + rv - std::fabs(Dot(d, a.v)) > tol;
}

struct RayHitAt {
  float fraction;
  Vec2 normal;
};

// Segment o + s * t, t in [0, 1], against a collider's shape.
inline std::optional<RayHitAt> RayAgainst(const Geom& g, Vec2 o, Vec2 s, Vec2 unit_dir) {
  const Vec2 inside_normal(-unit_dir.x, -unit_dir.y);
  if (g.kind == Geom::Circle) {
    Vec2 m = o - g.centre;
    float c = Dot(m, m) - g.radius * g.radius;
    if (c < 0) return RayHitAt{0, inside_normal};
    float a = Dot(s, s);
    float b = Dot(m, s);
    if (b >= 0) return std::nullopt;
    float disc = b * b - a * c;
    if (disc < 0) return std::nullopt;
    float t = (-b - std::sqrt(disc)) / a;
    if (t < 0 || t > 1) return std::nullopt;
    Vec2 n = (o + s * t - g.centre) * (1.0f / g.radius);
    float len = n.Length();
    if (len > 0) n = n * (1.0f / len);
    return RayHitAt{t, n};
  }
  const float lo[2] = {g.centre.x - g.half.x, g.centre.y - g.half.y};
  const float hi[2] = {g.centre.x + g.half.x, g.centre.y + g.half.y};
  const float org[2] = {o.x, o.y};
  const float seg[2] = {s.x, s.y};
  if (org[0] > lo[0] && org[0] < hi[0] && org[1] > lo[1] && org[1] < hi[1])
    return RayHitAt{0, inside_normal};
  float t_in = 0, t_out = 1;
  int axis = -1;
  for (int i = 0; i < 2; ++i) {
    if (seg[i] == 0) {
      if (org[i] < lo[i] || org[i] > hi[i]) return std::nullopt;
      continue;
    }
    float inv = 1.0f / seg[i];
    float t1 = (lo[i] - org[i]) * inv, t2 = (hi[i] - org[i]) * inv;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > t_in) {
      t_in = t1;
      axis = i;
    }
    t_out = std::min(t_out, t2);
    if (t_in > t_out) return std::nullopt;
  }
  if (axis < 0) return RayHitAt{0, inside_normal};  // starts on the boundary
  Vec2 n = axis == 0 ? Vec2(seg[0] > 0 ? -1.0f : 1.0f, 0) : Vec2(0, seg[1] > 0 ? -1.0f : 1.0f);
  return RayHitAt{t_in, n};
}

// A collider's shape: an axis-aligned box (half extents `half`) or a circle.
inline Geom GeomOf(bool box, Vec2 centre, Vec2 half, float radius) {
  Geom g;
  g.kind = box ? Geom::Box : Geom::Circle;
  g.centre = centre;
  g.half = half;
  g.radius = radius;
  return g;
}

}  // namespace plat::shapes
