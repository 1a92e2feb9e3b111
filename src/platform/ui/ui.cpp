#include "platform/ui/ui.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/ui/input.h"
#include "platform/diag/log.h"

namespace plat {
namespace {

const UIRect kScreen{0, 0, float(kDefaultLogicalWidth), float(kDefaultLogicalHeight)};

// Every canvas alive, registered as they are attached.
std::vector<Canvas*> g_canvases;

// The last layout pass: shown, enabled widgets in drawing order (later ones lie on top).
std::vector<Widget*> g_order;
std::vector<Canvas*> g_sorted;
bool g_layout_dirty = true;

// A finger (or the mouse) that went down on a widget, until it goes up.
struct Capture {
  int64_t id = 0;
  Ref<Widget> widget;
  float x = 0, y = 0;
  bool held = true;
};
std::vector<Capture> g_captures;

Ref<TextField> g_focus;
Object* g_pressed_object = nullptr;
UI::InputListener g_click_listener;

// Keys and pads: the device in use (bits as in Widget::showFor), the focused widget, whether
// the last frame showed a navigable screen, and the mouse and stick as last seen.
int g_device = 0;
Ref<Widget> g_nav;
bool g_menu_active = false;
float g_mouse_x = -1, g_mouse_y = -1;
bool g_stick_armed = true;

float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }
float Snap(float v) { return std::floor(v + 0.5f); }

uint8_t Channel(float v) { return uint8_t(Clamp01(v) * 255.f + 0.5f); }
Color ToColor(Tint t, float alpha) { return Color{Channel(t.r), Channel(t.g), Channel(t.b), Channel(t.a * alpha)}; }
Tint Shade(Tint t, float k) { return Tint{t.r * k, t.g * k, t.b * k, t.a}; }

template <class T>
void Forget(std::vector<T*>& v, const T* x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

std::string PathOf(const Object* o) {
  if (!o) return "(none)";
  std::string path = o->name;
  for (const Object* p = o->Parent(); p; p = p->Parent()) path = p->name + "/" + path;
  return path;
}

// Calls each action's handler in order. An action whose target is gone or has no such
// handler is reported, naming the widget's object, and the others still run.
void RunActions(const Widget& from, const char* widget_kind, const std::vector<UIAction>& actions,
                const char* list, const std::string& param) {
  for (size_t i = 0; i < actions.size(); ++i) {
    const UIAction action = actions[i];  // a handler may change the list
    Object* target = action.target.get();
    if (!target) {
      LogError(std::string(widget_kind) + " " + PathOf(from.object) + ": " + list + "[" + std::to_string(i) +
               "]: the target object of \"" + action.handler + "\" no longer exists");
      continue;
    }
    if (InvokeOn(target, action.handler, param) == 0)
      LogError(std::string(widget_kind) + " " + PathOf(from.object) + ": " + list + "[" + std::to_string(i) +
               "]: no behaviour on " + PathOf(target) + " has the handler \"" + action.handler + "\"");
    g_layout_dirty = true;  // handlers show and hide things
  }
}

// Reads a list of {"target": path, "handler": name}. The list is sized first, because the
// target references are filled in later, once the whole file is loaded.
void ReadActions(Fields& f, const char* name, std::vector<UIAction>& out) {
  const nlohmann::json* raw = f.Raw(name);
  if (!raw) return;
  out.clear();
  if (raw->is_array()) out.resize(raw->size());
  f.Records(name, [&](Fields& sub, size_t i) {
    if (!sub.Has("target")) sub.Error("target", "missing: the object whose behaviour handles the event");
    if (!sub.Has("handler")) sub.Error("handler", "missing: the name of the handler to call");
    sub.ObjectRef("target", out[i].target);
    sub.Get("handler", out[i].handler);
  });
}

void ReadRectFields(Fields& f, Vec2& anchor, Vec2& pivot, Vec2& position, Vec2& size) {
  f.Get("anchor", anchor);
  f.Get("pivot", pivot);
  f.Get("position", position);
  f.Get("size", size);
  if (size.x < 0 || size.y < 0) f.Error("size", "width and height must not be negative");
}

// ---- UTF-8: the text field counts and deletes whole characters.

size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;  // a stray continuation byte or an invalid lead
}

size_t CountChars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

void PopChar(std::string& s) {
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty()) s.pop_back();
}

void DropFirstChar(std::string& s) {
  size_t n = s.empty() ? 0 : std::max<size_t>(1, SequenceLength(static_cast<unsigned char>(s[0])));
  s.erase(0, std::min(n, s.size()));
}

// ---- Shapes drawn from rectangles, for widgets without art.

void DrawDisc(Renderer& r, float cx, float cy, float radius, Color c) {
  const int rows = int(std::ceil(radius));
  for (int dy = -rows; dy < rows; ++dy) {
    const float yc = float(dy) + 0.5f;
    if (std::fabs(yc) >= radius) continue;
    const float half = Snap(std::sqrt(radius * radius - yc * yc));
    if (half > 0) r.DrawRectUI(cx - half, cy + float(dy), 2 * half, 1, c);
  }
}

