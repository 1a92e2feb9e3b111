#pragma once
// What the renderer's files share: how positions become whole pixels, and the largest texture.
#include <cmath>

namespace plat::render_pixels {

// Rounds half up the same way on both sides of zero, so a scrolling camera moves every sprite
// by the same whole pixel.
inline int Snap(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

// The largest side of a texture, a sprite rectangle or the logical screen, in pixels.
inline constexpr int kMaxTextureSide = 8192;

}  // namespace plat::render_pixels
