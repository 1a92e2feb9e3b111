#pragma once
// Screen-space user interface: widgets on scene objects under a Canvas, laid out against a
// reference resolution (the logical screen, 480x270) and drawn over the world.
//
// Layout: every widget has a rectangle given by `anchor` (a point of its parent's rectangle,
// 0..1, y down from the top left), `pivot` (the point of its own rectangle placed there,
// 0..1), `position` (offset in reference pixels, y down) and `size`. The Canvas's rectangle is
// the whole screen. A widget whose object is hidden is neither drawn nor pressed, and neither
// are its children. Drawing follows the hierarchy: parents first, then children in order,
// canvases by `sortOrder`.
//
// Data (component fields by name):
//   Canvas:     "sortOrder"
//   every widget (Label, Image, Button, Toggle, TextField, Joystick):
//               "anchor" [x, y], "pivot" [x, y], "position" [x, y], "size" [w, h],
//               "showFor": ["Touch" | "Keyboard" | "Gamepad", ...] (shown only while the person
//               plays with one of these; absent: always), and for buttons, toggles and text
//               fields "navigable" (default true: keys and pads can focus it) and
//               "defaultFocus" (the one focused first when its screen appears)
//   Label:      "text", "fontSize", "color", "align" ("Left" | "Center" | "Right"), "shadow"
//               (text is centred vertically in the rectangle)
//   Image:      "sprite", "color", "fillAmount" (0..1, fills left to right), "pixelScale" (whole number)
//   Button:     "interactable", "onClick": [{"target": "<object path>", "handler": "Pause_Button"}],
//               "sprite", "pressedSprite", "color", "text", "fontSize", "textColor",
//               "back" (Escape or the pad's east button presses it: the screen's way back)
//   Toggle:     "isOn", "onValueChanged": [{"target": ..., "handler": ...}] (handler gets "true"/"false"),
//               "onSprite", "offSprite" (art of the two states; without them a check box)
//   TextField:  "text", "placeholder", "maxLength", "onEndEdit": [...] (handler gets the text);
//               the text size follows the box's height. Enter or a tap elsewhere ends the edit.
//   CanvasGroup:"alpha" (0..1: multiplies the opacity of every widget below it)
//   Joystick:   "handleRange" (pixels the handle travels), "deadZone" (0..1), "sprite", "handleSprite"
// A handler is a named handler (Behaviour::On) of a behaviour on the target object.
// Keys and gamepads: arrows, the d-pad or the left stick move a visible focus between the
// shown, interactable buttons, toggles and text fields that a tap could reach (a panel over
// them hides them); Return, Space or the pad's south button presses the focused one; Escape,
// the pad's east or start button presses the screen's back button. The mouse moves the focus
// by hovering.
// Presses: a finger that goes down on a widget belongs to it until it goes up, so the joystick
// and a button work at once. Images take presses too (a panel blocks what lies beneath; an
// icon on a button passes them to the button); labels do not.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/render/animator.h"
#include "platform/render/render.h"