void DrawRing(Renderer& r, float cx, float cy, float radius, float thickness, Color c) {
  const float inner = radius - thickness;
  const int rows = int(std::ceil(radius));
  for (int dy = -rows; dy < rows; ++dy) {
    const float yc = float(dy) + 0.5f;
    if (std::fabs(yc) >= radius) continue;
    const float half = Snap(std::sqrt(radius * radius - yc * yc));
    if (half <= 0) continue;
    if (inner <= 0 || std::fabs(yc) >= inner) {
      r.DrawRectUI(cx - half, cy + float(dy), 2 * half, 1, c);
      continue;
    }
    const float ih = std::min(half - 1, Snap(std::sqrt(inner * inner - yc * yc)));
    r.DrawRectUI(cx - half, cy + float(dy), half - ih, 1, c);
    r.DrawRectUI(cx + ih, cy + float(dy), half - ih, 1, c);
  }
}

// A raised panel: dark outline, face, light top-left edge and dark bottom-right edge
// (swapped when pushed in).
void DrawBevel(Renderer& r, UIRect b, Tint face, float alpha, bool sunk) {
  const float x = Snap(b.x), y = Snap(b.y), w = Snap(b.w), h = Snap(b.h);
  if (w < 3 || h < 3) {
    r.DrawRectUI(x, y, w, h, ToColor(face, alpha));
    return;
  }
  const Tint outline{0.06f, 0.05f, 0.08f, face.a};
  const Tint light = Shade(face, sunk ? 0.6f : 1.45f), dark = Shade(face, sunk ? 1.25f : 0.55f);
  r.DrawRectUI(x, y, w, h, ToColor(outline, alpha));
  r.DrawRectUI(x + 1, y + 1, w - 2, h - 2, ToColor(face, alpha));
  r.DrawRectUI(x + 1, y + 1, w - 2, 1, ToColor(light, alpha));
  r.DrawRectUI(x + 1, y + 2, 1, h - 3, ToColor(light, alpha));
  const float lip = (!sunk && h >= 12) ? 2.f : 1.f;  // a thicker lower edge gives depth
  r.DrawRectUI(x + 1, y + h - 1 - lip, w - 2, lip, ToColor(dark, alpha));
  r.DrawRectUI(x + w - 2, y + 2, 1, h - 3 - lip, ToColor(dark, alpha));
}

// A sunken box (toggle, text field) with a light rim, so it reads on dark panels too.
void DrawWell(Renderer& r, UIRect b, Tint face, Tint rim, float alpha) {
  const float x = Snap(b.x), y = Snap(b.y), w = Snap(b.w), h = Snap(b.h);
  r.DrawRectUI(x, y, w, h, ToColor(rim, alpha));
  if (w < 3 || h < 3) return;
  r.DrawRectUI(x + 1, y + 1, w - 2, h - 2, ToColor(face, alpha));
  r.DrawRectUI(x + 1, y + 1, w - 2, 1, ToColor(Shade(face, 0.4f), alpha));  // inner shadow at the top
}

// Largest whole scale at which a w x h sprite fits the box (at least 1).
float FitScale(const SpriteInfo& in, const UIRect& box) {
  if (in.w <= 0 || in.h <= 0) return 1;
  return std::max(1.f, std::floor(std::min(box.w / float(in.w), box.h / float(in.h))));
}

// Draws a sprite centred in the box at a whole-number scale.
void DrawSpriteCentred(Renderer& r, SpriteId id, const UIRect& box, float scale, Color tint, float fill = 1,
                       float dy = 0) {
  const SpriteInfo in = r.Info(id);
  const float sw = float(in.w) * scale, sh = float(in.h) * scale;
  const float left = Snap(box.x + (box.w - sw) / 2), top = Snap(box.y + (box.h - sh) / 2 + dy);
  r.DrawSpriteUI(id, left + in.pivot_x * sw, top + (1 - in.pivot_y) * sh, scale, tint, fill);
}

int FieldFontSize(const UIRect& box) { return std::clamp(int(box.h) - 10, 8, 16); }

const Tint kStoneFace{0.30f, 0.27f, 0.37f, 1};
const Tint kWell{0.07f, 0.06f, 0.10f, 1};
const Tint kGold{0.98f, 0.82f, 0.36f, 1};
const Tint kRim{0.46f, 0.43f, 0.56f, 1};

}  // namespace

// ---------------------------------------------------------------- layout

UIRect Widget::Place(const UIRect& parent) const {
  UIRect r;
  r.w = std::max(0.f, size.x);
  r.h = std::max(0.f, size.y);
  r.x = parent.x + anchor.x * parent.w + position.x - pivot.x * r.w;
  r.y = parent.y + anchor.y * parent.h + position.y - pivot.y * r.h;
  return r;
}

namespace {
// The rectangle a widget on `o` is laid out in: the first widget's rectangle of the nearest
// ancestor that has one, or the screen when a canvas (or nothing) comes first.
UIRect ParentRect(const Object* o) {
  if (!o || o->GetComponent<Canvas>()) return kScreen;
  for (const Object* p = o->Parent(); p; p = p->Parent()) {
    if (const Widget* w = p->GetComponent<Widget>()) return w->Rect();
    if (p->GetComponent<Canvas>()) return kScreen;
  }
  return kScreen;
}

float AlphaOf(const Object* o) {
  float a = 1;
  for (; o; o = o->Parent())
    for (const auto& c : o->Components())
      if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled) a *= Clamp01(g->alpha);
  return a;
}
}  // namespace

