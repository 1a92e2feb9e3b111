// The widgets' drawing (labels, images, buttons, toggles, the joystick) and their fields, and
// the drawing of the whole UI with the focus frame of keys and pads.
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_state.h"

namespace plat {
namespace ui {

namespace {
// ---- Shapes drawn from rectangles, for widgets without art.

void DrawDisc(Renderer& r, float cx, float cy, float radius, Color c) {
  // Fills the disc with strips one pixel high, each as wide as the circle is at the middle of that
  // row. A radius of 4 gives widths 4, 6, 8, 8, 8, 8, 6, 4.
  const int rows = int(std::ceil(radius));
  for (int dy = -rows; dy < rows; ++dy) {
    const float yc = float(dy) + 0.5f;
    // With a fractional radius the outermost row's middle can lie outside the circle, where the
    // square root below would be of a negative number: radius 2.5 gives 3 rows, and the one at 2.5
    // is skipped.
    if (std::fabs(yc) >= radius) continue;
    const float half = Snap(std::sqrt(radius * radius - yc * yc));
    if (half > 0) r.DrawRectUI(cx - half, cy + float(dy), 2 * half, 1, c);
  }
}

// Rows that cross the hole are drawn as two separate pieces and the others as one full strip, so
// no pixel is painted twice and a translucent colour stays even.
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
    // Keeps each side at least one pixel wide, also where a thickness below 1 would let both edges
    // round to the same column.
    const float ih = std::min(half - 1, Snap(std::sqrt(inner * inner - yc * yc)));
    r.DrawRectUI(cx - half, cy + float(dy), half - ih, 1, c);
    r.DrawRectUI(cx + ih, cy + float(dy), half - ih, 1, c);
  }
}

}  // namespace

// A raised panel: dark outline, face, light top-left edge and dark bottom-right edge
// (swapped when pushed in).
void DrawBevel(Renderer& r, UIRect b, Tint face, float alpha, bool sunk) {
  const float x = Snap(b.x), y = Snap(b.y), w = Snap(b.w), h = Snap(b.h);
  // The outline takes a pixel on each side, so a smaller box has no room for a face and is drawn
  // flat.
  if (w < 3 || h < 3) {
    r.DrawRectUI(x, y, w, h, ToColor(face, alpha));
    return;
  }
  const Tint outline{0.06f, 0.05f, 0.08f, face.a};
  // Factors above 1 may push a channel past 1; ToColor clamps it. The stone face's red of 0.30
  // gives 0.435 for the light edge and 0.165 for the dark one when raised.
  const Tint light = Shade(face, sunk ? 0.6f : 1.45f), dark = Shade(face, sunk ? 1.25f : 0.55f);
  r.DrawRectUI(x, y, w, h, ToColor(outline, alpha));
  r.DrawRectUI(x + 1, y + 1, w - 2, h - 2, ToColor(face, alpha));
  r.DrawRectUI(x + 1, y + 1, w - 2, 1, ToColor(light, alpha));
  r.DrawRectUI(x + 1, y + 2, 1, h - 3, ToColor(light, alpha));
  // The right edge below stops where this lip starts. With h = 12 the lip is 2 high and covers
  // rows 9 and 10, the right edge covers rows 2 to 8, and row 11 stays outline.
  const float lip = (!sunk && h >= 12) ? 2.f : 1.f;  // a thicker lower edge gives depth
  r.DrawRectUI(x + 1, y + h - 1 - lip, w - 2, lip, ToColor(dark, alpha));
  r.DrawRectUI(x + w - 2, y + 2, 1, h - 3 - lip, ToColor(dark, alpha));
}

// A sunken box (toggle, text field) with a light rim, so it reads on dark panels too.
void DrawWell(Renderer& r, UIRect b, Tint face, Tint rim, float alpha) {
  const float x = Snap(b.x), y = Snap(b.y), w = Snap(b.w), h = Snap(b.h);
  // The rim is the whole box and the face is laid over it one pixel in, so a box under 3 pixels
  // either way shows the rim colour alone.
  r.DrawRectUI(x, y, w, h, ToColor(rim, alpha));
  if (w < 3 || h < 3) return;
  r.DrawRectUI(x + 1, y + 1, w - 2, h - 2, ToColor(face, alpha));
  r.DrawRectUI(x + 1, y + 1, w - 2, 1, ToColor(Shade(face, 0.4f), alpha));  // inner shadow at the top
}

