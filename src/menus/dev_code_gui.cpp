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
#include "run/prefs_keys.h"

Dev_Code_GUI::Dev_Code_GUI() {
  On("Open_Button", [this](const std::string&) { Open_Button(); });
  On("Continue_Button", [this](const std::string&) { Continue_Button(); });
  On("Submit_Button", [this](const std::string&) { Submit_Button(); });
}

bool Dev_Code_GUI::ValidCode(const std::string& code) {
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
  if (plat::Object* page = code_page.get()) page->SetActive(true);
}

void Dev_Code_GUI::Continue_Button() {
  if (plat::Object* page = code_page.get()) page->SetActive(false);
}

void Dev_Code_GUI::Submit_Button() {
  plat::Object* field_object = code_field.get();
  const auto* field = field_object ? field_object->GetComponent<plat::TextField>() : nullptr;
  if (!field || special_code.empty()) return;
  std::string typed = field->text;
  std::transform(typed.begin(), typed.end(), typed.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (typed != special_code) return;

  plat::PrefStore& store = plat::PrefStore::Instance();
  for (const char* character : {Prefs::kWizard, Prefs::kLizard, Prefs::kSamurai, Prefs::kHolypig})
    store.SetString(Prefs::UnlockedKey(character), Prefs::kFlagValue);
  for (LevelManager::LevelName level : {LevelManager::LevelName::WarCamp, LevelManager::LevelName::Hell}) {
    const std::string key = Prefs::ScoreKey(LevelManager::LevelNameText(level));
    if (!store.HasKey(key)) store.SetInt(key, 0);
  }
  plat::Application::Quit();
}

void Dev_Code_GUI::LoadFields(plat::Fields& f) {
  f.ObjectRef("code_field", code_field);
  f.ObjectRef("code_page", code_page);
}
