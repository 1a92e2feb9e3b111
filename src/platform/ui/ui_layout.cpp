// The UI's layout: where each widget lies on the reference screen and in which order widgets
// are drawn and hit, the components that hold it (canvases, groups, the widget base), and the
// running actions of widgets.
#include "platform/ui/ui.h"

#include <algorithm>
#include <memory>

#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_state.h"

namespace plat {

namespace ui {
namespace {
std::string PathOf(const Object* o) {
  if (!o) return "(none)";
  std::string path = o->name;
  for (const Object* p = o->Parent(); p; p = p->Parent()) path = p->name + "/" + path;
  return path;
}

void ReadRectFields(Fields& f, Vec2& anchor, Vec2& pivot, Vec2& position, Vec2& size) {
  f.Get("anchor", anchor);
  f.Get("pivot", pivot);
  f.Get("position", position);
  f.Get("size", size);
  if (size.x < 0 || size.y < 0) f.Error("size", "width and height must not be negative");
}
}  // namespace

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
    UiNow().layout_dirty = true;  // handlers show and hide things
  }
}

// Reads a list of {"target": path, "handler": name}. The list is sized first, because the
// target references are filled in later, once the whole file is loaded.
void ReadActions(Fields& f, const char* name, std::vector<UIAction>& out) {
  f.RecordList(name, out, [](Fields& sub, UIAction& action) {
    if (!sub.Has("target")) sub.Error("target", "missing: the object whose behaviour handles the event");
    if (!sub.Has("handler")) sub.Error("handler", "missing: the name of the handler to call");
    sub.ObjectRef("target", action.target);
    sub.Get("handler", action.handler);
  });
}

}  // namespace ui

using namespace ui;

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
  UiState& ui = UiNow();
  if (!o->ActiveSelf() || o->IsDestroyed()) return;
  const auto& comps = o->Components();
  for (const auto& c : comps) {
    Component* comp = c.get();
    if (!canvas_root && dynamic_cast<Canvas*>(comp)) return;
    if (auto* g = dynamic_cast<CanvasGroup*>(comp); g && g->enabled) alpha *= Clamp01(g->alpha);
    // A widget for another device hides itself and what lies below it.
    if (auto* w = dynamic_cast<Widget*>(comp); w && !(w->showFor & (1u << ui.device))) device_hidden = true;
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
    if (w->enabled) ui.order.push_back(w);
  }
  for (Object* child : o->Children()) Visit(child, inner, alpha, false, device_hidden);
}

void UI::Layout() {
  UiState& ui = UiNow();
  ui.order.clear();
  ui.sorted.clear();
  for (Canvas* c : ui.canvases)
    if (c->enabled && c->object && !c->object->IsDestroyed() && c->object->ActiveInHierarchy()) ui.sorted.push_back(c);
  std::stable_sort(ui.sorted.begin(), ui.sorted.end(), [](const Canvas* a, const Canvas* b) {
    if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
    return a->object->Id() < b->object->Id();
  });
  for (Canvas* c : ui.sorted) Visit(c->object, kScreen, AlphaOf(c->object->Parent()), true, false);
  ui.layout_dirty = false;
}

Widget* UI::HitTest(float x, float y) {
  UiState& ui = UiNow();
  if (ui.layout_dirty) Layout();
  for (size_t i = ui.order.size(); i-- > 0;) {
    Widget* w = ui.order[i];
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
  UiState& ui = UiNow();
  ui.canvases.push_back(this);
  ui.layout_dirty = true;
}
void Canvas::OnDestroyComponent() {
  UiState& ui = UiNow();
  Forget(ui.canvases, this);
  Forget(ui.sorted, this);
  ui.layout_dirty = true;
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

void Widget::OnAttach() { UiNow().layout_dirty = true; }

void Widget::OnDestroyComponent() {
  UiState& ui = UiNow();
  Forget(ui.order, this);
  ui.layout_dirty = true;
}

SpriteId Widget::SpriteRef::Get(Renderer& r, const std::string& want) {
  if (renderer != &r || name != want) {
    renderer = &r;
    name = want;
    id = r.FindSprite(want);
  }
  return id;
}

}  // namespace plat
