/*
 * Publishes the camera's visible world rectangle through one shared Instance. Awake turns the
 * loaded fields into a camera size and anchor points, and the accessors return those stored values
 * without recalculating.
 */
#pragma once
// Fixes how much of the world the camera shows, whatever the shape of the screen.
#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace plat {
class Camera;
}

class ViewportHandler : public plat::Behaviour {
 public:
  enum class Constraint { Landscape = 0, Portrait = 1 };

  static ViewportHandler* Instance;

  plat::Tint wireColor;
  // World units along the pinned side: the height for Portrait, the width for Landscape. Must be
  // above 0.
  float UnitsSize = 1;
  Constraint constraint = Constraint::Portrait;
  plat::Camera* camera = nullptr;

  float Width() const { return _width; }
  float Height() const { return _height; }
  plat::Vec3 BottomLeft() const { return _bl; }
  plat::Vec3 BottomCenter() const { return _bc; }
  plat::Vec3 BottomRight() const { return _br; }
  plat::Vec3 MiddleLeft() const { return _ml; }
  plat::Vec3 MiddleCenter() const { return _mc; }
  plat::Vec3 MiddleRight() const { return _mr; }
  plat::Vec3 TopLeft() const { return _tl; }
  plat::Vec3 TopCenter() const { return _tc; }
  plat::Vec3 TopRight() const { return _tr; }

  void Awake() override;
  void OnDestroy() override;
  void LoadFields(plat::Fields& f) override;

 private:
  void ComputeResolution();
  // Zero until Awake has found a camera. Moving the object or changing the aspect later does not
  // update them.
  float _width = 0, _height = 0;
  plat::Vec3 _bl, _bc, _br, _ml, _mc, _mr, _tl, _tc, _tr;
};