namespace plat {

class Input;
struct Pointer;

struct UIRect {
  float x = 0, y = 0, w = 0, h = 0;  // reference pixels, y down from the top left
  bool Contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

class Canvas : public Component {
 public:
  int sortOrder = 0;
  void LoadFields(Fields& f) override;
  void OnAttach() override;
  void OnDestroyComponent() override;
};

class CanvasGroup : public Component {
 public:
  float alpha = 1;
  void LoadFields(Fields& f) override;
};

class Widget : public Component {
 public:
  Vec2 anchor{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 position;
  Vec2 size{100, 30};
  uint8_t showFor = kAllDevices;  // bits of Input::Device
  bool navigable = true;
  bool defaultFocus = false;
  static constexpr uint8_t kAllDevices = 7;
  UIRect Rect() const;  // on the reference screen
  float Opacity() const;  // product of the CanvasGroup alphas above
  void LoadFields(Fields& f) override;
  void OnAttach() override;
  void OnDestroyComponent() override;
  // Every drawn frame, in drawing order, where the last layout put it (not while hidden for
  // the device in use or fully faded).
  virtual void Draw(Renderer& r) {}
  // Where the focus frame goes round it: its rectangle, or the art drawn inside it.
  virtual UIRect FocusRect(Renderer& r) { return drawn_rect_; }
  // Where the last layout pass put it, on the reference screen.
  UIRect DrawnRect() const { return drawn_rect_; }

 protected:
  friend class UI;
  // Where the last layout pass put this widget, and its opacity there.
  UIRect drawn_rect_;
  float drawn_alpha_ = 1;
  bool device_hidden_ = false;  // not for the device in use: neither drawn nor pressed
  // Takes pointer presses (also when it only blocks what lies beneath, as a panel does).
  virtual bool HitTarget() const { return true; }
  // Handles a finger of its own (buttons, toggles, text fields, joysticks).
  virtual bool Interactive() const { return false; }
  UIRect Place(const UIRect& parent) const;
  // A sprite name resolved once per renderer and name, not every frame.
  struct SpriteRef {
    const Renderer* renderer = nullptr;
    std::string name;
    SpriteId id = kMissingSprite;
    SpriteId Get(Renderer& r, const std::string& want);
  };
};

class Label : public Widget {
 public:
  std::string text;
  int fontSize = 12;
  Tint color;
  TextAlign align = TextAlign::Left;
  bool shadow = false;  // a dark drop shadow under the text, for labels over the game world
  // Shorter forms of `text`, best first, drawn instead when the text is wider than the label
  // (texts made from the player's key bindings set them; see hud/key_hints.h).
  std::vector<std::string> shorter;
  // Steps the font size down, one at a time, until the text fits the label's width (data field
  // "fit"; after the shorter forms, with the shortest). A pixel-font text gets smaller only
  // where its whole-number scale drops.
  bool fit = false;
  // A panel drawn behind the text as drawn, `backPad` wider on every side (data "back",
  // "backPad"), so that a hint over the game world is as wide as what it says. Clear: none.
  Tint back{0, 0, 0, 0};
  Vec2 backPad{5, 1};
  void Draw(Renderer& r) override;
  void LoadFields(Fields& f) override;
  // What Draw shows in `width` logical pixels: the text or the first shorter form that fits,
  // at the font size that fits; the shortest at the smallest size when nothing fits.
  struct Fitted {
    std::string text;
    int size = 0, w = 0, h = 0;
  };
  Fitted FitTo(Renderer& r, float width);

 private:
  bool HitTarget() const override { return false; }
  // The last fitting (done again only when the texts, size or width change).
  std::string measured_text_;
  std::vector<std::string> measured_shorter_;
  int measured_size_ = -1;
  bool measured_fit_ = false;
  float measured_width_ = -1;
  Fitted fitted_;
};

class Image : public Widget, public AnimatedPicture {
 public:
  std::string sprite;
  Tint color;
  float fillAmount = 1;
  int pixelScale = 1;  // 0: the largest whole scale that fits the rectangle
  void SetSprite(const std::string& name) { sprite = name; }
  // An animator on the object shows its frames here.
  void ShowAnimationFrame(const std::string* frame_sprite, const Tint* frame_color) override {
    if (frame_sprite) sprite = *frame_sprite;
    if (frame_color) color = *frame_color;
  }
  void Draw(Renderer& r) override;
  void LoadFields(Fields& f) override;

 private:
  SpriteRef sprite_;
};

// A call of a named handler on a target object, from data.
struct UIAction {
  Ref<Object> target;
  std::string handler;
};

class Button : public Widget {
 public:
  bool interactable = true;
  std::vector<UIAction> onClick;
  std::string sprite, pressedSprite, text;
  Tint color, textColor;
  int fontSize = 12;
  bool back = false;
  // Shorter forms of `text`, best first, drawn instead when the text does not fit the button's
  // face (a key's name on the controls page: "Right Shift", then "RShift").
  std::vector<std::string> shorter;
  // Where the text may go: the art's width less its rim and corner studs at each end.
  float TextRoom(Renderer& r);
  // The text or the first shorter form that fits TextRoom; the shortest when none does.
  const std::string& ShownText(Renderer& r);
  // A person's tap: runs the onClick actions in order (nothing when not interactable).
  void Click();
  bool Pressed() const;  // held down right now
  void Draw(Renderer& r) override;
  UIRect FocusRect(Renderer& r) override;
  void LoadFields(Fields& f) override;