UIRect Widget::Rect() const { return object ? Place(ParentRect(object)) : Place(kScreen); }
float Widget::Opacity() const { return AlphaOf(object); }

// One object of a canvas: its groups and widgets, then its children in order. A hidden object
// takes its subtree along; a nested canvas is drawn on its own, by its own sort order.
void UI::Visit(Object* o, const UIRect& parent, float alpha, bool canvas_root, bool device_hidden) {
  if (!o->ActiveSelf() || o->IsDestroyed()) return;
  const auto& comps = o->Components();
  for (const auto& c : comps) {
    Component* comp = c.get();
    if (!canvas_root && dynamic_cast<Canvas*>(comp)) return;
    if (auto* g = dynamic_cast<CanvasGroup*>(comp); g && g->enabled) alpha *= Clamp01(g->alpha);
    // A widget for another device hides itself and what lies below it.
    if (auto* w = dynamic_cast<Widget*>(comp); w && !(w->showFor & (1u << g_device))) device_hidden = true;
  }
  UIRect inner = parent;
  bool placed = false;
  for (const auto& c : comps) {
    auto* w = dynamic_cast<Widget*>(c.get());
    if (!w) continue;
    w->drawn_rect_ = w->Place(parent);
    w->drawn_alpha_ = alpha;
    w->device_hidden_ = device_hidden;
    if (!placed) inner = w->drawn_rect_;
    placed = true;
    if (w->enabled) g_order.push_back(w);
  }
  for (Object* child : o->Children()) Visit(child, inner, alpha, false, device_hidden);
}

void UI::Layout() {
  g_order.clear();
  g_sorted.clear();
  for (Canvas* c : g_canvases)
    if (c->enabled && c->object && !c->object->IsDestroyed() && c->object->ActiveInHierarchy()) g_sorted.push_back(c);
  std::stable_sort(g_sorted.begin(), g_sorted.end(), [](const Canvas* a, const Canvas* b) {
    if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
    return a->object->Id() < b->object->Id();
  });
  for (Canvas* c : g_sorted) Visit(c->object, kScreen, AlphaOf(c->object->Parent()), true, false);
  g_layout_dirty = false;
}