// Largest whole scale at which a w x h sprite fits the box (at least 1).
float FitScale(const SpriteInfo& in, const UIRect& box) {
  // A sprite without a size would divide by zero below.
  if (in.w <= 0 || in.h <= 0) return 1;
  // A 16 x 16 sprite in a 50 x 40 box could grow 2.5 times and gets 2. One larger than its box
  // stays at 1 and sticks out on both sides.
  return std::max(1.f, std::floor(std::min(box.w / float(in.w), box.h / float(in.h))));
}

// Draws a sprite centred in the box at a whole-number scale.
void DrawSpriteCentred(Renderer& r, SpriteId id, const UIRect& box, float scale, Color tint, float fill,
                       float dy) {
  const SpriteInfo in = r.Info(id);
  const float sw = float(in.w) * scale, sh = float(in.h) * scale;
  // The corner is snapped, not the pivot: half of an odd size is a fraction, and snapping the
  // pivot would put the art between pixels.
  const float left = Snap(box.x + (box.w - sw) / 2), top = Snap(box.y + (box.h - sh) / 2 + dy);
  // Turns the corner into the pivot's position. pivot_y counts up from the bottom while the
  // screen's y runs down, hence 1 - pivot_y.
  r.DrawSpriteUI(id, left + in.pivot_x * sw, top + (1 - in.pivot_y) * sh, scale, tint, fill);
}

}  // namespace ui

using namespace ui;

// ---- Label

void Label::LoadFields(Fields& f) {
  Widget::LoadFields(f);
  f.Get("text", text);
  f.Get("fontSize", fontSize);
  f.Get("color", color);
  f.Enum("align", align, {{"Left", TextAlign::Left}, {"Center", TextAlign::Center}, {"Right", TextAlign::Right}});
  f.Get("shadow", shadow);
  f.Get("fit", fit);
  f.Get("back", back);
  f.Get("backPad", backPad);
  if (fontSize < 1 || fontSize > 256) f.Error("fontSize", "must be between 1 and 256");
}

// Tries the full text, then each shorter form at the full size, and only then smaller sizes. Each
// attempt overwrites `f`, so when nothing fits, the last one tried is returned and may be wider
// than `width`.
Label::Fitted Label::FitTo(Renderer& r, float width) {
  Fitted f;
  f.size = fontSize;
  auto measure = [&](const std::string& t, int size) {
    f.text = t;
    f.size = size;
    r.MeasureText(t, size, f.w, f.h);
    return float(f.w) <= width;
  };
  if (measure(text, fontSize)) return f;
  for (const std::string& s : shorter)
    if (measure(s, fontSize)) return f;
  if (!fit) return f;
  // The smallest size the text is still drawn at on a scaled screen, and in the pixel font.
  constexpr int kSmallest = 8;
  // The last form tried, which is `text` itself when there are no shorter ones. The list's order
  // decides, not the measured widths.
  const std::string shortest = f.text;
  // A font size of 10 tries 9 and 8; one of 8 or less is never reduced.
  for (int size = fontSize - 1; size >= kSmallest; --size)
    if (measure(shortest, size)) return f;
  return f;
}

void Label::Draw(Renderer& r) {
  if (text.empty()) return;
  const UIRect& b = drawn_rect_;
  // Everything FitTo depends on in the label must be compared here, or a change to it would keep
  // showing the old fitting. The size of -1 at the start makes the first draw measure.
  if (text != measured_text_ || fontSize != measured_size_ || shorter != measured_shorter_ || fit != measured_fit_ ||
      b.w != measured_width_) {
    measured_text_ = text;
    measured_size_ = fontSize;
    measured_shorter_ = shorter;
    measured_fit_ = fit;
    measured_width_ = b.w;
    fitted_ = FitTo(r, b.w);
  }
  // `x` is the point the text is aligned to, not its left edge: the left side, middle or right
  // side of the rectangle.
  float x = b.x;
  if (align == TextAlign::Center) x = b.x + b.w / 2;
  if (align == TextAlign::Right) x = b.x + b.w;
  const float y = Snap(b.y + (b.h - float(fitted_.h)) / 2);
  x = Snap(x);
  if (back.a > 0) {
    const float w = float(fitted_.w);
    // The panel needs the true left edge. A text 35 wide centred at x = 140 starts at 123, as the
    // whole-number division gives 17; with the default padding the panel runs from 118 and is 45
    // wide.
    const float left = align == TextAlign::Left ? x : align == TextAlign::Right ? x - w : x - float(fitted_.w / 2);
    // The width follows the text, but the height follows the label's rectangle.
    r.DrawRectUI(left - backPad.x, Snap(b.y) - backPad.y, w + 2 * backPad.x, Snap(b.h) + 2 * backPad.y,
                 ToColor(back, drawn_alpha_));
  }
  const std::string& shown = fitted_.text;
  if (shadow) r.DrawTextUI(shown, x + 1, y + 1, fitted_.size, ToColor({0, 0, 0, color.a * 0.8f}, drawn_alpha_), align);
  r.DrawTextUI(shown, x, y, fitted_.size, ToColor(color, drawn_alpha_), align);
}

