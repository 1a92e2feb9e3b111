#pragma once
// What the files of the UI share: the state of the widgets on screen (canvases, the last
// layout, fingers, focus, the device in use) and small helpers for drawing and actions. Only
// the UI's own files include it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/ref.h"
#include "platform/ui/ui.h"

namespace plat {

// A finger (or the mouse) that went down on a widget, until it goes up.
struct UiCapture {
  int64_t id = 0;
  Ref<Widget> widget;
  float x = 0, y = 0;
  bool held = true;
};

struct UiState : SubsystemState {
  // Every canvas alive, registered as they are attached.
  std::vector<Canvas*> canvases;
  // The last layout pass: shown, enabled widgets in drawing order (later ones lie on top).
  std::vector<Widget*> order;
  std::vector<Canvas*> sorted;
  bool layout_dirty = true;
  std::vector<UiCapture> captures;
  Ref<TextField> focus;
  Object* pressed_object = nullptr;
  UI::InputListener click_listener;
  // Keys and pads: the device in use (bits as in Widget::showFor), the focused widget, whether
  // the last frame showed a navigable screen, and the mouse and stick as last seen.
  int device = 0;
  Ref<Widget> nav;
  bool menu_active = false;
  float mouse_x = -1, mouse_y = -1;
  bool stick_armed = true;
  // A wait for the next key or button (UI::CaptureNext), and who hears that it ended.
  std::function<void(const UI::Captured&)> capture, capture_listener;
};

// The UI state of the running game (the engine's).
inline UiState& UiNow() { return Engine::Get().State<UiState>(); }

namespace ui {

inline const UIRect kScreen{0, 0, float(kDefaultLogicalWidth), float(kDefaultLogicalHeight)};
inline const Tint kStoneFace{0.30f, 0.27f, 0.37f, 1};
inline const Tint kWell{0.07f, 0.06f, 0.10f, 1};
inline const Tint kGold{0.98f, 0.82f, 0.36f, 1};
inline const Tint kRim{0.46f, 0.43f, 0.56f, 1};

inline float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }
inline float Snap(float v) { return std::floor(v + 0.5f); }
inline uint8_t Channel(float v) { return uint8_t(Clamp01(v) * 255.f + 0.5f); }
inline Color ToColor(Tint t, float alpha) {
  return Color{Channel(t.r), Channel(t.g), Channel(t.b), Channel(t.a * alpha)};
}
inline Tint Shade(Tint t, float k) { return Tint{t.r * k, t.g * k, t.b * k, t.a}; }

// Whether a widget is on screen to take input: alive, active and enabled.
inline bool Shown(const Widget* w) { return w && !w->object->IsDestroyed() && w->ActiveAndEnabled(); }

template <class T>
void Forget(std::vector<T*>& v, const T* x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

// Calls each action's handler in order. An action whose target is gone or has no such
// handler is reported, naming the widget's object, and the others still run.
void RunActions(const Widget& from, const char* widget_kind, const std::vector<UIAction>& actions,
                const char* list, const std::string& param);
// Reads a list of {"target": path, "handler": name} (the targets are filled in once the whole
// file is loaded).
void ReadActions(Fields& f, const char* name, std::vector<UIAction>& out);

// Largest whole scale at which a w x h sprite fits the box (at least 1).
float FitScale(const SpriteInfo& in, const UIRect& box);
// Draws a sprite centred in the box at a whole-number scale.
void DrawSpriteCentred(Renderer& r, SpriteId id, const UIRect& box, float scale, Color tint, float fill = 1,
                       float dy = 0);
// A raised panel: dark outline, face, light top-left edge and dark bottom-right edge
// (swapped when pushed in).
void DrawBevel(Renderer& r, UIRect b, Tint face, float alpha, bool sunk);
// A sunken box (toggle, text field) with a light rim, so it reads on dark panels too.
void DrawWell(Renderer& r, UIRect b, Tint face, Tint rim, float alpha);

// Shows or hides the platform's text input (on a phone, the on-screen keyboard).
void SetTextInput(bool on);

}  // namespace ui
}  // namespace plat
