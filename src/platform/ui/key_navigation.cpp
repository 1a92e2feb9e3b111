// Keys and gamepads in menus: a visible focus that arrows, the d-pad or the stick move between
// the widgets a tap could reach, Return or the south button to press, Escape or east to go back.
#include "platform/ui/ui.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/input.h"
#include "platform/ui/ui_state.h"

namespace plat {

using namespace ui;

bool UI::Navigable(const Widget* w) {
  if (!w->navigable || w->device_hidden_ || !(w->drawn_alpha_ > 0) || w->drawn_rect_.w <= 0 || w->drawn_rect_.h <= 0)
    return false;
  if (auto* b = dynamic_cast<const Button*>(w)) return b->interactable;
  return dynamic_cast<const Toggle*>(w) || dynamic_cast<const TextField*>(w) || dynamic_cast<const Slider*>(w);
}

namespace {
Vec2 Centre(const Widget* w) {
  const UIRect& r = w->Rect();
  return {r.x + r.w / 2, r.y + r.h / 2};
}
// The widget next to `from` in a direction (0 up, 1 down, 2 left, 3 right): the nearest one on
// that side, lining up counting twice; past the last one it wraps round to the far side.
Widget* Neighbour(const std::vector<Widget*>& among, Widget* from, int dir) {
  const Vec2 c = Centre(from);
  Widget* best = nullptr;
  float best_score = 1e30f;
  Widget* wrap = nullptr;
  float wrap_score = -1e30f;
  for (Widget* w : among) {
    if (w == from) continue;
    const Vec2 d = Centre(w) - c;
    const bool vertical = dir < 2;
    const float along = vertical ? (dir == 0 ? -d.y : d.y) : (dir == 2 ? -d.x : d.x);
    const float across = std::fabs(vertical ? d.x : d.y);
    if (along > 0.5f) {
      const float score = along + 2 * across;
      if (score < best_score) {
        best_score = score;
        best = w;
      }
    } else if (along < -0.5f) {
      const float score = -along - 2 * across;
      if (score > wrap_score) {
        wrap_score = score;
        wrap = w;
      }
    }
  }
  return best ? best : wrap;
}
Widget* DefaultOf(const std::vector<Widget*>& among) {
  for (Widget* w : among)
    if (w->defaultFocus) return w;
  Widget* first = nullptr;
  for (Widget* w : among) {
    if (!first) {
      first = w;
      continue;
    }
    const Vec2 a = Centre(w), b = Centre(first);
    if (a.y < b.y - 0.5f || (std::fabs(a.y - b.y) <= 0.5f && a.x < b.x)) first = w;  // reading order
  }
  return first;
}
// A widget standing where `gone` stood (a buy button that gives way to the equip button): the
// focus stays on that spot rather than jumping back to the screen's first widget.
Widget* AtSameSpot(const std::vector<Widget*>& among, const UIRect& gone) {
  const float cx = gone.x + gone.w / 2, cy = gone.y + gone.h / 2;
  for (Widget* w : among) {
    const UIRect& r = w->Rect();
    if (std::fabs(r.x + r.w / 2 - cx) <= 2 && std::fabs(r.y + r.h / 2 - cy) <= 2) return w;
  }
  return nullptr;
}
}  // namespace

// Shown widgets that keys and pads may focus: a tap at their middle would reach them.
std::vector<Widget*> UI::Reachable() {
  UiState& ui = UiNow();
  if (ui.layout_dirty) Layout();
  std::vector<Widget*> out;
  for (Widget* w : ui.order) {
    if (!Navigable(w)) continue;
    const Vec2 c{w->drawn_rect_.x + w->drawn_rect_.w / 2, w->drawn_rect_.y + w->drawn_rect_.h / 2};
    if (HitTest(c.x, c.y) == w) out.push_back(w);
  }
  return out;
}

// A tap, or Return on the focused widget: a button clicks, a toggle flips, a field takes typing.
void UI::Activate(Widget* w) {
  Ref<Widget> keep(w);
  if (auto* b = dynamic_cast<Button*>(w)) {
    b->Click();
  } else if (auto* t = dynamic_cast<Toggle*>(w)) {
    t->SetIsOn(!t->isOn);
  } else if (auto* f = dynamic_cast<TextField*>(w); f && !f->Focused()) {
    UiNow().focus = f;
    SetTextInput(true);
  }
}

void UI::Navigate(const Input& input) {
  UiState& ui = UiNow();
  std::vector<Widget*> among = Reachable();
  ui.menu_active = !among.empty();
  if (among.empty()) {
    ui.nav = nullptr;
    return;
  }
  if (ui.focus.get()) return;  // typing: the keys are text
  Widget* cur = ui.nav.get();
  if (!cur || std::find(among.begin(), among.end(), cur) == among.end()) {
    Widget* same = cur ? AtSameSpot(among, cur->Rect()) : nullptr;
    cur = same ? same : DefaultOf(among);
  }

  // The mouse moves the focus onto what it hovers.
  const float mx = input.MouseX(), my = input.MouseY();
  if (mx != ui.mouse_x || my != ui.mouse_y) {
    const bool first = ui.mouse_x < 0 && ui.mouse_y < 0;
    ui.mouse_x = mx;
    ui.mouse_y = my;
    Widget* over = first ? nullptr : HitTest(mx, my);
    if (over && std::find(among.begin(), among.end(), over) != among.end()) cur = over;
  }

  int dir = -1;
  const SDL_Scancode keys[4][2] = {{SDL_SCANCODE_UP, SDL_SCANCODE_W},
                                   {SDL_SCANCODE_DOWN, SDL_SCANCODE_S},
                                   {SDL_SCANCODE_LEFT, SDL_SCANCODE_A},
                                   {SDL_SCANCODE_RIGHT, SDL_SCANCODE_D}};
  for (int d = 0; d < 4 && dir < 0; ++d)
    if (input.KeyPressed(keys[d][0]) || input.KeyPressed(keys[d][1]) || input.GamepadDpadPressed(d)) dir = d;
  // The stick moves one step per push: it re-arms once it comes back near the middle.
  float sx = 0, sy = 0;
  input.GamepadStick(sx, sy);
  const float tilt = std::max(std::fabs(sx), std::fabs(sy));
  if (tilt < 0.3f) {
    ui.stick_armed = true;
  } else if (tilt > 0.6f && ui.stick_armed) {
    ui.stick_armed = false;
    if (dir < 0) dir = std::fabs(sy) >= std::fabs(sx) ? (sy > 0 ? 0 : 1) : (sx < 0 ? 2 : 3);
  }
  // Left and right on a slider move its value, not the focus.
  if (auto* s = dynamic_cast<Slider*>(cur); s && (dir == 2 || dir == 3)) {
    ui.nav = cur;
    Ref<Widget> keep(s);
    s->Step(dir == 2 ? -1 : 1);
    return;
  }
  if (dir >= 0)
    if (Widget* next = Neighbour(among, cur, dir)) cur = next;
  ui.nav = cur;

  if (input.KeyPressed(SDL_SCANCODE_RETURN) || input.KeyPressed(SDL_SCANCODE_KP_ENTER) ||
      input.KeyPressed(SDL_SCANCODE_SPACE) || input.GamepadSouthPressed()) {
    Activate(cur);
    return;
  }
  if (input.KeyPressed(SDL_SCANCODE_ESCAPE) || input.GamepadEastPressed() || input.GamepadStartPressed()) {
    // The topmost back button that a tap could reach.
    if (ui.layout_dirty) Layout();
    for (size_t i = ui.order.size(); i-- > 0;) {
      auto* b = dynamic_cast<Button*>(ui.order[i]);
      if (!b || !b->back || !b->interactable || b->device_hidden_) continue;
      const UIRect& r = b->drawn_rect_;
      if (HitTest(r.x + r.w / 2, r.y + r.h / 2) != b) continue;
      Ref<Widget> keep(b);
      b->Click();
      break;
    }
  }
}

bool UI::MenuActive() { return UiNow().menu_active; }
Widget* UI::NavigationFocus() { return UiNow().menu_active ? UiNow().nav.get() : nullptr; }
int UI::CurrentDevice() { return UiNow().device; }

}  // namespace plat
