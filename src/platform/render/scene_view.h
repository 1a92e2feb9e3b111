#pragma once
// The drawable side of scene objects: cameras, sprites and 2D lights, and drawing a scene.
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace plat {

class Renderer;

// The renderer the scene draws with (also headless, where it only knows sprite sizes).
void SetCurrentRenderer(Renderer* r);
Renderer* CurrentRenderer();

// An orthographic camera looking at the world from its object's position.
class Camera : public Component {
 public:
  float orthographicSize = 135;  // half the view height in world units
  Tint background{0.02f, 0.02f, 0.04f, 1};

  // The first shown camera tagged "MainCamera" (or any shown camera when none is tagged).
  static Camera* Main();
  // The logical screen in pixels (the window's logical resolution; headless too).
  static void SetScreenSize(int w, int h);
  static int ScreenWidth();
  static int ScreenHeight();
  float Aspect() const { return float(ScreenWidth()) / float(ScreenHeight()); }
  // Screen pixels (origin bottom left, as the camera sees them) to world, and back.
  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Vec3 WorldToScreenPoint(Vec3 world) const;

  void LoadFields(Fields& f) override;
  void OnAttach() override;
  void OnDestroyComponent() override;
};

// Draws one sprite at its object's position.
class SpriteRenderer : public Component {
 public:
  std::string sprite;
  Tint color;
  bool flipX = false;
  int sortingLayer = 0;
  int order = 0;

  void SetSprite(const std::string& name);
  int CachedId() const { return cached_id_; }
  void LoadFields(Fields& f) override;
  void OnAttach() override;
  void OnDestroyComponent() override;

 private:
  friend void DrawScene(Renderer& r);
  int cached_id_ = -1;
  bool resolved_ = false;
};

// A soft additive glow around its object.
class Light2D : public Component {
 public:
  float radius = 48;
  Tint color{1.0f, 0.7f, 0.4f, 1};
  float intensity = 1;

  void LoadFields(Fields& f) override;
  void OnAttach() override;
  void OnDestroyComponent() override;
};

// The darkness of a scene under its lights (the first shown one counts).
class AmbientLight : public Component {
 public:
  Tint color{1, 1, 1, 1};
  void LoadFields(Fields& f) override;
  void OnAttach() override;
  void OnDestroyComponent() override;
};

// Queues every shown sprite and light inside the main camera's view (lights only at a graphics
// quality level with glows); the caller ends and presents the frame. `ambient` is the level's
// darkness under its lights.
void DrawScene(Renderer& r);
void SetSceneAmbient(Tint ambient);
// Number of sprites queued by the last DrawScene (culling check, benchmarks).
int LastDrawnSprites();
// Number of light glows queued by the last DrawScene (none below the glow quality level).
int LastDrawnLights();

}  // namespace plat
