#pragma once
// The developer code page, reached from the settings page: a text field that takes a code. The
// right code gives every character and opens the later levels (keeping any best score already
// saved), says "Code accepted" for a moment, then quits the application; a wrong one is
// refused with a word and a sound, and the field keeps its text to be mended.
//
// The code is a setting ("developer_code" in assets/settings.json, six lower-case letters),
// compared with the typed text lower-cased. It is never written to the log or the trace.
#include <string>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/core/math.h"

class Dev_Code_GUI : public plat::Behaviour {
 public:
  Dev_Code_GUI();
  void Open_Button();
  void Continue_Button();
  void Submit_Button();

  void Awake() override;
  void Start() override;
  void LoadFields(plat::Fields& f) override;

  // What the message line says.
  static constexpr const char* kAccepted = "Code accepted";
  static constexpr const char* kWrong = "That is not the code. Try again.";
  static constexpr const char* kEmpty = "Type the code first.";
  // Seconds "Code accepted" stays on screen before the game quits.
  float accepted_seconds = 1.2f;

  // Whether `code` can be the accepted code: six lower-case letters.
  static bool ValidCode(const std::string& code);

 private:
  plat::Ref<plat::Object> code_field;
  plat::Ref<plat::Object> code_page;
  plat::Ref<plat::Object> code_message;  // optional: the label under the title
  std::string message_default_;
  plat::Tint message_colour_;
  bool accepted_ = false;
  void Say(const std::string& text, const plat::Tint* colour);
  plat::Routine QuitSoon();
  std::string special_code;  // empty (nothing accepted) when the setting is missing or malformed
};
