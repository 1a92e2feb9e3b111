/*
 * Looks up the equipped character's name in a loaded list and creates the matching template at the
 * spawn point.
 */
#include "actors/player_spawner.h"

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "run/prefs_keys.h"

void Player_Spawner::Start() {
  const std::string name = Prefs::EquippedCharacter(plat::PrefStore::Instance());
  const int i = FindPlayer(name);
  // An unknown name has already been logged by the lookup, so nothing is created.
  if (i == -1) return;
  plat::Eng().Instantiate(players[size_t(i)].player_object, object->Position());
}

// Returns the index of the first match, so a later entry with the same name is not reached.
int Player_Spawner::FindPlayer(const std::string& name) {
  for (size_t i = 0; i < players.size(); ++i)
    if (players[i].player_name == name) return int(i);
  plat::LogError("Cannot find player with name: " + name);
  return -1;
}

void Player_Spawner::LoadFields(plat::Fields& f) {
  f.Records("players", [this](plat::Fields& r, size_t) {
    Player_Struct p;
    r.Get("player_name", p.player_name);
    r.Template("player_object", p.player_object);
    players.push_back(p);
  });
}
