#pragma once
// The intro shown on the very first start: its pages in reading order, one press of Continue
// each; the last press closes the intro. Skip (Escape, the screen's way back) closes it at once.
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class IntroPageGUI : public plat::Behaviour {
 public:
  plat::Ref<plat::Object> intro_page;
  std::vector<plat::Ref<plat::Object>> pages;
  int index = 0;

  IntroPageGUI();
  void Continue_Button();
  void Skip_Button();
  void LoadFields(plat::Fields& f) override;
};
