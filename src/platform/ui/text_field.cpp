// The text field: the frame's typing into the focused field, whole UTF-8 characters, the end
// of an edit, and text set from outside (an input script).
#include "platform/ui/ui.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_state.h"

namespace plat {
namespace ui {

void SetTextInput(bool on) {
  // On a phone this brings up (and puts away) the on-screen keyboard.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
}

namespace {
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

int FieldFontSize(const UIRect& box) { return std::clamp(int(box.h) - 10, 8, 16); }
}  // namespace
}  // namespace ui

using namespace ui;

// ---- TextField

void TextField::LoadFields(Fields& f) {
  Widget::LoadFields(f);
  f.Get("text", text);
  f.Get("placeholder", placeholder);
  f.Get("maxLength", maxLength);
  ReadActions(f, "onEndEdit", onEndEdit);
}

bool TextField::Focused() const { return UiNow().focus.get() == this; }

void TextField::Focus() {
  UiNow().focus = this;
  SetTextInput(true);
}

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
  if (focused && std::fmod(Engine::Get().time().unscaled_time, 1.0) < 0.5) {
    const float caret_h = std::max(4.f, b.h - 8);
    r.DrawRectUI(Snap(b.x + pad + shown_w_ + 1), Snap(b.y + (b.h - caret_h) / 2), 1, caret_h,
                 ToColor(kGold, drawn_alpha_));
  }
}

// Typing into the focused field. False when the frame's keys were the typing's own (Return
// ended it), so that they press nothing else.
bool UI::TypeIntoFocus(const Input& input) {
  UiState& ui = UiNow();
  TextField* f = ui.focus.get();
  if (!f) return true;
  if (!Shown(f)) {
    ui.focus = nullptr;
    SetTextInput(false);
    return true;
  }
  const std::string before = f->text;
  if (!input.TextTyped().empty()) f->Type(input.TextTyped());
  if (input.KeyPressed(SDL_SCANCODE_BACKSPACE)) f->Backspace();
  if (f->text != before && ui.click_listener) ui.click_listener(*f);  // still focused: typing
  if (input.KeyPressed(SDL_SCANCODE_RETURN) || input.KeyPressed(SDL_SCANCODE_KP_ENTER)) {
    EndEdit(true);
    ui.menu_active = true;  // that Return ended the typing; it presses nothing else
    return false;
  }
  // Escape leaves the field unsubmitted and then goes back, as it does anywhere else.
  if (input.KeyPressed(SDL_SCANCODE_ESCAPE)) EndEdit(false);
  return true;
}

void UI::EndEdit(bool call_handlers) {
  UiState& ui = UiNow();
  TextField* f = ui.focus.get();
  ui.focus = nullptr;
  SetTextInput(false);
  if (f && call_handlers) {
    if (!ui.pressed_object && ui.click_listener) ui.click_listener(*f);  // no longer focused: done
    RunActions(*f, "TextField", f->onEndEdit, "onEndEdit", f->text);
  }
}

bool UI::SetFieldText(const std::string& object_name, const std::string& text, bool end_edit) {
  UiState& ui = UiNow();
  Layout();
  for (Widget* w : ui.order) {
    auto* f = dynamic_cast<TextField*>(w);
    if (!f || f->object->name != object_name) continue;
    f->text = text;
    if (end_edit) {
      if (ui.focus.get() == f) {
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

void UI::SetInputListener(InputListener listener) { UiNow().click_listener = std::move(listener); }

}  // namespace plat
