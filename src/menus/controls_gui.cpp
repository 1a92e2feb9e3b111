/*
 * Lets the player rebind controls by linking three things through one slot name: the button's
 * object name, the capture in progress and the stored binding. Bind_Button puts the pressed name
 * in waiting_ and asks the UI for the next input; Bind receives it, edits a loaded copy of the
 * bindings and saves it. Show repaints all the buttons from the store on each Update, with "..."
 * on the one named in waiting_. ParseSlot and Show must agree on how the names are built.
 */
#include "menus/controls_gui.h"

#include <SDL_gamecontroller.h>

#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "run/audio_manager.h"
#include "run/bindings.h"

namespace {
plat::PrefStore& Store() { return plat::PrefStore::Instance(); }

// "Key_Left" -> (Left, 0), "Key_Left_Alt" -> (Left, 1), "Pad_Attack" -> (Attack, -1).
bool ParseSlot(const std::string& name, Bindings::Action& action, int& slot) {
  for (int a = 0; a < Bindings::kActionCount; ++a) {
    const std::string n = Bindings::Name(Bindings::Action(a));
    if (name == "Key_" + n || name == "Key_" + n + "_Alt" || name == "Pad_" + n) {
      action = Bindings::Action(a);
      // Past the 4 characters of "Key_" and the action's name, extra length means the "_Alt" slot:
      // for Left, "Key_Left" has 8 characters and gives 0, "Key_Left_Alt" has 12 and gives 1.
      slot = name[0] == 'P' ? -1 : name.size() > 4 + n.size() ? 1 : 0;
      // A pad name is refused for an action that has no gamepad button. The outputs are already
      // written by then, so callers must go by the return value.
      return slot >= 0 || Bindings::HasPadButton(action);
    }
  }
  return false;
}

// Depth first, starting with the object itself; the first match wins, so slot names should be
// unique under the page.
plat::Object* FindNamed(plat::Object* o, const std::string& name) {
  if (o->name == name) return o;
  for (plat::Object* child : o->Children())
    if (plat::Object* found = FindNamed(child, name)) return found;
  return nullptr;
}

// A slot without a button in the scene is passed over silently. The list of shorter texts is
// replaced only when it differs, since Update comes through here for every slot.
void SetButtonText(plat::Object* root, const std::string& name, const std::string& text,
                   const std::string& shorter = "") {
  if (plat::Object* o = FindNamed(root, name))
    if (auto* b = o->GetComponent<plat::Button>()) {
      b->text = text;
      // A long key name gives way to its short form where it does not fit the button.
      if (shorter.empty() || shorter == text)
        b->shorter.clear();
      else if (b->shorter.size() != 1 || b->shorter[0] != shorter)
        b->shorter = {shorter};
    }
}
}  // namespace

Controls_GUI::Controls_GUI() {
  On("Open_Button", [this](const std::string&) { Open_Button(); });
  On("Close_Button", [this](const std::string&) { Close_Button(); });
  On("Bind_Button", [this](const std::string&) { Bind_Button(); });
  On("Reset_Controls_Button", [this](const std::string&) { Reset_Controls_Button(); });
}

void Controls_GUI::Open_Button() {
  PlayRegisteredSound("Button_1");
  object->SetActive(true);
}

void Controls_GUI::Close_Button() {
  // Without this, a capture begun on the page would still be waiting after the page is hidden.
  plat::UI::CancelCapture();
  PlayRegisteredSound("Button_1");
  object->SetActive(false);
}

void Controls_GUI::Bind_Button() {
  plat::Object* pressed = plat::UI::PressedButtonObject();
  Bindings::Action action;
  int slot = 0;
  // action has no value until ParseSlot succeeds, so nothing may use it before this check.
  if (!pressed || !ParseSlot(pressed->name, action, slot)) return;
  PlayRegisteredSound("Button_1");
  // Ends an earlier wait before waiting_ takes the new name. In the other order, a cancel that
  // reached Bind would clear the name just set.
  plat::UI::CancelCapture();
  waiting_ = pressed->name;
  // The input may come after the page is destroyed, so the callback holds a Ref and checks it
  // instead of using a bare pointer. It also carries its own copy of the slot name.
  const plat::Ref<Controls_GUI> self = this;
  const std::string name = waiting_;
  plat::UI::CaptureNext([self, name](const plat::UI::Captured& c) {
    if (Controls_GUI* gui = self.get()) gui->Bind(name, c);
  });
  Say(slot < 0 ? "Press a gamepad button (a key or a tap cancels)" : "Press a key (Backspace clears it, a tap cancels)");
  Show();
}

