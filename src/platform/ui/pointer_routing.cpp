// Pointer routing: the frame's input comes in here (HandleInput); each finger (or the mouse)
// belongs to the widget it went down on until it goes up, and a tap is an up on that same
// widget. Presses by name (input scripts, replays) come in here too.
#include "platform/ui/ui.h"

#include <SDL.h>

#include <algorithm>

#include "platform/ui/input.h"
#include "platform/ui/ui_state.h"

namespace plat {

using namespace ui;

namespace {
UiCapture* FindCapture(int64_t id) {
  for (UiCapture& c : UiNow().captures)
    if (c.id == id) return &c;
  return nullptr;
}
}  // namespace

void UI::DropCapture(int64_t id) {
  UiState& ui = UiNow();
  for (size_t i = 0; i < ui.captures.size(); ++i)
    if (ui.captures[i].id == id) {
      if (auto* j = dynamic_cast<Joystick*>(ui.captures[i].widget.get())) j->Release();
      ui.captures.erase(ui.captures.begin() + std::ptrdiff_t(i));
      return;
    }
}

// The frame's input, in the order it is taken: a key or button waited for to bind takes
// everything; otherwise the pointers, then typing into the focused field, then the menu keys.
void UI::HandleInput(const Input& input) {
  UiState& ui = UiNow();
  if (int(input.LastDevice()) != ui.device) {
    ui.device = int(input.LastDevice());
    ui.layout_dirty = true;
  }
  Layout();
  if (ui.capture) {
    TakeCapture(input);
    return;
  }
  if (input.FocusLost()) {
    // The app went to the background: every finger is let go, and nothing counts as a tap.
    while (!ui.captures.empty()) DropCapture(ui.captures.back().id);
  } else {
    // Fingers that vanished without an up.
    for (size_t i = ui.captures.size(); i-- > 0;)
      if (!input.FindPointer(ui.captures[i].id)) DropCapture(ui.captures[i].id);
    for (const Pointer& p : input.Pointers()) RoutePointer(p);
  }
  if (TypeIntoFocus(input)) Navigate(input);
}

// Waiting for a key or button to bind: the first one pressed is it; a tap cancels.
void UI::TakeCapture(const Input& input) {
  UiState& ui = UiNow();
  UI::Captured c;
  bool ended = false;
  if (const SDL_Scancode key = input.AnyKeyPressedCode(); key != SDL_SCANCODE_UNKNOWN) {
    c = {UI::Captured::Key, int(key)};
    ended = true;
  } else if (const int button = input.AnyGamepadButtonPressed(); button >= 0) {
    c = {UI::Captured::PadButton, button};
    ended = true;
  } else if (input.FocusLost()) {
    ended = true;
  } else {
    for (const Pointer& p : input.Pointers()) ended |= p.down;
  }
  while (!ui.captures.empty()) DropCapture(ui.captures.back().id);
  ui.menu_active = true;  // the keys were the capture's
  if (ended) DeliverCapture(c);
}

// One finger this frame: a press takes the widget under it, a stick or a slider follows it
// while held, and an up on the widget it went down on is a tap.
void UI::RoutePointer(const Pointer& p) {
  UiState& ui = UiNow();
  if (p.down) {
    DropCapture(p.id);  // it went up and down again within one frame: the old press is void
    Widget* w = HitTest(p.x, p.y);
    if (ui.focus.get() && w != ui.focus.get()) {
      EndEdit(true);  // a tap elsewhere ends typing
      w = HitTest(p.x, p.y);
    }
    if (w) {
      UiCapture c;
      c.id = p.id;
      c.widget = w;
      ui.captures.push_back(std::move(c));
    }
  }
  UiCapture* cap = FindCapture(p.id);
  if (!cap) return;
  cap->x = p.x;
  cap->y = p.y;
  cap->held = p.held;
  Widget* w = cap->widget.get();
  if (auto* j = dynamic_cast<Joystick*>(w)) {
    if (p.held && Shown(j))
      j->Drag(p.x, p.y);
    else
      DropCapture(p.id);
    return;
  }
  // A slider follows its finger from the press on, and keeps the value where it let go.
  if (auto* s = dynamic_cast<Slider*>(w)) {
    if (Shown(s)) {
      Ref<Widget> keep(s);
      s->DragTo(p.x);
      ui.nav = keep.get();
    }
    if (!p.held) DropCapture(p.id);
    return;
  }
  if (p.held) return;
  // The finger went up: a tap when it is still on the widget it went down on.
  DropCapture(p.id);
  if (!Shown(w)) return;
  if (ui.layout_dirty) Layout();
  if (std::find(ui.order.begin(), ui.order.end(), w) == ui.order.end()) return;  // its canvas is off
  if (!w->drawn_rect_.Contains(p.x, p.y)) return;
  Activate(w);
}

namespace {
bool BoundTo(const Button& b, const std::string& handler) {
  for (const UIAction& a : b.onClick)
    if (a.handler == handler) return true;
  return false;
}
}  // namespace

bool UI::Press(const std::string& handler, const std::string& object_name, int nth) {
  UiState& ui = UiNow();
  Layout();
  Button* found = nullptr;
  for (Widget* w : ui.order) {
    auto* b = dynamic_cast<Button*>(w);
    if (!b || !b->interactable || (!object_name.empty() && b->object->name != object_name)) continue;
    if (BoundTo(*b, handler) && nth-- == 0) {
      found = b;
      break;
    }
  }
  if (!found) return false;
  Ref<Widget> keep(found);
  if (ui.focus.get()) EndEdit(true);  // as a tap on the button would
  if (Button* b = static_cast<Button*>(keep.get())) b->Click();
  return true;
}

int UI::PressIndex(const Button& target, const std::string& handler) {
  Layout();
  int index = 0;
  for (Widget* w : UiNow().order) {
    auto* b = dynamic_cast<Button*>(w);
    if (!b || !b->interactable || b->object->name != target.object->name || !BoundTo(*b, handler)) continue;
    if (b == &target) return index;
    ++index;
  }
  return -1;
}

bool UI::SetToggle(const std::string& handler, const std::string& object_name, bool on) {
  UiState& ui = UiNow();
  Layout();
  for (Widget* w : ui.order) {
    auto* t = dynamic_cast<Toggle*>(w);
    if (!t || t->object->name != object_name) continue;
    bool bound = handler.empty();
    for (const UIAction& a : t->onValueChanged) bound |= a.handler == handler;
    if (!bound) continue;
    Ref<Widget> keep(t);
    if (ui.focus.get()) EndEdit(true);  // as a tap on the toggle would
    if (auto* shown = static_cast<Toggle*>(keep.get())) shown->SetIsOn(on);
    return true;
  }
  return false;
}

bool UI::SetSlider(const std::string& object_name, float value) {
  UiState& ui = UiNow();
  Layout();
  for (Widget* w : ui.order) {
    auto* s = dynamic_cast<Slider*>(w);
    if (!s || s->object->name != object_name) continue;
    Ref<Widget> keep(s);
    if (ui.focus.get()) EndEdit(true);  // as a drag on the slider would
    if (auto* shown = static_cast<Slider*>(keep.get())) shown->SetValue(value);
    return true;
  }
  return false;
}

void UI::CaptureNext(std::function<void(const Captured&)> done) { UiNow().capture = std::move(done); }
void UI::CancelCapture() {
  if (UiNow().capture) DeliverCapture(Captured{});
}
bool UI::Capturing() { return bool(UiNow().capture); }
void UI::SetCaptureListener(std::function<void(const Captured&)> listener) {
  UiNow().capture_listener = std::move(listener);
}
bool UI::DeliverCapture(const Captured& c) {
  UiState& ui = UiNow();
  if (!ui.capture) return false;
  auto done = std::move(ui.capture);
  ui.capture = nullptr;
  if (ui.capture_listener) ui.capture_listener(c);
  done(c);
  return true;
}

Object* UI::PressedButtonObject() { return UiNow().pressed_object; }

Joystick* UI::FindJoystick() {
  Layout();
  for (Widget* w : UiNow().order)
    if (auto* j = dynamic_cast<Joystick*>(w)) return j;
  return nullptr;
}

}  // namespace plat
