#pragma once
// The settings' Controls page, over the settings page: a row an action with its two keys and
// its gamepad button, each a button named after the binding it shows ("Key_Left",
// "Key_Left_Alt", "Pad_Attack"). Pressing one waits for the next key or gamepad button and
// binds it (Backspace or Delete clears the slot; a tap elsewhere leaves it as it was); Reset
// puts every binding back to its default. Each change is saved at once (run/bindings.h).
#include <string>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"
#include "platform/ui/ui.h"

class Controls_GUI : public plat::Behaviour {
 public:
  Controls_GUI();
  void Open_Button();
  void Close_Button();
  // A binding's button: waits for the key or button to bind to it.
  void Bind_Button();
  void Reset_Controls_Button();

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void LoadFields(plat::Fields& f) override;

  // The binding that waits for its key or button ("" when none).
  const std::string& Waiting() const { return waiting_; }

 private:
  void Bind(const std::string& slot, const plat::UI::Captured& c);
  void Show();
  void Say(const std::string& text);
  plat::Ref<plat::Object> hint;
  std::string waiting_;
  std::string default_hint_;
};