// ---- Image

void Image::LoadFields(Fields& f) {
  Widget::LoadFields(f);
  f.Get("sprite", sprite);
  f.Get("color", color);
  f.Get("fillAmount", fillAmount);
  f.Get("pixelScale", pixelScale);
  // Written as a negated range so that a NaN is rejected too; the plain comparisons would let it
  // through.
  if (!(fillAmount >= 0 && fillAmount <= 1)) f.Error("fillAmount", "must be between 0 and 1");
  if (pixelScale < 0 || pixelScale > 64) f.Error("pixelScale", "must be a whole number from 0 (fit) to 64");
}

void Image::Draw(Renderer& r) {
  // Code can set fillAmount without the check in LoadFields, so it is clamped again; a value that
  // is not finite counts as 0 and draws nothing.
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
  // Remembers that the data named a colour, since the value alone cannot tell. Without a sprite, a
  // colour assigned only from code leaves the stone face in place.
  color_set_ = f.Has("color");
  f.Get("color", color);
  f.Get("text", text);
  f.Get("fontSize", fontSize);
  f.Get("textColor", textColor);
  f.Get("back", back);
  if (fontSize < 1 || fontSize > 256) f.Error("fontSize", "must be between 1 and 256");
}

void Button::Click() {
  UiState& ui = UiNow();
  if (!interactable) return;
  Object* outer = ui.pressed_object;  // a handler may press another button
  // Only the outermost click is reported, and before its handlers run; clicks made by those
  // handlers follow from it and stay silent.
  if (!outer && ui.click_listener) ui.click_listener(*this);
  ui.pressed_object = object;
  RunActions(*this, "Button", onClick, "onClick", "");
  // Restores the outer button, so that the rest of its handlers see their own object again after a
  // nested click.
  ui.pressed_object = outer;
}

bool Button::Pressed() const {
  // Holding is not enough: the finger must also be over the button, so one that slides off makes
  // it look released.
  for (const UiCapture& c : UiNow().captures)
    if (c.held && c.widget.get() == this && drawn_rect_.Contains(c.x, c.y)) return true;
  return false;
}

void Button::Draw(Renderer& r) {
  const bool down = interactable && Pressed();
  const float alpha = drawn_alpha_ * (interactable ? 1.f : 0.55f);
  const UIRect& b = drawn_rect_;
  float dy = 0;
  if (!sprite.empty()) {
    // Pressed art is shown as it is, with the caption unmoved. Without it the normal art is
    // darkened and moves down a pixel together with the caption.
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
  // Must come before text_h_ is read below, because ShownText is what measures it.
  const std::string& shown = ShownText(r);
  const float x = Snap(b.x + b.w / 2), y = Snap(b.y + (b.h - float(text_h_)) / 2 - 1 + dy);
  r.DrawTextUI(shown, x + 1, y + 1, fontSize, ToColor({0, 0, 0, textColor.a * 0.7f}, alpha), TextAlign::Center);
  r.DrawTextUI(shown, x, y, fontSize, ToColor(textColor, alpha), TextAlign::Center);
}

// For 32 x 16 art in a 100 x 40 rectangle the scale is 2, so the art is 64 wide and 52 remain for
// the text. A very narrow button can give a negative room, which no text fits.
float Button::TextRoom(Renderer& r) {
  constexpr float kStudRoom = 6;  // the rim and the studs at each end of the button art
  float art = drawn_rect_.w;
  if (!sprite.empty()) {
    const SpriteInfo in = r.Info(sprite_.Get(r, sprite));
    if (in.w > 0) art = float(in.w) * FitScale(in, drawn_rect_);
  }
  return art - 2 * kStudRoom;
}

// Unlike a label, a button never reduces the font size. The result refers to a member that a later
// call may overwrite.
const std::string& Button::ShownText(Renderer& r) {
  const float room = TextRoom(r);
  if (text == measured_text_ && fontSize == measured_size_ && shorter == measured_shorter_ && room == measured_room_)
    return shown_text_;
  measured_text_ = text;
  measured_size_ = fontSize;
  measured_shorter_ = shorter;
  measured_room_ = room;
  shown_text_ = text;
  r.MeasureText(text, fontSize, text_w_, text_h_);
  for (size_t i = 0; float(text_w_) > room && i < shorter.size(); ++i) {
    shown_text_ = shorter[i];
    r.MeasureText(shown_text_, fontSize, text_w_, text_h_);
  }
  return shown_text_;
}

// Repeats the scale and corner of DrawSpriteCentred so that the frame hugs the art; change the two
// together.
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
  UiState& ui = UiNow();
  // Also ends the recursion when a handler sets the toggle to the value it already has.
  if (on == isOn) return;
  // Stored first, so the listener and the handlers read the new state.
  isOn = on;
  if (!ui.pressed_object && ui.click_listener) ui.click_listener(*this);
  RunActions(*this, "Toggle", onValueChanged, "onValueChanged", on ? "true" : "false");
}