void Controls_GUI::Bind(const std::string& name, const plat::UI::Captured& c) {
  // Cleared first so that each Show below paints the binding instead of "...". The name parameter
  // must not refer to waiting_ itself, or it would be emptied here.
  waiting_.clear();
  Say(default_hint_);
  Bindings::Action action;
  int slot = 0;
  if (!ParseSlot(name, action, slot)) return;
  // The edits go to this copy and count only once Save runs, so each early return below leaves the
  // stored bindings unchanged.
  Bindings b = Bindings::Load(Store());
  const bool pad_slot = slot < 0;
  if (c.kind == plat::UI::Captured::Key && !pad_slot) {
    const auto key = SDL_Scancode(c.code);
    // As these two keys clear a slot, neither can be bound to an action here.
    if (key == SDL_SCANCODE_BACKSPACE || key == SDL_SCANCODE_DELETE) {
      b.SetKey(action, slot, SDL_SCANCODE_UNKNOWN);
    } else if (Bindings::Reserved(key)) {
      PlayRegisteredSound("Button_Error");
      // Comes after the default hint was restored above, so this message is the one that stays.
      Say(Bindings::KeyText(key) + " belongs to the game itself; choose another key");
      Show();
      return;
    } else {
      b.SetKey(action, slot, key);
    }
  } else if (c.kind == plat::UI::Captured::PadButton && pad_slot) {
    b.SetPadButton(action, c.code);
  } else {
    Show();  // cancelled, or the other kind of input: the binding stays
    // No sound and no save; the hint is already back to its default.
    return;
  }
  b.Save(Store());
  PlayRegisteredSound("Toggle");
  Show();
}

void Controls_GUI::Reset_Controls_Button() {
  // Otherwise a key pressed after the reset could still land in the slot that was waiting.
  plat::UI::CancelCapture();
  PlayRegisteredSound("Button_1");
  Bindings::Defaults().Save(Store());
  Say("Every control is back to its default");
  Show();
}

void Controls_GUI::Start() {
  // The scene's hint text is kept because Say overwrites the label; Bind puts it back when a wait
  // ends.
  if (plat::Object* o = hint.get())
    if (auto* l = o->GetComponent<plat::Label>()) default_hint_ = l->text;
  Show();
}

// The buttons show the stored bindings, so a change made anywhere shows at once.
void Controls_GUI::Update() { Show(); }

void Controls_GUI::OnDestroy() {
  // Only a page that is itself waiting cancels, so a capture started elsewhere isn't disturbed.
  if (!waiting_.empty()) plat::UI::CancelCapture();
}

void Controls_GUI::Show() {
  const Bindings& b = Bindings::Current(Store());
  for (int a = 0; a < Bindings::kActionCount; ++a) {
    const auto action = Bindings::Action(a);
    const std::string n = Bindings::Name(action);
    for (int slot = 0; slot < Bindings::kSlots; ++slot) {
      const std::string name = "Key_" + n + (slot ? "_Alt" : "");
      const SDL_Scancode key = b.Key(action, slot);
      // An empty waiting_ matches no slot name, so with no wait every button shows its binding.
      if (name == waiting_)
        SetButtonText(object, name, "...");
      else
        SetButtonText(object, name, Bindings::KeyText(key), Bindings::ShortKeyText(key));
    }
    if (Bindings::HasPadButton(action)) {
      const std::string name = "Pad_" + n;
      SetButtonText(object, name, name == waiting_ ? "..." : Bindings::ButtonText(b.PadButton(action)));
    }
  }
}

void Controls_GUI::Say(const std::string& text) {
  if (plat::Object* o = hint.get())
    if (auto* l = o->GetComponent<plat::Label>()) l->text = text;
}

void Controls_GUI::LoadFields(plat::Fields& f) { f.ObjectRef("hint", hint); }
