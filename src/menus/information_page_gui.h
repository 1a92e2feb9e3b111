#pragma once
// The information page: six buttons that open web links (rate the game, the maker's other
// games, and the credits of the music, the sound effects and two sets of artwork). They act
// only in the Google Play build (GameManager.google_play_instance); elsewhere they do nothing.
// The addresses are settings (assets/settings.json).
#include <string>

#include "platform/core/behaviour.h"

class InformationPageGUI : public plat::Behaviour {
 public:
  InformationPageGUI();
  void Rate_Game_Button();
  void Check_Other_Games_Button();
  void MusicCredit_Button();
  void SoundCredit_Button();
  void ArtCredit_Button();
  void SpriteCredit_Button();

  // The settings that hold the six addresses, in the order of the buttons above.
  static constexpr const char* kLinkSettings[6] = {"link_rate_game",    "link_other_games", "link_music_credit",
                                                   "link_sound_credit", "link_art_credit",  "link_sprite_credit"};

 private:
  void OpenLink(const char* setting);
};