Widget* UI::HitTest(float x, float y) {
  if (g_layout_dirty) Layout();
  for (size_t i = g_order.size(); i-- > 0;) {
    Widget* w = g_order[i];
    if (w->device_hidden_ || !w->HitTarget() || !w->drawn_rect_.Contains(x, y)) continue;
    if (w->Interactive()) return w;
    // An icon or caption on a button passes the press to it; a panel just blocks it.
    for (Object* o = w->object->Parent(); o; o = o->Parent())
      for (const auto& c : o->Components())
        if (auto* iw = dynamic_cast<Widget*>(c.get()); iw && iw->enabled && iw->Interactive() && !iw->device_hidden_)
          return iw;
    return nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------------- components

void Canvas::LoadFields(Fields& f) { f.Get("sortOrder", sortOrder); }
void Canvas::OnAttach() {
  g_canvases.push_back(this);
  g_layout_dirty = true;
}
void Canvas::OnDestroyComponent() {
  Forget(g_canvases, this);
  Forget(g_sorted, this);
  g_layout_dirty = true;
}

void CanvasGroup::LoadFields(Fields& f) {
  f.Get("alpha", alpha);
  if (!(alpha >= 0 && alpha <= 1)) f.Error("alpha", "must be between 0 and 1");
}

void Widget::LoadFields(Fields& f) {
  ReadRectFields(f, anchor, pivot, position, size);
  if (f.Has("showFor")) {
    std::vector<std::string> devices;
    f.Get("showFor", devices);
    showFor = 0;
    for (const std::string& d : devices) {
      if (d == "Keyboard") showFor |= 1u << int(Input::Device::Keyboard);
      else if (d == "Gamepad") showFor |= 1u << int(Input::Device::Gamepad);
      else if (d == "Touch") showFor |= 1u << int(Input::Device::Touch);
      else f.Error("showFor", "\"" + d + "\" is no input device (Keyboard, Gamepad or Touch)");
    }
  }
  f.Get("navigable", navigable);
  f.Get("defaultFocus", defaultFocus);
}

void Widget::OnAttach() { g_layout_dirty = true; }

void Widget::OnDestroyComponent() {
  Forget(g_order, this);
  g_layout_dirty = true;
}

SpriteId Widget::SpriteRef::Get(Renderer& r, const std::string& want) {
  if (renderer != &r || name != want) {
    renderer = &r;
    name = want;
    id = r.FindSprite(want);
  }
  return id;
}

// ---- Label

void Label::LoadFields(Fields& f) {
  Widget::LoadFields(f);
  f.Get("text", text);
  f.Get("fontSize", fontSize);
  f.Get("color", color);
  f.Enum("align", align, {{"Left", TextAlign::Left}, {"Center", TextAlign::Center}, {"Right", TextAlign::Right}});
  f.Get("shadow", shadow);
  if (fontSize < 1 || fontSize > 256) f.Error("fontSize", "must be between 1 and 256");
}

void Label::Draw(Renderer& r) {
  if (text.empty()) return;
  if (text != measured_text_ || fontSize != measured_size_) {
    measured_text_ = text;
    measured_size_ = fontSize;
    r.MeasureText(text, fontSize, text_w_, text_h_);
  }
  const UIRect& b = drawn_rect_;
  float x = b.x;
  if (align == TextAlign::Center) x = b.x + b.w / 2;
  if (align == TextAlign::Right) x = b.x + b.w;
  const float y = Snap(b.y + (b.h - float(text_h_)) / 2);
  x = Snap(x);
  if (shadow) r.DrawTextUI(text, x + 1, y + 1, fontSize, ToColor({0, 0, 0, color.a * 0.8f}, drawn_alpha_), align);
  r.DrawTextUI(text, x, y, fontSize, ToColor(color, drawn_alpha_), align);
}

// ---- Image

void Image::LoadFields(Fields& f) {
  Widget::LoadFields(f);
  f.Get("sprite", sprite);
  f.Get("color", color);
  f.Get("fillAmount", fillAmount);
  f.Get("pixelScale", pixelScale);
  if (!(fillAmount >= 0 && fillAmount <= 1)) f.Error("fillAmount", "must be between 0 and 1");
  if (pixelScale < 0 || pixelScale > 64) f.Error("pixelScale", "must be a whole number from 0 (fit) to 64");
}

void Image::Draw(Renderer& r) {
  const float fill = Clamp01(fillAmount);
  if (fill <= 0) return;
  const Color c = ToColor(color, drawn_alpha_);
  const UIRect& b = drawn_rect_;
  if (sprite.empty()) {
    r.DrawRectUI(Snap(b.x), Snap(b.y), Snap(b.w * fill), Snap(b.h), c);
    return;
  }
  const SpriteId id = sprite_.Get(r, sprite);
  const float scale = pixelScale >= 1 ? float(pixelScale) : FitScale(r.Info(id), b);
  DrawSpriteCentred(r, id, b, scale, c, fill);
}

// ---- Button

void Button::LoadFields(Fields& f) {
  Widget::LoadFields(f);
  f.Get("interactable", interactable);
  ReadActions(f, "onClick", onClick);
  f.Get("sprite", sprite);
  f.Get("pressedSprite", pressedSprite);
  color_set_ = f.Has("color");
  f.Get("color", color);
  f.Get("text", text);
  f.Get("fontSize", fontSize);
  f.Get("textColor", textColor);
  f.Get("back", back);
  if (fontSize < 1 || fontSize > 256) f.Error("fontSize", "must be between 1 and 256");
}

void Button::Click() {
  if (!interactable) return;
  Object* outer = g_pressed_object;  // a handler may press another button
  if (!outer && g_click_listener) g_click_listener(*this);
  g_pressed_object = object;
  RunActions(*this, "Button", onClick, "onClick", "");
  g_pressed_object = outer;
}

bool Button::Pressed() const {
  for (const Capture& c : g_captures)
    if (c.held && c.widget.get() == this && drawn_rect_.Contains(c.x, c.y)) return true;
  return false;
}

void Button::Draw(Renderer& r) {
  const bool down = interactable && Pressed();
  const float alpha = drawn_alpha_ * (interactable ? 1.f : 0.55f);
  const UIRect& b = drawn_rect_;
  float dy = 0;
  if (!sprite.empty()) {
    const bool own_pressed_art = down && !pressedSprite.empty();
    const SpriteId id = own_pressed_art ? pressed_.Get(r, pressedSprite) : sprite_.Get(r, sprite);
    Tint tint = color;
    if (down && !own_pressed_art) {
      tint = Shade(tint, 0.75f);
      dy = 1;
    }
    DrawSpriteCentred(r, id, b, FitScale(r.Info(id), b), ToColor(tint, alpha), 1, dy);
  } else {
    Tint face = color_set_ ? color : kStoneFace;
    if (down) face = Shade(face, 0.8f);
    DrawBevel(r, b, face, alpha, down);
    if (down) dy = 1;
  }
  if (text.empty()) return;
  if (text != measured_text_ || fontSize != measured_size_) {
    measured_text_ = text;
    measured_size_ = fontSize;
    r.MeasureText(text, fontSize, text_w_, text_h_);
  }
  const float x = Snap(b.x + b.w / 2), y = Snap(b.y + (b.h - float(text_h_)) / 2 - 1 + dy);
  r.DrawTextUI(text, x + 1, y + 1, fontSize, ToColor({0, 0, 0, textColor.a * 0.7f}, alpha), TextAlign::Center);
  r.DrawTextUI(text, x, y, fontSize, ToColor(textColor, alpha), TextAlign::Center);
}

UIRect Button::FocusRect(Renderer& r) {
  if (sprite.empty()) return drawn_rect_;
  const SpriteId id = sprite_.Get(r, sprite);
  const SpriteInfo in = r.Info(id);
  const UIRect& b = drawn_rect_;
  const float scale = FitScale(in, b);
  const float w = float(in.w) * scale, h = float(in.h) * scale;
  return {Snap(b.x + (b.w - w) / 2), Snap(b.y + (b.h - h) / 2), w, h};
}

// ---- Toggle

void Toggle::LoadFields(Fields& f) {
  Widget::LoadFields(f);
  f.Get("isOn", isOn);
  ReadActions(f, "onValueChanged", onValueChanged);
  f.Get("onSprite", onSprite);
  f.Get("offSprite", offSprite);
}

void Toggle::SetIsOn(bool on) {
  if (on == isOn) return;
  isOn = on;
  if (!g_pressed_object && g_click_listener) g_click_listener(*this);
  RunActions(*this, "Toggle", onValueChanged, "onValueChanged", on ? "true" : "false");
}

void Toggle::Draw(Renderer& r) {
  const UIRect& b = drawn_rect_;
  if (const std::string& art = isOn ? onSprite : offSprite; !art.empty()) {
    const SpriteId id = (isOn ? on_ : off_).Get(r, art);
    DrawSpriteCentred(r, id, b, FitScale(r.Info(id), b), ToColor(Tint{}, drawn_alpha_), 1);
    return;
  }
  const float side = Snap(std::min(b.w, b.h));
  const UIRect box{Snap(b.x), Snap(b.y + (b.h - side) / 2), side, side};
  DrawWell(r, box, kWell, kRim, drawn_alpha_);
  if (!isOn || side < 8) return;
  // A pixel check mark on a 7 x 6 grid.
  static const char* const kCheck[6] = {"......#", ".....##", "#...##.", "##.##..", ".###...", "..#...."};
  const float u = std::max(1.f, std::floor((side - 4) / 7));
  const float ox = box.x + Snap((side - 7 * u) / 2), oy = box.y + Snap((side - 6 * u) / 2);
  const Color c = ToColor(kGold, drawn_alpha_);
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 7; ++col)
      if (kCheck[row][col] == '#') r.DrawRectUI(ox + float(col) * u, oy + float(row) * u, u, u, c);
}

// ---- TextField

void TextField::LoadFields(Fields& f) {
  Widget::LoadFields(f);
  f.Get("text", text);
  f.Get("placeholder", placeholder);
  f.Get("maxLength", maxLength);
  ReadActions(f, "onEndEdit", onEndEdit);
}

bool TextField::Focused() const { return g_focus.get() == this; }

void TextField::Type(const std::string& utf8) {
  size_t count = CountChars(text);
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t n = SequenceLength(lead);
    bool ok = n > 0 && i + n <= utf8.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    if (!ok) {  // a broken sequence: skip the byte
      ++i;
      continue;
    }
    const bool control = n == 1 && (lead < 0x20 || lead == 0x7F);
    if (!control) {
      if (maxLength > 0 && count >= size_t(maxLength)) return;
      text.append(utf8, i, n);
      ++count;
    }
    i += n;
  }
}

