/*
 * Opens one of six web addresses from the settings and reports the outcome on a label. Each button
 * handler passes its setting's name to OpenLink, which stops unless the game manager exists and
 * allows links, looks the address up, hands it to the browser and writes the result through Say.
 */
#include "menus/information_page_gui.h"

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "run/game_manager.h"

InformationPageGUI::InformationPageGUI() {
  On("Rate_Game_Button", [this](const std::string&) { Rate_Game_Button(); });
  On("Check_Other_Games_Button", [this](const std::string&) { Check_Other_Games_Button(); });
  On("MusicCredit_Button", [this](const std::string&) { MusicCredit_Button(); });
  On("SoundCredit_Button", [this](const std::string&) { SoundCredit_Button(); });
  On("ArtCredit_Button", [this](const std::string&) { ArtCredit_Button(); });
  On("SpriteCredit_Button", [this](const std::string&) { SpriteCredit_Button(); });
}

void InformationPageGUI::OpenLink(const char* setting) {
  const GameManager* game = GameManager::gameManager_instance.get();
  if (!game || !game->google_play_instance) return;
  const std::string url = plat::Settings::Text(setting);
  // An empty address is logged under its setting's name, and the status line keeps its earlier
  // text.
  if (url.empty()) {
    plat::LogError(std::string("The web link setting \"") + setting + "\" is missing from the settings");
    return;
  }
  Say(plat::WebLink::Open(url) ? kOpened : kNotOpened);
}

void InformationPageGUI::Say(const std::string& text) {
  if (plat::Object* o = link_status.get())
    if (auto* label = o->GetComponent<plat::Label>()) label->text = text;
}

void InformationPageGUI::LoadFields(plat::Fields& f) { f.ObjectRef("link_status", link_status); }

// The handlers pick their setting by position, so reordering kLinkSettings would send the buttons
// to other addresses.
void InformationPageGUI::Rate_Game_Button() { OpenLink(kLinkSettings[0]); }
void InformationPageGUI::Check_Other_Games_Button() { OpenLink(kLinkSettings[1]); }
void InformationPageGUI::MusicCredit_Button() { OpenLink(kLinkSettings[2]); }
void InformationPageGUI::SoundCredit_Button() { OpenLink(kLinkSettings[3]); }
void InformationPageGUI::ArtCredit_Button() { OpenLink(kLinkSettings[4]); }
void InformationPageGUI::SpriteCredit_Button() { OpenLink(kLinkSettings[5]); }
