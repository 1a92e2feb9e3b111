#pragma once
// Between world units and Box2D's metres (a power of two apart, so values pass unchanged), for
// the physics world's own files.
#include <box2d/box2d.h>

#include <cmath>

#include "platform/physics/physics.h"

namespace plat::b2units {

inline constexpr float kU = PhysicsWorld::kUnitsPerMetre;
inline b2Vec2 ToB2(Vec2 v) { return b2Vec2(v.x / kU, v.y / kU); }
inline Vec2 FromB2(b2Vec2 v) { return Vec2(v.x * kU, v.y * kU); }
inline bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace plat::b2units