void TextField::Backspace() { PopChar(text); }

void TextField::Draw(Renderer& r) {
  const UIRect& b = drawn_rect_;
  const bool focused = Focused();
  // A gold rim while typing.
  DrawWell(r, b, focused ? Tint{0.12f, 0.11f, 0.17f, 1} : kWell, focused ? kGold : kRim, drawn_alpha_);
  const int size = FieldFontSize(b);
  const float pad = 4, avail = std::max(0.f, b.w - 2 * pad - 2);
  if (size != line_size_) {
    int w = 0;
    line_size_ = size;
    r.MeasureText("Ag", size, w, line_h_);
  }
  const float text_y = Snap(b.y + (b.h - float(line_h_)) / 2);
  int tw = 0, th = 0;
  if (text.empty()) {
    shown_.clear();
    shown_for_.clear();
    shown_w_ = 0;
    if (!focused && !placeholder.empty())
      r.DrawTextUI(placeholder, Snap(b.x + pad), text_y, size, ToColor({0.55f, 0.53f, 0.6f, 1}, drawn_alpha_));
  } else {
    if (text != shown_for_ || size != shown_size_ || avail != shown_box_) {
      // Long text shows its end, where the typing happens.
      shown_for_ = text;
      shown_size_ = size;
      shown_box_ = avail;
      shown_ = text;
      r.MeasureText(shown_, size, tw, th);
      while (!shown_.empty() && float(tw) > avail) {
        DropFirstChar(shown_);
        r.MeasureText(shown_, size, tw, th);
      }
      shown_w_ = float(tw);
    }
    r.DrawTextUI(shown_, Snap(b.x + pad), text_y, size, ToColor({0.95f, 0.93f, 0.88f, 1}, drawn_alpha_));
  }
  if (focused && std::fmod(Engine::Get().time().unscaledTime, 1.0) < 0.5) {
    const float caret_h = std::max(4.f, b.h - 8);
    r.DrawRectUI(Snap(b.x + pad + shown_w_ + 1), Snap(b.y + (b.h - caret_h) / 2), 1, caret_h,
                 ToColor(kGold, drawn_alpha_));
  }
}

// ---- Joystick

void Joystick::LoadFields(Fields& f) {
  Widget::LoadFields(f);
  f.Get("handleRange", handleRange);
  f.Get("deadZone", deadZone);
  f.Get("sprite", sprite);
  f.Get("handleSprite", handleSprite);
  if (!(handleRange > 0)) f.Error("handleRange", "must be greater than 0");
  if (!(deadZone >= 0 && deadZone < 1)) f.Error("deadZone", "must be from 0 up to (not including) 1");
}

