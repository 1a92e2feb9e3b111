/*
 * A Behaviour reached through one static reference, which passes each reported event straight on
 * and holds no data per object.
 */
#pragma once
// Turns the game's events into analytics events with fixed texts.
#include <string>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class AnalyticsManager : public plat::Behaviour {
 public:
  // Filled in Awake through RegisterOnlyInstance, so code that runs earlier can't count on it.
  static plat::Ref<AnalyticsManager> analytics_instance;

  void Level_Start(const std::string& level_name);
  void Level_Lost(const std::string& level_name, int score);
  void Character_Purchase(const std::string& char_name);
  void Rewarded_Ad_Clicked();
  void HandBook_Clicked();
  void Store_Clicked();
  void Character_Equipped(const std::string& char_name);
  void Retry_Level(const std::string& level_name);

  void Awake() override;
  void Start() override;
};
