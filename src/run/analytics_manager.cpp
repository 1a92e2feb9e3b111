/*
 * Forwards run and menu events to plat::Analytics: progression events for a level's start and
 * loss, design events for the rest. Awake registers the shared instance, Start initialises the
 * analytics, and the remaining methods send one event each.
 */
#include "run/analytics_manager.h"

#include "platform/services/services.h"
#include "platform/core/singleton.h"

using plat::Analytics;

plat::Ref<AnalyticsManager> AnalyticsManager::analytics_instance;

void AnalyticsManager::Awake() {
  // An object refused here leaves before the next step, so only a registered one asks to outlive
  // scene loads.
  if (!plat::RegisterOnlyInstance(analytics_instance, this, false)) return;
  plat::Engine::Get().KeepAliveAcrossLoads(object);
}

void AnalyticsManager::Start() { Analytics::Initialize(); }

void AnalyticsManager::Level_Start(const std::string& level_name) {
  Analytics::ProgressionEvent(Analytics::Progression::Start, "level_started", level_name);
}
void AnalyticsManager::Level_Lost(const std::string& level_name, int score) {
  Analytics::ProgressionEvent(Analytics::Progression::Fail, "level_lost", level_name, score);
}
// The name becomes part of the event text: "Fox" gives "character_purchased: Fox".
void AnalyticsManager::Character_Purchase(const std::string& char_name) {
  Analytics::DesignEvent("character_purchased: " + char_name);
}
void AnalyticsManager::Rewarded_Ad_Clicked() { Analytics::DesignEvent("Rewarded ad clicked!"); }
void AnalyticsManager::HandBook_Clicked() { Analytics::DesignEvent("HandBook clicked"); }
void AnalyticsManager::Store_Clicked() { Analytics::DesignEvent("Store clicked"); }
void AnalyticsManager::Character_Equipped(const std::string& char_name) {
  Analytics::DesignEvent("Character equipped: " + char_name);
}
void AnalyticsManager::Retry_Level(const std::string& level_name) {
  Analytics::DesignEvent("Retry level clicked: " + level_name);
}
