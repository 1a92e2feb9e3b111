/*
 * Turns a game moment into a camera shake, a short frame hold and a burst of coloured pixels. The
 * public functions differ in their numbers and palettes; each passes a position, strengths and a
 * burst style to Feel, which hands them to the current feedback object. The shake and hold
 * switches are read from the saved preferences at the moment of the blow, so a changed setting
 * works from the next one on. KillStyle and WallStyle pick colours by searching the object's name.
 */
#include "hud/hit_feedback.h"

#include "platform/render/feedback.h"
#include "platform/store/prefs.h"
#include "run/prefs_keys.h"

namespace HitFeedback {
namespace {

// Unpacks 0xRRGGBB into an opaque colour: 0xd02830 gives red 208, green 40, blue 48. Each cast
// keeps the low eight bits, which drops the channels above.
constexpr plat::Color Rgb(uint32_t rgb) {
  return plat::Color{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
}

// A stored value counts as on when it is exactly 1; the first-run value stands in while the key is
// absent.
bool Saved(const char* key, int first_run) {
  const plat::PrefStore& store = plat::PrefStore::Instance();
  return (store.HasKey(key) ? store.GetInt(key) : first_run) == 1;
}

// A moment's feel: shake (pixels, seconds), hold (seconds) and its burst.
void Feel(plat::Vec3 at, float shake_pixels, float shake_seconds, float hold_seconds, const plat::BurstStyle& burst) {
  plat::Feedback* f = plat::CurrentFeedback();
  if (!f) return;
  // A strength of zero skips the effect before its switch is looked up, which is how CoinTaken
  // gets a burst alone and WallBroken has no hold.
  if (shake_pixels > 0 && ShakeOn()) f->Shake(shake_pixels, shake_seconds);
  if (hold_seconds > 0 && HitStopOn()) f->HitStop(hold_seconds);
  if (burst.count > 0) f->Burst(at.xy() + plat::Vec2{0, 4}, burst);
}

plat::BurstStyle Style(int count, std::initializer_list<uint32_t> colors, float speed_min, float speed_max,
                       float life_min, float life_max, float gravity, float up) {
  plat::BurstStyle s;
  s.count = count;
  s.color_count = 0;
  for (uint32_t c : colors)
    if (s.color_count < 4) s.colors[s.color_count++] = Rgb(c);
  // Colours past the fourth have been dropped by now, so a longer palette cannot overrun the
  // style's array.
  s.speed_min = speed_min;
  s.speed_max = speed_max;
  s.life_min = life_min;
  s.life_max = life_max;
  s.gravity = gravity;
  s.up = up;
  return s;
}

// The colours an enemy falls apart in, by its template.
plat::BurstStyle KillStyle(const std::string& name) {
  // Matches any part of the name, and the first match wins, so a name holding two of these words
  // takes the earlier palette.
  auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
  if (has("Skeleton")) return Style(14, {0xe8e0c8, 0xb8ae94, 0x7a7260}, 30, 80, 0.35f, 0.7f, -160, 0.5f);
  if (has("Muddy")) return Style(14, {0x6e4a2a, 0x8c6238, 0x4a3018}, 25, 70, 0.35f, 0.7f, -180, 0.5f);
  if (has("Zombie")) return Style(14, {0x6c8a3a, 0x9ab050, 0x6e1018}, 25, 75, 0.35f, 0.7f, -160, 0.5f);
  if (has("Necro")) return Style(16, {0x8a4ad0, 0xc090ff, 0x2a1840}, 25, 80, 0.4f, 0.8f, -60, 0.6f);
  return Style(14, {0xc02a30, 0x7a1418, 0xe8e0c8}, 30, 80, 0.35f, 0.7f, -170, 0.5f);
}

plat::BurstStyle WallStyle(const std::string& name) {
  auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
  if (has("WarCamp")) return Style(18, {0x8c6238, 0xb08050, 0x5a3c20, 0x9a9078}, 30, 90, 0.4f, 0.8f, -200, 0.45f);
  if (has("Hell")) return Style(18, {0x3a2a30, 0x5a4048, 0xd06020, 0x8a6a60}, 30, 90, 0.4f, 0.8f, -200, 0.45f);
  return Style(18, {0x9a4a30, 0xc06a40, 0x6a3020, 0x9a9890}, 30, 90, 0.4f, 0.8f, -200, 0.45f);
}

}  // namespace

bool ShakeOn() { return Saved(Prefs::kScreenShake, Prefs::kScreenShakeFirstRun); }
bool HitStopOn() { return Saved(Prefs::kHitStop, Prefs::kHitStopFirstRun); }

void PlayerHurt(plat::Vec3 at) {
  static const plat::BurstStyle kDrops = Style(8, {0xd02830, 0x8a1418}, 20, 55, 0.3f, 0.55f, -200, 0.6f);
  Feel(at, 3.5f, 0.22f, 0.07f, kDrops);
}

void EnemyHit(plat::Vec3 at) {
  static const plat::BurstStyle kSparks = Style(6, {0xfff4c0, 0xffd866, 0xffffff}, 50, 110, 0.1f, 0.22f, 0, 0.1f);
  Feel(at, 1.5f, 0.1f, 0.035f, kSparks);
}

void EnemyKilled(plat::Vec3 at, const std::string& enemy_name) { Feel(at, 2.5f, 0.16f, 0.06f, KillStyle(enemy_name)); }

void CoinTaken(plat::Vec3 at) {
  static const plat::BurstStyle kGlints = Style(10, {0xffd866, 0xfff4c0, 0xf0a030}, 30, 70, 0.3f, 0.55f, -60, 0.8f);
  Feel(at, 0, 0, 0, kGlints);
}

void WallBroken(plat::Vec3 at, const std::string& wall_name) { Feel(at, 2, 0.14f, 0, WallStyle(wall_name)); }

}  // namespace HitFeedback
