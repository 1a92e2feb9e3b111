// The slider: a value on a track that a finger drags, a tap sets, and keys and pads step.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/fields.h"
#include "platform/core/number_text.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_state.h"

namespace plat {

using namespace ui;

void Slider::LoadFields(Fields& f) {
  Widget::LoadFields(f);
  f.Get("minValue", minValue);
  f.Get("maxValue", maxValue);
  f.Get("step", step);
  f.Get("wholeNumbers", wholeNumbers);
  f.Get("value", value);
  ReadActions(f, "onValueChanged", onValueChanged);
  if (!std::isfinite(minValue) || !std::isfinite(maxValue) || !(maxValue > minValue))
    f.Error("maxValue", "must be a number greater than minValue");
  else if (!(step > 0) || !(step <= maxValue - minValue))
    f.Error("step", "must be greater than 0 and at most maxValue - minValue");
  else
    value = Clean(value);
}

float Slider::Clean(float v) const {
  if (!std::isfinite(v)) v = minValue;
  v = std::clamp(v, minValue, maxValue);
  return wholeNumbers ? std::round(v) : v;
}

float Slider::Fraction() const { return maxValue > minValue ? (value - minValue) / (maxValue - minValue) : 0.f; }

void Slider::SetValue(float v) {
  v = Clean(v);
  if (v == value) return;
  value = v;
  UiState& ui = UiNow();
  if (!ui.pressed_object && ui.click_listener) ui.click_listener(*this);
  RunActions(*this, "Slider", onValueChanged, "onValueChanged", ShortestText(value));
}

void Slider::Step(int steps) {
  // From a value between two steps (a drag), the first step lands on the step's grid.
  const float k = (value - minValue) / step;
  const float on_grid = steps > 0 ? std::floor(k + 1e-4f) : std::ceil(k - 1e-4f);
  SetValue(minValue + (on_grid + float(steps)) * step);
}

// The track runs between the handle's centre at either end.
UIRect Slider::Track() const {
  const UIRect& b = drawn_rect_;
  const float handle_w = HandleWidth();
  return UIRect{Snap(b.x + handle_w / 2), Snap(b.y + b.h / 2 - 3), Snap(b.w - handle_w), 6};
}

float Slider::HandleWidth() const { return std::max(4.f, Snap(std::min(drawn_rect_.h * 0.6f, 8.f))); }

void Slider::DragTo(float px) {
  const UIRect t = Track();
  if (t.w <= 0) return;
  const float fraction = Clamp01((px - t.x) / t.w);
  float v = minValue + fraction * (maxValue - minValue);
  // A finger cannot hit a value to the last decimal: it lands on the nearest step.
  v = minValue + std::round((v - minValue) / step) * step;
  SetValue(v);
}

void Slider::Draw(Renderer& r) {
  const float a = drawn_alpha_;
  const UIRect t = Track();
  if (t.w < 4) return;
  // The groove: a sunken well with a dark floor.
  DrawWell(r, UIRect{t.x - 2, t.y, t.w + 4, t.h}, kWell, kRim, a);
  // The filled part, lit from above: gold that reads as the amount.
  const float fill = Snap(t.w * Fraction());
  if (fill >= 1) {
    r.DrawRectUI(t.x - 1, t.y + 1, fill + 1, t.h - 2, ToColor(Shade(kGold, 0.72f), a));
    r.DrawRectUI(t.x - 1, t.y + 1, fill + 1, 1, ToColor(kGold, a));
    r.DrawRectUI(t.x - 1, t.y + t.h - 2, fill + 1, 1, ToColor(Shade(kGold, 0.45f), a));
  }
  // Notches under the groove at every quarter, so a level can be judged at a glance.
  for (int q = 0; q <= 4; ++q) {
    const float x = Snap(t.x + t.w * float(q) / 4.f);
    r.DrawRectUI(std::min(x, t.x + t.w - 1), t.y + t.h + 1, 1, 2, ToColor(Shade(kRim, 0.8f), a));
  }
  // The handle: a small raised stone block with a gold grip line.
  const float hw = HandleWidth(), hh = Snap(std::min(drawn_rect_.h, 14.f));
  const float hx = Snap(t.x + fill - hw / 2), hy = Snap(drawn_rect_.y + (drawn_rect_.h - hh) / 2);
  DrawBevel(r, UIRect{hx, hy, hw, hh}, kStoneFace, a, Pressed());
  if (hh >= 7) r.DrawRectUI(hx + Snap(hw / 2) - 1, hy + 3, 2, hh - 6, ToColor(Shade(kGold, 0.85f), a));
}

bool Slider::Pressed() const {
  for (const UiCapture& c : UiNow().captures)
    if (c.widget.get() == this && c.held) return true;
  return false;
}

}  // namespace plat
