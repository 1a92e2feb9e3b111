#pragma once
// The developer code page, reached from the settings page: a text field that takes a code. The
// right code gives every character and opens the later levels (keeping any best score already
// saved), then quits the application; a wrong one does nothing at all.
//
// The code is a setting ("developer_code" in assets/settings.json, six lower-case letters),
// compared with the typed text lower-cased. It is never written to the log or the trace.
#include <string>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class Dev_Code_GUI : public plat::Behaviour {
 public:
  Dev_Code_GUI();
  void Open_Button();
  void Continue_Button();
  void Submit_Button();

  void Awake() override;
  void LoadFields(plat::Fields& f) override;

  // Whether `code` can be the accepted code: six lower-case letters.
  static bool ValidCode(const std::string& code);

 private:
  plat::Ref<plat::Object> code_field;
  plat::Ref<plat::Object> code_page;
  std::string special_code;  // empty (nothing accepted) when the setting is missing or malformed
};