 private:
  bool Interactive() const override { return true; }
  bool color_set_ = false;  // without a sprite, an unset colour draws the default stone face
  SpriteRef sprite_, pressed_;
  std::string measured_text_, shown_text_;
  std::vector<std::string> measured_shorter_;
  float measured_room_ = -1;
  int measured_size_ = -1, text_w_ = 0, text_h_ = 0;
};

class Toggle : public Widget {
 public:
  bool isOn = false;
  std::vector<UIAction> onValueChanged;
  // Art of the two states, drawn at the largest whole scale that fits (none: a check box).
  std::string onSprite, offSprite;
  // Sets the value; when it changes, calls the handlers with "true" or "false".
  void SetIsOn(bool on);
  void Draw(Renderer& r) override;
  void LoadFields(Fields& f) override;

 private:
  bool Interactive() const override { return true; }
  SpriteRef on_, off_;
};

// A value on a track: a finger drags the handle (or taps where it should go), and keys and
// pads step it with left and right while it has the focus. Data: "value", "minValue",
// "maxValue", "step" (one key press; a finger lands on the nearest step too), "wholeNumbers",
// "onValueChanged" (handler gets the new value as text).
class Slider : public Widget {
 public:
  float value = 0, minValue = 0, maxValue = 1;
  float step = 0.1f;
  bool wholeNumbers = false;
  std::vector<UIAction> onValueChanged;
  // Sets the value (kept in range, rounded when whole numbers); when it changes, calls the
  // handlers with its text.
  void SetValue(float v);
  // Moves the value by whole steps (negative: down), onto the steps' grid.
  void Step(int steps);
  float Fraction() const;  // 0 at minValue, 1 at maxValue
  bool Pressed() const;    // a finger holds it right now
  void Draw(Renderer& r) override;
  void LoadFields(Fields& f) override;

 private:
  friend class UI;
  bool Interactive() const override { return true; }
  float Clean(float v) const;
  UIRect Track() const;  // where the handle's centre can go
  float HandleWidth() const;
  void DragTo(float px);  // the holding finger is at x (reference pixels)
};

class TextField : public Widget {
 public:
  std::string text, placeholder;
  int maxLength = 32;  // in characters; 0 or less: no limit
  std::vector<UIAction> onEndEdit;
  bool Focused() const;
  // Starts typing into this field, as a tap on it would (a phone shows its keyboard).
  void Focus();
  void Draw(Renderer& r) override;
  void LoadFields(Fields& f) override;

 private:
  friend class UI;
  bool Interactive() const override { return true; }
  void Type(const std::string& utf8);
  void Backspace();
  // The tail of the text that fits the box (recomputed when the text changes).
  std::string shown_, shown_for_;
  int shown_size_ = -1, line_size_ = -1, line_h_ = 0;
  float shown_w_ = 0, shown_box_ = -1;
};

// The on-screen joystick: drag inside it (touch or mouse) to push the handle; the keyboard and
// a gamepad feed the same axes through SetExternal, which apply while no finger holds it.
class Joystick : public Widget {
 public:
  float handleRange = 24;
  float deadZone = 0.1f;
  std::string sprite, handleSprite;
  float Horizontal() const;  // -1..1; 0 inside the dead zone
  float Vertical() const;    // -1..1, up is positive
  // Axes from keys or a gamepad stick (used while no finger holds the stick).
  void SetExternal(float h, float v);
  // Axes set directly (headless input): they hold until changed.
  void SetAxes(float h, float v);
  void Draw(Renderer& r) override;
  void LoadFields(Fields& f) override;