namespace {
// Longer than 1 by more than rounding: a stick already on the unit circle is kept bit for bit,
// so axes read back from a joystick and set again (a replayed session) stay exactly the same.
Vec2 UnitClamped(float h, float v) {
  if (!std::isfinite(h) || !std::isfinite(v)) return {};
  const float len = std::hypot(h, v);
  return len > 1.0f + 1e-6f ? Vec2{h / len, v / len} : Vec2{h, v};
}
}  // namespace

void Joystick::SetExternal(float h, float v) { external_ = UnitClamped(h, v); }
void Joystick::SetAxes(float h, float v) { manual_ = UnitClamped(h, v); }

Vec2 Joystick::Axes() const {
  if (held_) {
    const float range = handleRange > 0 ? handleRange : 1;
    const Vec2 a = UnitClamped(drag_.x / range, -drag_.y / range);
    return a.Length() < deadZone ? Vec2{} : a;
  }
  return (external_.x != 0 || external_.y != 0) ? external_ : manual_;
}

float Joystick::Horizontal() const { return Axes().x; }
float Joystick::Vertical() const { return Axes().y; }

void Joystick::Drag(float px, float py) {
  const UIRect& b = drawn_rect_;
  Vec2 d{px - (b.x + b.w / 2), py - (b.y + b.h / 2)};
  const float range = handleRange > 0 ? handleRange : 1;
  const float len = d.Length();
  if (len > range) d = d * (range / len);
  drag_ = d;
  held_ = true;
}

void Joystick::Release() {
  held_ = false;
  drag_ = {};
}

void Joystick::Draw(Renderer& r) {
  const UIRect& b = drawn_rect_;
  const float cx = Snap(b.x + b.w / 2), cy = Snap(b.y + b.h / 2);
  const float radius = std::floor(std::min(b.w, b.h) / 2);
  const float a = drawn_alpha_;
  if (!sprite.empty()) {
    const SpriteId id = base_.Get(r, sprite);
    DrawSpriteCentred(r, id, b, FitScale(r.Info(id), b), ToColor({1, 1, 1, 1}, a));
  } else if (radius >= 2) {
    DrawDisc(r, cx, cy, radius, ToColor({0.05f, 0.04f, 0.08f, 0.35f}, a));
    DrawRing(r, cx, cy, radius, 2, ToColor({0.85f, 0.83f, 0.92f, 0.55f}, a));
    DrawRing(r, cx, cy, std::floor(radius * 0.55f), 1, ToColor({0.85f, 0.83f, 0.92f, 0.2f}, a));
  }
  // The handle follows the finger, or shows where the keys or the pad push.
  Vec2 off = drag_;
  if (!held_) {
    const Vec2 ax = Axes();
    off = {ax.x * handleRange, -ax.y * handleRange};
  }
  const float hx = Snap(cx + off.x), hy = Snap(cy + off.y);
  const float hr = std::max(4.f, std::floor(radius * 0.42f));
  if (!handleSprite.empty()) {
    const SpriteId id = handle_.Get(r, handleSprite);
    const UIRect hb{hx - hr, hy - hr, 2 * hr, 2 * hr};
    DrawSpriteCentred(r, id, hb, FitScale(r.Info(id), hb), ToColor({1, 1, 1, 1}, a));
  } else {
    DrawDisc(r, hx, hy + 1, hr, ToColor({0, 0, 0, 0.35f}, a));  // drop shadow
    DrawDisc(r, hx, hy, hr, ToColor({0.88f, 0.86f, 0.95f, held_ ? 0.95f : 0.75f}, a));
    DrawRing(r, hx, hy, hr, 1, ToColor({0.25f, 0.22f, 0.32f, 0.9f}, a));
    DrawDisc(r, hx - std::floor(hr / 3), hy - std::floor(hr / 3), std::max(1.f, std::floor(hr / 4)),
             ToColor({1, 1, 1, 0.6f}, a));  // highlight
  }
}

// ---------------------------------------------------------------- routing

namespace {
void SetTextInput(bool on) {
  // On a phone this brings up (and puts away) the on-screen keyboard.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
}

Capture* FindCapture(int64_t id) {
  for (Capture& c : g_captures)
    if (c.id == id) return &c;
  return nullptr;
}

bool Shown(const Widget* w) { return w && !w->object->IsDestroyed() && w->ActiveAndEnabled(); }
}  // namespace

void UI::DropCapture(int64_t id) {
  for (size_t i = 0; i < g_captures.size(); ++i)
    if (g_captures[i].id == id) {
      if (auto* j = dynamic_cast<Joystick*>(g_captures[i].widget.get())) j->Release();
      g_captures.erase(g_captures.begin() + std::ptrdiff_t(i));
      return;
    }
}

void UI::EndEdit(bool call_handlers) {
  TextField* f = g_focus.get();
  g_focus = nullptr;
  SetTextInput(false);
  if (f && call_handlers) {
    if (!g_pressed_object && g_click_listener) g_click_listener(*f);  // no longer focused: done
    RunActions(*f, "TextField", f->onEndEdit, "onEndEdit", f->text);
  }
}

