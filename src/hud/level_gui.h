#pragma once
// The level's heads-up display: health, coin and score labels, elixir timer slots, the attack
// and pause buttons, and the pause and game-over screens.
#include <string>
#include <vector>

#include "hazards/elixr.h"
#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

namespace plat {
class Label;
class Image;
}  // namespace plat

class LevelGUI : public plat::Behaviour {
 public:
  struct Elixr_UI_Fields {
    bool is_full = false;
    plat::Ref<plat::Object> elixr_object;
    plat::Ref<plat::Object> elixr_image;  // object with the slot's Image
    plat::Ref<plat::Object> elixr_text;   // object with the slot's Label
  };

  LevelGUI();
  static plat::Ref<LevelGUI> levelGUI_instance;

  plat::Ref<plat::Object> health_Text;
  plat::Ref<plat::Object> coin_Text;
  plat::Ref<plat::Object> score_Text;
  std::vector<Elixr_UI_Fields> elixr_ui;
  std::vector<std::string> elixr_sprites;
  plat::Ref<plat::Object> pause_screen;
  plat::Ref<plat::Object> gameOver_screen;

  void Attack_Button();
  void Elixr_Fields(Elixr::Type type, float effect_time);
  void Pause_Button();
  void Pause_Continue_Button();
  void Pause_Restart_Button();
  void Pause_Exit_Button();
  void GameOver_Restart_Button();
  void GameOver_Exit_Button();
  void GameOverScreen(bool boolean);

  void Awake() override;
  void Start() override;
  void Update() override;
  void LoadFields(plat::Fields& f) override;

 private:
  void Health_Text();
  void Coin_Text();
  void Score_Text();
  plat::Routine StartTimer_Elixr(int i, float effect_time);

  float current_health = 0;
  int current_coin = 0;
  int current_score = 0;
};

// A number in its default text form: 3 as "3", 2.5 as "2.5", with only the digits it needs.
std::string NumberText(float value);