 private:
  friend class UI;
  bool Interactive() const override { return true; }
  Vec2 Axes() const;
  void Drag(float px, float py);  // the holding finger is at (px, py)
  void Release();
  bool held_ = false;
  Vec2 drag_;  // handle offset in reference pixels, y down, within handleRange
  Vec2 external_, manual_;
  SpriteRef base_, handle_;
};

class UI {
 public:
  // Routes this frame's pointers (logical pixels = reference pixels) to buttons, toggles,
  // text fields and joysticks. Call once per drawn frame before the game's frame steps.
  static void HandleInput(const Input& input);
  // Draws every shown widget, canvas by canvas.
  static void Draw(Renderer& r);
  // A person's tap on the first shown, interactable button bound to `handler` (and on an
  // object named `object_name` when that is not empty). Returns false when there is none.
  static bool Press(const std::string& handler, const std::string& object_name = "", int nth = 0);
  // Which of the buttons that Press(handler, name) would consider `b` is (0: the first), or
  // -1 when it is none of them.
  static int PressIndex(const Button& b, const std::string& handler);
  // Sets the first shown toggle named `object_name` (bound to `handler` when that is not
  // empty), as a tap would. Returns false when there is none.
  static bool SetToggle(const std::string& handler, const std::string& object_name, bool on);
  // Sets the first shown slider named `object_name` to `value`, as a drag would. Returns false
  // when there is none.
  static bool SetSlider(const std::string& object_name, float value);
  // Puts `text` into the first shown text field named `object_name`, and when `end_edit`
  // ends its edit as Enter would (its handlers get the text). Returns false when there is none.
  static bool SetFieldText(const std::string& object_name, const std::string& text, bool end_edit);
  // Called with every button click, every toggle change and every text field's typing (while
  // it is focused) and end of edit (once it is not) that is not made by a click's
  // handler: a tap, a Press, a keyboard choice (and the game's own settings of toggles, which
  // a listener tells apart by when they come). Session recording listens here; empty: nobody.
  using InputListener = std::function<void(const Widget&)>;
  static void SetInputListener(InputListener listener);
  // The object of the button whose click is being handled right now (shop buttons read their
  // object's name), or nullptr.
  static Object* PressedButtonObject();
  // The first shown joystick of the scene, or nullptr.
  static Joystick* FindJoystick();

  // Waiting for the next key or gamepad button (a controls page binding it): while waiting, the
  // keys and buttons reach nothing else and menus do not move. The next key pressed, button
  // pressed, or tap anywhere (which cancels) ends the wait and calls `done` once.
  struct Captured {
    enum Kind { Key, PadButton, Cancelled } kind = Cancelled;
    int code = 0;  // the key's scancode or the button's number
  };
  static void CaptureNext(std::function<void(const Captured&)> done);
  static void CancelCapture();
  static bool Capturing();
  // Ends the wait as that input would (input scripts, replays). False when nothing waits.
  static bool DeliverCapture(const Captured& c);
  // Called with every capture that ends (session recording listens); empty: nobody.
  static void SetCaptureListener(std::function<void(const Captured&)> listener);

  // Whether the last HandleInput found a screen that keys and pads navigate (a menu, the
  // pause or game-over screen): its keys belonged to the menu, not to the game.
  static bool MenuActive();
  // The widget that keys and pads act on, when a menu is shown (nullptr otherwise).
  static Widget* NavigationFocus();
  // The input device in use, as HandleInput last saw it.
  static int CurrentDevice();

 private:
  friend class TextField;
  static void Layout();
  static Widget* HitTest(float x, float y);
  static void EndEdit(bool call_handlers);
  static void Visit(Object* o, const UIRect& parent, float alpha, bool canvas_root, bool device_hidden);
  static void DropCapture(int64_t pointer_id);
  static void TakeCapture(const Input& input);
  static void RoutePointer(const Pointer& p);
  static bool TypeIntoFocus(const Input& input);
  static void Navigate(const Input& input);
  static std::vector<Widget*> Reachable();
  static bool Navigable(const Widget* w);
  static void Activate(Widget* w);
};

}  // namespace plat
