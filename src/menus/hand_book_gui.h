#pragma once
// The handbook: a book of enemy descriptions leafed through with two arrows. The descriptions
// of a level's enemies stay behind a locked placeholder until that level is open (its best
// score key exists) when the menu starts.
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"
#include "run/level_manager.h"

class HandBookGUI : public plat::Behaviour {
 public:
  struct Enemy_Pages {
    plat::Ref<plat::Object> page_object;         // the descriptions, hidden at start
    plat::Ref<plat::Object> locked_page_object;  // the placeholder, shown at start
    LevelManager::LevelName level = LevelManager::LevelName::DarkCastle;
  };

  std::vector<Enemy_Pages> enemy_pages;
  std::vector<plat::Ref<plat::Object>> pages;
  int page_index = 0;

  HandBookGUI();
  void LeftArrowButton();
  void RightArrowButton();

  void Start() override;
  void LoadFields(plat::Fields& f) override;

 private:
  void Set_Enemy_Pages();
};
