#pragma once
// The start-up object that lives for the whole application and holds the advertising id.
#include <string>

#include "platform/behaviour.h"
#include "platform/ref.h"

class GameManager : public plat::Behaviour {
 public:
  static plat::Ref<GameManager> gameManager_instance;

  std::string game_id;
  bool google_play_instance = true;

  // The advertising id of a store build or of any other build, from the settings.
  static std::string BuildGameId(bool google_play);

  void Awake() override;
  void LoadFields(plat::Fields& f) override;

 private:
  std::string play_game_id;
  std::string app_game_id;
};
