#pragma once
// The level select: one card per level over sub-pages. The first level is always open; each
// other opens by a best score reached in another level or by an owned character, whichever
// comes first. A level is open exactly when its best-score key exists.
//
// Each start button is named exactly as its level's scene: the handler loads the scene named
// by the pressed button.
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"
#include "run/level_manager.h"

class LevelSelectGUI : public plat::Behaviour {
 public:
  struct Dungeon_Score {
    LevelManager::LevelName this_level = LevelManager::LevelName::DarkCastle;
    plat::Ref<plat::Object> start_button_object;
    plat::Ref<plat::Object> unlock_cond_obj;
    plat::Ref<plat::Object> score_text;
    LevelManager::LevelName level_needed = LevelManager::LevelName::DarkCastle;
    int score_needed = 0;
  };
  struct Dungeon_Character {
    LevelManager::LevelName this_level = LevelManager::LevelName::DarkCastle;
    plat::Ref<plat::Object> start_button_object;
    plat::Ref<plat::Object> unlock_cond_obj;
    plat::Ref<plat::Object> score_text;
    std::string character_needed;
  };

  std::vector<Dungeon_Score> dungeon_scores;
  std::vector<Dungeon_Character> dungeon_characters;
  std::vector<plat::Ref<plat::Object>> pages;
  plat::Ref<plat::Object> loading_page;
  int page_index = 0;

  LevelSelectGUI();

  void LeftArrowButton();
  void RightArrowButton();
  void Start_Button();

  // "High Score: " and the best score of the level.
  static std::string ScoreText(LevelManager::LevelName level);

  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

 private:
  void Check_Levels_Score();
  void Check_Levels_Character();
  void Set_Ui_Score();
  void Set_Ui_Character();
};
