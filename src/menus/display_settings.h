#pragma once
// The settings' Display page, over the settings page: two switches kept in the store and
// applied to the window at once, and where screenshots and gamepad mappings go.
//   fullscreen      "Fullscreen", 1 on (F11 and Alt+Enter flip it too, and the switch follows)
//   vertical sync   "VSync", 1 on (absent: on)
// Open_Button shows the page; Close_Button (its Back, or Escape) hides it.
#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class Display_Settings : public plat::Behaviour {
 public:
  Display_Settings();
  void Open_Button();
  void Close_Button();
  void Play_Toggle_Sound();

  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

  // The saved choices, as the window applies them at start.
  static bool SavedFullscreen(bool otherwise);
  static bool SavedVsync();

 private:
  plat::Ref<plat::Object> fullscreen_toggle;
  plat::Ref<plat::Object> vsync_toggle;
  plat::Ref<plat::Object> screenshot_info;
  plat::Ref<plat::Object> pads_info;
  bool shown_fullscreen_ = false;  // what the switch last showed
};
