/*
 * Registers cameras, sprites, 2D lights and ambient lights as they attach, and turns them into one
 * frame of renderer calls. The lists, the screen size, the fallback ambient and the last frame's
 * counts sit in one state object held by the engine. DrawScene picks a camera through
 * Camera::Main, sets the view, begins the frame, sets the ambient, then queues sprites, particles
 * and glows in that order. It leaves the frame open, so the caller has to end it.
 */
#include "platform/render/scene_view.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/render/feedback.h"
#include "platform/render/graphics_quality.h"
#include "platform/render/render.h"

namespace plat {
namespace {
// What the scene view keeps for the running game: the renderer and logical screen the
// program set, the drawable components alive, and what the last frame drew.
struct SceneViewState : SubsystemState {
  // Only stored and handed back by CurrentRenderer; DrawScene draws with the renderer it is
  // passed.
  Renderer* renderer = nullptr;
  int screen_w = kDefaultLogicalWidth, screen_h = kDefaultLogicalHeight;
  // These lists hold bare pointers: OnAttach adds a component and OnDestroyComponent must take it
  // out before its memory goes.
  std::vector<SpriteRenderer*> sprites;
  std::vector<Light2D*> lights;
  std::vector<Camera*> cameras;
  std::vector<AmbientLight*> ambients;
  // Used when no AmbientLight is shown.
  Tint ambient{1, 1, 1, 1};
  int last_drawn = 0;
  int last_lights = 0;
};
SceneViewState& View() { return Engine::Get().State<SceneViewState>(); }

// Clamps first, so values outside 0 to 1 cannot wrap round; adding 0.5 rounds to the nearest step,
// so 0.5 becomes 128.
uint8_t Channel(float v) { return uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }
Color ToColor(Tint t) { return Color{Channel(t.r), Channel(t.g), Channel(t.b), Channel(t.a)}; }

// Fills the gap with the last element, which saves shifting the rest but loses the order.
// DrawScene sorts its sprites by object id, so it does not rely on this list's order.
template <class T>
void Remove(std::vector<T*>& v, T* x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it != v.end()) {
    *it = v.back();
    v.pop_back();
  }
}
// Keeps the order, because Camera::Main and DrawScene take the first match in the camera and
// ambient lists.
template <class T>
void RemoveInOrder(std::vector<T*>& v, T* x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it != v.end()) v.erase(it);
}
}  // namespace

void SetCurrentRenderer(Renderer* r) { View().renderer = r; }
Renderer* CurrentRenderer() { return View().renderer; }

// ---------------------------------------------------------------- camera

void Camera::SetScreenSize(int w, int h) {
  SceneViewState& view = View();
  // At least 1, since Aspect and ScreenToWorldPoint divide by these sizes.
  view.screen_w = std::max(1, w);
  view.screen_h = std::max(1, h);
}
int Camera::ScreenWidth() { return View().screen_w; }
int Camera::ScreenHeight() { return View().screen_h; }