void UI::HandleInput(const Input& input) {
  if (int(input.LastDevice()) != g_device) {
    g_device = int(input.LastDevice());
    g_layout_dirty = true;
  }
  Layout();
  if (input.FocusLost()) {
    // The app went to the background: every finger is let go, and nothing counts as a tap.
    while (!g_captures.empty()) DropCapture(g_captures.back().id);
  } else {
    // Fingers that vanished without an up.
    for (size_t i = g_captures.size(); i-- > 0;)
      if (!input.FindPointer(g_captures[i].id)) DropCapture(g_captures[i].id);
    for (const Pointer& p : input.Pointers()) {
      if (p.down) {
        DropCapture(p.id);  // it went up and down again within one frame: the old press is void
        Widget* w = HitTest(p.x, p.y);
        if (g_focus.get() && w != g_focus.get()) {
          EndEdit(true);  // a tap elsewhere ends typing
          w = HitTest(p.x, p.y);
        }
        if (w) {
          Capture c;
          c.id = p.id;
          c.widget = w;
          g_captures.push_back(std::move(c));
        }
      }
      Capture* cap = FindCapture(p.id);
      if (!cap) continue;
      cap->x = p.x;
      cap->y = p.y;
      cap->held = p.held;
      Widget* w = cap->widget.get();
      if (auto* j = dynamic_cast<Joystick*>(w)) {
        if (p.held && Shown(j)) {
          j->Drag(p.x, p.y);
          continue;
        }
        DropCapture(p.id);
        continue;
      }
      if (p.held) continue;
      // The finger went up: a tap when it is still on the widget it went down on.
      DropCapture(p.id);
      if (!Shown(w)) continue;
      if (g_layout_dirty) Layout();
      if (std::find(g_order.begin(), g_order.end(), w) == g_order.end()) continue;  // its canvas is off
      if (!w->drawn_rect_.Contains(p.x, p.y)) continue;
      Activate(w);
    }
  }

  // Typing into the focused field.
  if (TextField* f = g_focus.get()) {
    if (!Shown(f)) {
      g_focus = nullptr;
      SetTextInput(false);
    } else {
      const std::string before = f->text;
      if (!input.TextTyped().empty()) f->Type(input.TextTyped());
      if (input.KeyPressed(SDL_SCANCODE_BACKSPACE)) f->Backspace();
      if (f->text != before && g_click_listener) g_click_listener(*f);  // still focused: typing
      if (input.KeyPressed(SDL_SCANCODE_RETURN) || input.KeyPressed(SDL_SCANCODE_KP_ENTER)) {
        EndEdit(true);
        g_menu_active = true;  // that Return ended the typing; it presses nothing else
        return;
      }
    }
  }
  Navigate(input);
}

// ---------------------------------------------------------------- keys and pads

bool UI::Navigable(const Widget* w) {
  if (!w->navigable || w->device_hidden_ || !(w->drawn_alpha_ > 0) || w->drawn_rect_.w <= 0 || w->drawn_rect_.h <= 0)
    return false;
  if (auto* b = dynamic_cast<const Button*>(w)) return b->interactable;
  return dynamic_cast<const Toggle*>(w) || dynamic_cast<const TextField*>(w);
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
}  // namespace

// Shown widgets that keys and pads may focus: a tap at their middle would reach them.
std::vector<Widget*> UI::Reachable() {
  if (g_layout_dirty) Layout();
  std::vector<Widget*> out;
  for (Widget* w : g_order) {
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
    g_focus = f;
    SetTextInput(true);
  }
}

void UI::Navigate(const Input& input) {
  std::vector<Widget*> among = Reachable();
  g_menu_active = !among.empty();
  if (among.empty()) {
    g_nav = nullptr;
    return;
  }
  if (g_focus.get()) return;  // typing: the keys are text
  Widget* cur = g_nav.get();
  if (!cur || std::find(among.begin(), among.end(), cur) == among.end()) cur = DefaultOf(among);

  // The mouse moves the focus onto what it hovers.
  const float mx = input.MouseX(), my = input.MouseY();
  if (mx != g_mouse_x || my != g_mouse_y) {
    const bool first = g_mouse_x < 0 && g_mouse_y < 0;
    g_mouse_x = mx;
    g_mouse_y = my;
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
    g_stick_armed = true;
  } else if (tilt > 0.6f && g_stick_armed) {
    g_stick_armed = false;
    if (dir < 0) dir = std::fabs(sy) >= std::fabs(sx) ? (sy > 0 ? 0 : 1) : (sx < 0 ? 2 : 3);
  }
  if (dir >= 0)
    if (Widget* next = Neighbour(among, cur, dir)) cur = next;
  g_nav = cur;

  if (input.KeyPressed(SDL_SCANCODE_RETURN) || input.KeyPressed(SDL_SCANCODE_KP_ENTER) ||
      input.KeyPressed(SDL_SCANCODE_SPACE) || input.GamepadSouthPressed()) {
    Activate(cur);
    return;
  }
  if (input.KeyPressed(SDL_SCANCODE_ESCAPE) || input.GamepadEastPressed() || input.GamepadStartPressed()) {
    // The topmost back button that a tap could reach.
    if (g_layout_dirty) Layout();
    for (size_t i = g_order.size(); i-- > 0;) {
      auto* b = dynamic_cast<Button*>(g_order[i]);
      if (!b || !b->back || !b->interactable || b->device_hidden_) continue;
      const UIRect& r = b->drawn_rect_;
      if (HitTest(r.x + r.w / 2, r.y + r.h / 2) != b) continue;
      Ref<Widget> keep(b);
      b->Click();
      break;
    }
  }
}

