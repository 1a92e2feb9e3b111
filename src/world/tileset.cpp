/*
 * Fills a chunk with coins, enemies, elixirs, traps, chests and details at random spawn points.
 * Start raises the amounts by the current score, finds the folder of points and starts a routine
 * that spawns the kinds in a fixed order after a short wait. All kinds draw from one pool through
 * PickFreePoint, which marks each point as used, so when points run short the later kinds go
 * without. Path holds that mark and also clears it when a wall touches the point.
 */
#include "world/tileset.h"

#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/core/random.h"
#include "run/level_manager.h"
#include "world/wall.h"

namespace {
int RunScore() {
  LevelManager* level = LevelManager::levelManager_instance.get();
  return level ? level->score : 0;
}

// Checks the children of the object itself, then those of its parent, and so on up to the root, so
// the nearest folder wins.
plat::Object* FindPathsFolder(plat::Object* from) {
  for (plat::Object* o = from; o; o = o->Parent())
    for (plat::Object* child : o->Children())
      if (child->name == Tileset::kPathsFolderName && !child->IsDestroyed()) return child;
  return nullptr;
}
}  // namespace

void Tileset::Start() {
  // Must come before the routine draws any amount. The raise uses the score at this moment, while
  // SpawnEnemies and SpawnChest read the score again when they run.
  RaiseAmounts(RunScore());
  paths_folder = FindPathsFolder(object);
  if (!paths_folder) plat::LogError("Tileset of \"" + object->Root()->name + "\" finds no \"paths\" folder of spawn points");
  child_count = paths_folder ? paths_folder->ChildCount() : 0;
  StartRoutine(WaitForSpawn());
}

// Each threshold adds to the ones below it.
void Tileset::RaiseAmounts(int score) {
  // A score of 120 passes two thresholds: enemies gain 2 on both ends, traps 2 and chests 1 on the
  // upper end. At 150 enemies stand at 3, traps at 2 below and 3 above, and chests still at 1.
  if (score >= 50) {
    enemies.min_spawn_amount += 1;
    enemies.max_spawn_amount += 1;
    trap_spawnable.max_spawn_amount += 1;
  }
  if (score >= 100) {
    enemies.min_spawn_amount += 1;
    enemies.max_spawn_amount += 1;
    trap_spawnable.max_spawn_amount += 1;
    chests_spawnable.max_spawn_amount += 1;
  }
  if (score >= 150) {
    enemies.min_spawn_amount += 1;
    enemies.max_spawn_amount += 1;
    trap_spawnable.min_spawn_amount += 2;
    trap_spawnable.max_spawn_amount += 1;
  }
}

plat::Routine Tileset::WaitForSpawn() {
  // Points whose triggers meet a wall during this wait are already ruled out when the drawing
  // starts.
  co_await plat::Wait(0.1f);
  SpawnCoins();
  SpawnEnemies();
  SpawnElixr();
  SpawnTrap();
  SpawnChest();
  SpawnDetails();
}

// Draws until a free point turns up. A chunk whose points are all taken gives nothing more
// (drawing on would never end): the rest of the items are left out, reported once.
Path* Tileset::PickFreePoint() {
  plat::Object* folder = paths_folder.get();
  bool any_free = false;
  // Looks for one usable point and stops there. The loop further down ends only on a free point,
  // so it must not start without one; a missing folder or a child without a Path counts as not
  // free.
  for (int i = 0; folder && i < child_count && !any_free; ++i) {
    plat::Object* child = folder->Child(i);
    Path* p = child ? child->GetComponent<Path>() : nullptr;
    any_free = p && p->can_spawn_object;
  }
  if (!any_free) {
    if (!reported_full_)
      plat::LogInfo("Tileset of \"" + object->Root()->name + "\" has no free spawn point left; the rest is left out");
    reported_full_ = true;
    return nullptr;
  }
  // Drawing again on a taken point gives every free one the same chance. With 8 children and one
  // free, that takes 8 draws on average.
  while (true) {
    plat::Object* child = folder->Child(plat::Random::Range(0, child_count));
    Path* p = child ? child->GetComponent<Path>() : nullptr;
    if (!p || !p->can_spawn_object) continue;
    // Taken before anything is placed, so the point stays used even if the template turns out to
    // be missing.
    p->can_spawn_object = false;
    return p;
  }
}

void Tileset::Place(const std::string& template_name, Path* point) {
  if (template_name.empty()) return;  // a missing template, reported when the chunk loaded
  // The item joins the chunk's hierarchy, so Root() on its colliders leads to the same root as the
  // chunk's own.
  if (plat::Object* item = plat::Eng().Instantiate(template_name, point->object->Position()))
    item->SetParent(object);
}

void Tileset::PlaceMany(const std::string& template_name, int amount) {
  // An amount of zero or less places nothing.
  for (int i = 0; i < amount; ++i) {
    Path* point = PickFreePoint();
    if (!point) return;
    Place(template_name, point);
  }
}

void Tileset::SpawnCoins() {
  // The upper end is left out of the draw: a minimum of 2 and a maximum of 5 give 2, 3 or 4 coins.
  PlaceMany(coin_spawnable.spawnable_object,
            plat::Random::Range(coin_spawnable.min_spawn_amount, coin_spawnable.max_spawn_amount));
}