// Cameras and ambient lights are kept in lists of their own (in creation order), so that
// drawing a frame does not search every object for them.
Camera* Camera::Main() {
  Camera* any = nullptr;
  for (Camera* c : View().cameras) {
    Object* o = c->object;
    if (!c->enabled || o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
    if (o->tag == "MainCamera") return c;
    // Kept as the fallback while the search goes on for a tagged camera; the result is null when
    // no camera is shown.
    if (!any) any = c;
  }
  return any;
}

void Camera::OnAttach() { View().cameras.push_back(this); }
void Camera::OnDestroyComponent() { RemoveInOrder(View().cameras, this); }
void AmbientLight::OnAttach() { View().ambients.push_back(this); }
void AmbientLight::OnDestroyComponent() { RemoveInOrder(View().ambients, this); }

Vec3 Camera::ScreenToWorldPoint(Vec3 s) const {
  const Vec3 p = object->Position();
  // The full view height is twice orthographicSize: at size 135 on a screen 270 high, one pixel is
  // one unit. The z passed in comes back unchanged.
  const float units_per_pixel = 2 * orthographicSize / float(ScreenHeight());
  return {p.x + (s.x - float(ScreenWidth()) / 2) * units_per_pixel,
          p.y + (s.y - float(ScreenHeight()) / 2) * units_per_pixel, s.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 w) const {
  const Vec3 p = object->Position();
  const float pixels_per_unit = float(ScreenHeight()) / (2 * orthographicSize);
  return {(w.x - p.x) * pixels_per_unit + float(ScreenWidth()) / 2,
          (w.y - p.y) * pixels_per_unit + float(ScreenHeight()) / 2, w.z};
}

void Camera::LoadFields(Fields& f) {
  f.Get("orthographicSize", orthographicSize);
  f.Get("background", background);
  // WorldToScreenPoint divides by this size.
  if (orthographicSize <= 0) f.Error("orthographicSize", "must be greater than 0");
}

// ---------------------------------------------------------------- sprites and lights

void SpriteRenderer::SetSprite(const std::string& name) {
  // An unchanged name keeps its resolved id. A new one is looked up when DrawScene next draws the
  // sprite, and until then CachedId still gives the old id.
  if (name == sprite && resolved_) return;
  sprite = name;
  resolved_ = false;
}

void SpriteRenderer::LoadFields(Fields& f) {
  f.Get("sprite", sprite);
  f.Get("color", color);
  f.Get("flipX", flipX);
  f.Get("sortingLayer", sortingLayer);
  f.Get("order", order);
}

void SpriteRenderer::OnAttach() { View().sprites.push_back(this); }
void SpriteRenderer::OnDestroyComponent() { Remove(View().sprites, this); }

void Light2D::LoadFields(Fields& f) {
  f.Get("radius", radius);
  f.Get("color", color);
  f.Get("intensity", intensity);
}
void Light2D::OnAttach() { View().lights.push_back(this); }
void Light2D::OnDestroyComponent() { Remove(View().lights, this); }

void AmbientLight::LoadFields(Fields& f) { f.Get("color", color); }

void SetSceneAmbient(Tint ambient) { View().ambient = ambient; }
int LastDrawnSprites() { return View().last_drawn; }
int LastDrawnLights() { return View().last_lights; }

void DrawScene(Renderer& r) {
  SceneViewState& view = View();
  Camera* cam = Camera::Main();
  if (!cam) {
    // The frame is begun even without a camera, so the caller can end it as usual.
    r.BeginFrame(kBlack);
    view.last_drawn = 0;
    view.last_lights = 0;
    return;
  }
  const Vec3 c = cam->object->Position();
  // A shake moves the world's picture by whole pixels; the UI above it stays put.
  Feedback* feedback = CurrentFeedback();
  const Vec2 shake = feedback ? feedback->ShakeOffset() : Vec2{};
  const float units_per_pixel = 2 * cam->orthographicSize / float(std::max(1, r.ScreenHeight()));
  // The shake is in pixels and is converted to world units: at size 67.5 on a screen 270 high, 3
  // pixels move the camera 1.5 units.
  r.SetCamera(c.x + shake.x * units_per_pixel, c.y + shake.y * units_per_pixel, cam->orthographicSize);
  r.BeginFrame(ToColor(cam->background));
  Tint ambient = view.ambient;
  for (AmbientLight* a : view.ambients)
    if (a->enabled && !a->object->IsDestroyed() && a->object->ActiveInHierarchy()) {
      ambient = a->color;
      break;
    }
  // Without glows the dark is lifted evenly, so that the world stays readable unlit.
  const bool glows = GraphicsQuality::LightGlows();
  if (!glows) {
    constexpr float kLift = 0.45f;
    // Moves each channel 45% of the way to full: 0.2 becomes 0.56, and 1 stays 1.
    ambient.r += (1 - ambient.r) * kLift;
    ambient.g += (1 - ambient.g) * kLift;
    ambient.b += (1 - ambient.b) * kLift;
  }
  r.SetAmbient(ToColor(ambient));
  // Culling tests an object's position, not its picture's extent, so 32 spare units keep sprites
  // that reach in from just outside. A sprite reaching further than that from its position would
  // vanish while still partly in view.
  const float half_h = cam->orthographicSize + 32, half_w = cam->orthographicSize * cam->Aspect() + 32;
  // Sorting is by layer and order; submission in creation order keeps equal sprites stable.
  std::vector<SpriteRenderer*> visible;
  visible.reserve(view.sprites.size());
  for (SpriteRenderer* s : view.sprites) {
    if (!s->enabled || s->sprite.empty() || !s->object->ActiveInHierarchy()) continue;
    const Vec3 p = s->object->Position();
    if (std::fabs(p.x - c.x) > half_w || std::fabs(p.y - c.y) > half_h) continue;
    visible.push_back(s);
  }
  std::sort(visible.begin(), visible.end(),
            [](const SpriteRenderer* a, const SpriteRenderer* b) { return a->object->Id() < b->object->Id(); });
  for (SpriteRenderer* s : visible) {
    // Looked up once per name; an unknown name is also marked resolved, with the id FindSprite
    // returns for it.
    if (!s->resolved_) {
      s->cached_id_ = r.FindSprite(s->sprite);
      s->resolved_ = true;
    }
    const Vec3 p = s->object->Position();
    const Vec3 scale = s->object->LossyScale();
    // A flipped sprite on a mirrored object faces its original way again. The scale is passed
    // without its sign, so mirroring reaches the renderer only through this flag.
    const bool flip = s->flipX != s->object->Mirrored();
    r.DrawSprite(s->cached_id_, p.x, p.y, flip, std::fabs(scale.x), std::fabs(scale.y), ToColor(s->color),
                 s->sortingLayer, s->order);
  }
  view.last_drawn = int(visible.size());
  if (feedback && feedback->ParticleCount() > 0) feedback->Draw(r, r.FindSprite("white"));
  // Cleared before the early return, so a frame without glows reports none.
  view.last_lights = 0;
  if (!glows) return;
  for (Light2D* l : view.lights) {
    if (!l->enabled || !l->object->ActiveInHierarchy() || l->intensity <= 0) continue;
    const Vec3 p = l->object->Position();
    // The radius widens the bounds, because a light outside the view can still shine into it.
    if (std::fabs(p.x - c.x) > half_w + l->radius || std::fabs(p.y - c.y) > half_h + l->radius) continue;
    r.DrawLight(p.x, p.y, l->radius, ToColor(l->color), l->intensity);
    ++view.last_lights;
  }
}


}  // namespace plat
