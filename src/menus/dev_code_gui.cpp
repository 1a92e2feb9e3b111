/*
 * Checks a typed code against a setting and, on a match, writes unlocks to the preference store
 * and quits shortly after. Awake loads the code and empties it if malformed, which makes
 * Submit_Button refuse every entry. Start keeps the message line's text and colour from the scene,
 * and Open_Button restores them each time the page opens. Once a code is accepted, accepted_
 * blocks both a second submit and leaving the page until the quit.
 */
#include "menus/dev_code_gui.h"

#include <algorithm>
#include <cctype>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "run/level_manager.h"
#include "run/audio_manager.h"
#include "run/prefs_keys.h"

Dev_Code_GUI::Dev_Code_GUI() {
  On("Open_Button", [this](const std::string&) { Open_Button(); });
  On("Continue_Button", [this](const std::string&) { Continue_Button(); });
  On("Submit_Button", [this](const std::string&) { Submit_Button(); });
}

bool Dev_Code_GUI::ValidCode(const std::string& code) {
  // "abcdef" passes; "Abcdef" and "abc123" don't. A capital in the setting could never match,
  // because Submit_Button lower-cases what was typed.
  return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

void Dev_Code_GUI::Awake() {
  special_code = plat::Settings::Text("developer_code");
  if (!ValidCode(special_code)) {
    // The value itself stays out of the log.
    plat::LogError("The setting \"developer_code\" is missing or not six lower-case letters; no code is accepted");
    special_code.clear();
  }
}

void Dev_Code_GUI::Open_Button() {
  plat::Object* page = code_page.get();
  if (!page) return;
  page->SetActive(true);
  // Removes a refusal left from an earlier visit, along with its colour.
  Say(message_default_, &message_colour_);
  // Ready for typing at once, with the caret showing.
  if (plat::Object* o = code_field.get())
    if (auto* field = o->GetComponent<plat::TextField>()) {
      field->text.clear();
      field->Focus();
    }
}

void Dev_Code_GUI::Continue_Button() {
  if (accepted_) return;  // the game is about to quit
  if (plat::Object* page = code_page.get()) page->SetActive(false);
}

// A null colour keeps the label's present one. Without a label the message is dropped and the rest
// of the page still works.
void Dev_Code_GUI::Say(const std::string& text, const plat::Tint* colour) {
  plat::Object* o = code_message.get();
  auto* label = o ? o->GetComponent<plat::Label>() : nullptr;
  if (!label) return;
  label->text = text;
  if (colour) label->color = *colour;
}

// The wait lets the player read the message before the application closes.
plat::Routine Dev_Code_GUI::QuitSoon() {
  co_await plat::Wait(accepted_seconds);
  plat::Application::Quit();
}

void Dev_Code_GUI::Submit_Button() {
  plat::Object* field_object = code_field.get();
  const auto* field = field_object ? field_object->GetComponent<plat::TextField>() : nullptr;
  if (!field || accepted_) return;
  // Works on a copy, so the field keeps the text as it was typed; "AbCdEf" is compared as
  // "abcdef".
  std::string typed = field->text;
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII text.
  std::transform(typed.begin(), typed.end(), typed.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  static const plat::Tint kRefused{0.95f, 0.42f, 0.36f, 1}, kGood{0.55f, 0.9f, 0.45f, 1};
  if (typed.empty()) {
    Say(kEmpty, &kRefused);
    PlayRegisteredSound("Button_Error");
    return;
  }
  // An empty special_code means that Awake found no usable setting, so no entry is accepted.
  if (special_code.empty() || typed != special_code) {
    Say(kWrong, &kRefused);
    PlayRegisteredSound("Button_Error");
    return;
  }

  plat::PrefStore& store = plat::PrefStore::Instance();
  for (const char* character : {Prefs::kWizard, Prefs::kLizard, Prefs::kSamurai, Prefs::kHolypig})
    store.SetString(Prefs::UnlockedKey(character), Prefs::kFlagValue);
  for (LevelManager::LevelName level : {LevelManager::LevelName::WarCamp, LevelManager::LevelName::Hell}) {
    const std::string key = Prefs::ScoreKey(LevelManager::LevelNameText(level));
    // Writes 0 only where no score is stored, so a best score already earned is kept.
    if (!store.HasKey(key)) store.SetInt(key, 0);
  }
  // Set before the routine starts, so pressing submit again during the wait can't start a second
  // one.
  accepted_ = true;
  Say(kAccepted, &kGood);
  PlayRegisteredSound("Daily_Reward");
  StartRoutine(QuitSoon());
}

void Dev_Code_GUI::LoadFields(plat::Fields& f) {
  f.ObjectRef("code_field", code_field);
  f.ObjectRef("code_page", code_page);
  f.ObjectRef("code_message", code_message);
  f.Get("accepted_seconds", accepted_seconds);
}

void Dev_Code_GUI::Start() {
  // Read before Say can change the label; Open_Button relies on these two values.
  if (plat::Object* o = code_message.get())
    if (auto* label = o->GetComponent<plat::Label>()) {
      message_default_ = label->text;
      message_colour_ = label->color;
    }
}
