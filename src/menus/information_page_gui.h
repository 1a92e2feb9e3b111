#pragma once
// The information page: six buttons that open web links (rate the game, the maker's other
// games, and the credits of the music, the sound effects and two sets of artwork). They act
// only in the Google Play build (GameManager.google_play_instance); elsewhere they do nothing.
// The addresses are settings (assets/settings.json): a desktop build's point at the project's own
// pages, not at a phone's app store. A line under the links says whether the browser opened.
#include <string>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class InformationPageGUI : public plat::Behaviour {
 public:
  InformationPageGUI();
  void Rate_Game_Button();
  void Check_Other_Games_Button();
  void MusicCredit_Button();
  void SoundCredit_Button();
  void ArtCredit_Button();
  void SpriteCredit_Button();
  void LoadFields(plat::Fields& f) override;

  static constexpr const char* kOpened = "Opened in your web browser.";
  static constexpr const char* kNotOpened = "Could not open your web browser.";
  plat::Ref<plat::Object> link_status;  // optional: the line that says what a press did

  // The settings that hold the six addresses, in the order of the buttons above.
  static constexpr const char* kLinkSettings[6] = {"link_rate_game",    "link_other_games", "link_music_credit",
                                                   "link_sound_credit", "link_art_credit",  "link_sprite_credit"};

 private:
  void OpenLink(const char* setting);
  void Say(const std::string& text);
};