void Tileset::SpawnEnemies() {
  if (enemies.spawnable_enemy.empty()) return;
  const int score = RunScore();
  // Collects the kinds the score has opened. At a score of 60, kinds needing 0, 50 and 100 leave
  // the first two, each with an even chance below. Kinds flagged is_in_list are passed over.
  for (const Enemies::Spawnable_Enemy& kind : enemies.spawnable_enemy)
    if (!kind.is_in_list && score >= kind.min_score_needed) enemies_list.push_back(kind.enemy_object);
  const int amount = plat::Random::Range(enemies.min_spawn_amount, enemies.max_spawn_amount);
  // The index draw below needs a list with at least one entry.
  if (amount <= 0 || enemies_list.empty()) return;
  for (int i = 0; i < amount; ++i) {
    Path* point = PickFreePoint();
    if (!point) return;
    Place(enemies_list[size_t(plat::Random::Range(0, int(enemies_list.size())))], point);
  }
}

void Tileset::SpawnElixr() {
  // Every kind makes its own draws and places one item at most, so one kind's luck does not alter
  // another's.
  for (const Elixrs& kind : elixrs) {
    const float r = plat::Random::Range(0.0f, 1.0f);
    const float t = plat::Random::Range(kind.spawn_prob - 1, kind.spawn_prob + 2);
    if (r < t) PlaceMany(kind.elixr_object, 1);
  }
}

void Tileset::SpawnTrap() {
  PlaceMany(trap_spawnable.spawnable_object,
            plat::Random::Range(trap_spawnable.min_spawn_amount, trap_spawnable.max_spawn_amount));
}

// Every draw has one chance more than there are kinds; that extra one ends the step.
void Tileset::SpawnChest() {
  if (RunScore() < chests_spawnable.min_score_needed) return;
  // A maximum of 3 gives 0, 1 or 2 draws, so there are at most 2 chests.
  const int draws = plat::Random::Range(0, chests_spawnable.max_spawn_amount);
  const int kinds = int(chests_spawnable.chests.size());
  for (int i = 0; i < draws; ++i) {
    const int a = plat::Random::Range(0, kinds + 1);
    // With two kinds the draw gives 0, 1 or 2, and 2 stops here, one time in three. No point has
    // been taken yet, so stopping uses none up.
    if (a == kinds) return;
    Path* point = PickFreePoint();
    if (!point) return;
    Place(chests_spawnable.chests[size_t(a)], point);
  }
}

void Tileset::SpawnDetails() {
  const int amount =
      plat::Random::Range(details_spawnable.min_spawn_amount, details_spawnable.max_spawn_amount);
  const std::vector<std::string>& kinds = details_spawnable.details_object;
  // Without kinds there is no valid index to draw, and no point should be used up.
  if (kinds.empty()) return;
  for (int i = 0; i < amount; ++i) {
    const std::string& kind = kinds[size_t(plat::Random::Range(0, int(kinds.size())))];
    Path* point = PickFreePoint();
    if (!point) return;
    Place(kind, point);
  }
}

void Tileset::LoadFields(plat::Fields& f) {
  // Coins and traps share one record layout, so one reader serves both.
  auto spawnables = [](plat::Fields& r, Spawnables& s) {
    r.Template("spawnable_object", s.spawnable_object);
    r.Get("min_spawn_amount", s.min_spawn_amount);
    r.Get("max_spawn_amount", s.max_spawn_amount);
  };
  f.Record("coin_spawnable", [&](plat::Fields& r) { spawnables(r, coin_spawnable); });
  f.Record("enemies", [&](plat::Fields& r) {
    r.Records("spawnable_enemy", [&](plat::Fields& e, size_t) {
      // A fresh value for each record, so a field that is left out cannot inherit the previous
      // kind's value. Records are appended, so loading twice would list each kind twice.
      Enemies::Spawnable_Enemy kind;
      e.Get("enemy_name", kind.enemy_name);
      e.Template("enemy_object", kind.enemy_object);
      e.Get("min_score_needed", kind.min_score_needed);
      e.Get("is_in_list", kind.is_in_list);
      enemies.spawnable_enemy.push_back(kind);
    });
    r.Get("min_spawn_amount", enemies.min_spawn_amount);
    r.Get("max_spawn_amount", enemies.max_spawn_amount);
  });
  f.Records("elixrs", [&](plat::Fields& r, size_t) {
    Elixrs kind;
    r.Get("elixr_name", kind.elixr_name);
    r.Template("elixr_object", kind.elixr_object);
    r.Get("spawn_prob", kind.spawn_prob);
    elixrs.push_back(kind);
  });
  f.Record("trap_spawnable", [&](plat::Fields& r) { spawnables(r, trap_spawnable); });
  f.Record("chests_spawnable", [&](plat::Fields& r) {
    r.Templates("chests", chests_spawnable.chests);
    r.Get("min_score_needed", chests_spawnable.min_score_needed);
    r.Get("max_spawn_amount", chests_spawnable.max_spawn_amount);
  });
  f.Record("details_spawnable", [&](plat::Fields& r) {
    r.Templates("details_object", details_spawnable.details_object);
    r.Get("min_spawn_amount", details_spawnable.min_spawn_amount);
    r.Get("max_spawn_amount", details_spawnable.max_spawn_amount);
  });
}

void Path::Awake() { Wall_Generation::VaryLook(object, variaty_prob, sprites); }

void Path::OnTriggerEnter(plat::Collider* other) {
  // The text may stand anywhere in the tag, as in "Left_Wall". Nothing here frees the point again
  // once the wall has gone.
  if (other->object->tag.find("_Wall") != std::string::npos) can_spawn_object = false;
}

void Path::LoadFields(plat::Fields& f) {
  f.Get("variaty_prob", variaty_prob);
  f.Get("sprites", sprites);
}
