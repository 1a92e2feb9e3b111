// Every component of the engine layer that a data file may name, in one list. The name is the
// one the files use; a type missing here cannot be loaded.
#include "platform/components.h"

#include "platform/core/registry.h"
#include "platform/core/collider.h"
#include "platform/render/animator.h"
#include "platform/render/scene_view.h"
#include "platform/services/ad_screen.h"
#include "platform/ui/ui.h"

namespace plat {

void RegisterEngineComponents(Registry& r) {
  // Physics.
  r.Add<Body>("Body");
  r.Add<BoxCollider>("BoxCollider");
  r.Add<CircleCollider>("CircleCollider");
  // Drawing.
  r.Add<Camera>("Camera");
  r.Add<SpriteRenderer>("SpriteRenderer");
  r.Add<Light2D>("Light2D");
  r.Add<AmbientLight>("AmbientLight");
  r.Add<Animator>("Animator");
  // Screen-space UI.
  r.Add<Canvas>("Canvas");
  r.Add<CanvasGroup>("CanvasGroup");
  r.Add<Label>("Label");
  r.Add<Image>("Image");
  r.Add<Button>("Button");
  r.Add<Toggle>("Toggle");
  r.Add<Slider>("Slider");
  r.Add<TextField>("TextField");
  r.Add<Joystick>("Joystick");
  // Services.
  r.Add<AdvertScreen>("AdvertScreen");
}

}  // namespace plat