bool UI::MenuActive() { return g_menu_active; }
Widget* UI::NavigationFocus() { return g_menu_active ? g_nav.get() : nullptr; }
int UI::CurrentDevice() { return g_device; }

namespace {
// The focus of keys and pads: a gold frame that breathes, with a dark rim so it reads on
// light and dark art alike.
void DrawFocus(Renderer& r, const UIRect& b) {
  const float beat = 0.5f + 0.5f * float(std::sin(Engine::Get().time().unscaledTime * 5.0));
  const float x = Snap(b.x) - 2, y = Snap(b.y) - 2, w = Snap(b.w) + 4, h = Snap(b.h) + 4;
  const Color rim = ToColor({0.05f, 0.04f, 0.08f, 0.8f}, 1);
  const Color gold = ToColor(kGold, 0.7f + 0.3f * beat);
  r.DrawRectUI(x - 1, y - 1, w + 2, 1, rim);
  r.DrawRectUI(x - 1, y + h, w + 2, 1, rim);
  r.DrawRectUI(x - 1, y, 1, h, rim);
  r.DrawRectUI(x + w, y, 1, h, rim);
  r.DrawRectUI(x, y, w, 1, gold);
  r.DrawRectUI(x, y + h - 1, w, 1, gold);
  r.DrawRectUI(x, y + 1, 1, h - 2, gold);
  r.DrawRectUI(x + w - 1, y + 1, 1, h - 2, gold);
}
}  // namespace

void UI::Draw(Renderer& r) {
  Layout();
  const bool show_focus = g_menu_active && g_device != int(Input::Device::Touch);
  for (size_t i = 0; i < g_order.size(); ++i) {
    Widget* w = g_order[i];
    if (w->device_hidden_ || !(w->drawn_alpha_ > 0)) continue;
    w->Draw(r);
    if (show_focus && w == g_nav.get()) DrawFocus(r, w->FocusRect(r));
  }
}

namespace {
bool BoundTo(const Button& b, const std::string& handler) {
  for (const UIAction& a : b.onClick)
    if (a.handler == handler) return true;
  return false;
}
}  // namespace

bool UI::Press(const std::string& handler, const std::string& object_name, int nth) {
  Layout();
  Button* found = nullptr;
  for (Widget* w : g_order) {
    auto* b = dynamic_cast<Button*>(w);
    if (!b || !b->interactable || (!object_name.empty() && b->object->name != object_name)) continue;
    if (BoundTo(*b, handler) && nth-- == 0) {
      found = b;
      break;
    }
  }
  if (!found) return false;
  Ref<Widget> keep(found);
  if (g_focus.get()) EndEdit(true);  // as a tap on the button would
  if (Button* b = static_cast<Button*>(keep.get())) b->Click();
  return true;
}

int UI::PressIndex(const Button& target, const std::string& handler) {
  Layout();
  int index = 0;
  for (Widget* w : g_order) {
    auto* b = dynamic_cast<Button*>(w);
    if (!b || !b->interactable || b->object->name != target.object->name || !BoundTo(*b, handler)) continue;
    if (b == &target) return index;
    ++index;
  }
  return -1;
}

bool UI::SetFieldText(const std::string& object_name, const std::string& text, bool end_edit) {
  Layout();
  for (Widget* w : g_order) {
    auto* f = dynamic_cast<TextField*>(w);
    if (!f || f->object->name != object_name) continue;
    f->text = text;
    if (end_edit) {
      if (g_focus.get() == f) {
        EndEdit(true);
      } else {
        Ref<Widget> keep(f);
        RunActions(*f, "TextField", f->onEndEdit, "onEndEdit", text);
      }
    }
    return true;
  }
  return false;
}

void UI::SetInputListener(InputListener listener) { g_click_listener = std::move(listener); }

bool UI::SetToggle(const std::string& handler, const std::string& object_name, bool on) {
  Layout();
  for (Widget* w : g_order) {
    auto* t = dynamic_cast<Toggle*>(w);
    if (!t || t->object->name != object_name) continue;
    bool bound = handler.empty();
    for (const UIAction& a : t->onValueChanged) bound |= a.handler == handler;
    if (!bound) continue;
    Ref<Widget> keep(t);
    if (g_focus.get()) EndEdit(true);  // as a tap on the toggle would
    if (auto* shown = static_cast<Toggle*>(keep.get())) shown->SetIsOn(on);
    return true;
  }
  return false;
}

Object* UI::PressedButtonObject() { return g_pressed_object; }

Joystick* UI::FindJoystick() {
  Layout();
  for (Widget* w : g_order)
    if (auto* j = dynamic_cast<Joystick*>(w)) return j;
  return nullptr;
}


}  // namespace plat
