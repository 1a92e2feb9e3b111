/*
 * Sizes an orthographic camera once, on Awake, and stores the visible rectangle as a width, a
 * height and nine anchor points around the object's position. Readers get at them through the
 * static Instance, which stays null until that Awake has run.
 */
#include "world/viewport_handler.h"

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/render/scene_view.h"

ViewportHandler* ViewportHandler::Instance = nullptr;

void ViewportHandler::Awake() {
  camera = object->GetComponent<plat::Camera>();
  Instance = this;
  if (!camera) {
    plat::LogError("ViewportHandler on \"" + object->name + "\" has no camera on its object");
    return;
  }
  ComputeResolution();
}

void ViewportHandler::OnDestroy() {
  // Another handler may have taken over Instance in its own Awake, and that one must stay
  // registered.
  if (Instance == this) Instance = nullptr;
}

void ViewportHandler::ComputeResolution() {
  const float aspect = camera->Aspect();
  // Portrait pins the visible height to UnitsSize, Landscape the width. With UnitsSize 10 and
  // aspect 2, Portrait shows 20 by 10 units and Landscape 10 by 5.
  camera->orthographicSize = constraint == Constraint::Portrait ? UnitsSize * 0.5f : UnitsSize * 0.5f / aspect;
  _height = 2 * camera->orthographicSize;
  _width = _height * aspect;
  const plat::Vec3 p = object->Position();
  const float left = p.x - _width / 2, right = p.x + _width / 2;
  const float bottom = p.y - _height / 2, top = p.y + _height / 2;
  _bl = {left, bottom, 0};
  _bc = {p.x, bottom, 0};
  _br = {right, bottom, 0};
  _ml = {left, p.y, 0};
  _mc = {p.x, p.y, 0};
  _mr = {right, p.y, 0};
  _tl = {left, top, 0};
  _tc = {p.x, top, 0};
  _tr = {right, top, 0};
}

void ViewportHandler::LoadFields(plat::Fields& f) {
  f.Get("wireColor", wireColor);
  f.Get("UnitsSize", UnitsSize);
  f.Enum("constraint", constraint, {{"Landscape", Constraint::Landscape}, {"Portrait", Constraint::Portrait}});
  if (UnitsSize <= 0) f.Error("UnitsSize", "must be greater than 0");
}
