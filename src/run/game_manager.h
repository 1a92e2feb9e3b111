#pragma once
// The start-up object that lives for the whole application: it holds the advertising id of
// this build and, on the very first start of an installation, opens the intro page.
#include <string>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class GameManager : public plat::Behaviour {
 public:
  static plat::Ref<GameManager> gameManager_instance;

  std::string game_id;
  bool google_play_instance = true;

  // The advertising id of a store build or of any other build, from the settings.
  static std::string BuildGameId(bool google_play);

  void Awake() override;
  void Start() override;
  void LoadFields(plat::Fields& f) override;

 private:
  std::string play_game_id;
  std::string app_game_id;
};