void Toggle::Draw(Renderer& r) {
  const UIRect& b = drawn_rect_;
  // Chosen for each state, so a toggle with art for only one of them shows the check box in the
  // other.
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
  // A box of side 20 gives cells of 2 pixels: the mark is 14 x 12 and starts 3 pixels from the
  // left and 4 from the top.
  const float u = std::max(1.f, std::floor((side - 4) / 7));
  const float ox = box.x + Snap((side - 7 * u) / 2), oy = box.y + Snap((side - 6 * u) / 2);
  const Color c = ToColor(kGold, drawn_alpha_);
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 7; ++col)
      if (kCheck[row][col] == '#') r.DrawRectUI(ox + float(col) * u, oy + float(row) * u, u, u, c);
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
  // A diagonal of (1, 1) has length 1.41 and becomes about (0.71, 0.71), so it pushes no harder
  // than a straight direction.
  const float len = std::hypot(h, v);
  return len > 1.0f + 1e-6f ? Vec2{h / len, v / len} : Vec2{h, v};
}
}  // namespace

void Joystick::SetExternal(float h, float v) { external_ = UnitClamped(h, v); }
void Joystick::SetAxes(float h, float v) { manual_ = UnitClamped(h, v); }

Vec2 Joystick::Axes() const {
  if (held_) {
    const float range = handleRange > 0 ? handleRange : 1;
    // The drag has y down and the axes have y up. With a range of 24, a drag of (12, -12) reads
    // (0.5, 0.5), while one of 2 pixels reads 0.083 and falls inside the default dead zone of 0.1.
    const Vec2 a = UnitClamped(drag_.x / range, -drag_.y / range);
    return a.Length() < deadZone ? Vec2{} : a;
  }
  // Axes from SetAxes count only while the external ones are exactly zero; the dead zone applies
  // to neither.
  return (external_.x != 0 || external_.y != 0) ? external_ : manual_;
}

float Joystick::Horizontal() const { return Axes().x; }
float Joystick::Vertical() const { return Axes().y; }

void Joystick::Drag(float px, float py) {
  const UIRect& b = drawn_rect_;
  Vec2 d{px - (b.x + b.w / 2), py - (b.y + b.h / 2)};
  const float range = handleRange > 0 ? handleRange : 1;
  const float len = d.Length();
  // Shortens the drag but keeps its direction: a finger 30 right and 40 below the centre is 50
  // away, so with a range of 24 the handle sits at (14.4, 19.2).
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
  // While held, the raw drag is shown, so the handle moves even inside the dead zone, where the
  // axes still read 0. Otherwise the axes are turned back into pixels with y down.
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

namespace {
// The focus of keys and pads: a gold frame that breathes, with a dark rim so it reads on
// light and dark art alike.
void DrawFocus(Renderer& r, const UIRect& b) {
  // Runs from 0 to 1 and back on unscaled time, so the frame does not depend on the game's time
  // scale.
  const float beat = 0.5f + 0.5f * float(std::sin(Engine::Get().time().unscaled_time * 5.0));
  // The gold line lies two pixels outside the widget, leaving a gap of one, and the dark rim goes
  // round it one pixel further out.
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
  UiState& ui = UiNow();
  // Done every frame whether or not layout_dirty is set, because public fields such as position
  // and size can change without setting it.
  Layout();
  const bool show_focus = ui.menu_active && ui.device != int(Input::Device::Touch);
  for (size_t i = 0; i < ui.order.size(); ++i) {
    Widget* w = ui.order[i];
    if (w->device_hidden_ || !(w->drawn_alpha_ > 0)) continue;
    w->Draw(r);
    // Drawn straight after its widget, so whatever lies above the widget covers the frame as well.
    if (show_focus && w == ui.nav.get()) DrawFocus(r, w->FocusRect(r));
  }
}

}  // namespace plat
