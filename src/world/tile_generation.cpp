/*
 * Grows the level chunk by chunk and removes what has been passed. Each frame Camera_Collision
 * tests a box around its own position against two layer masks, asks the chunks it meets in one for
 * a follower and destroys the roots it meets in the other. The last chosen index and both counters
 * live in the LevelManager, so they outlast the chunks.
 */
#include "world/tile_generation.h"

#include <algorithm>

#include "platform/core/collider.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/diag/log.h"
#include "platform/core/random.h"
#include "run/level_manager.h"


namespace {
constexpr plat::Vec2 kSensorSize{10, 200};
}

void Tile_Generation::Awake() {
  // The chunk that follows is built ahead, whichever of them it will be.
  for (const std::string& name : tilesets) plat::Eng().KeepSpare(name);
  // This runs in Awake, so the choice is recorded only if the LevelManager has already registered
  // itself.
  if (start_tileset) Spawn_Tileset();
}

void Tile_Generation::Start() { start_tileset = false; }

void Tile_Generation::Spawn_Tileset() {
  // Set before anything can fail: a chunk that cannot place a follower is not asked again, and its
  // error is not logged every frame.
  spawned_next_tileset = true;
  if (tilesets.empty()) {
    plat::LogError("Tile_Generation on \"" + object->name + "\" has no chunk templates to follow it");
    return;
  }
  LevelManager* level = LevelManager::levelManager_instance.get();
  if (!level) plat::LogError("Tile_Generation: no LevelManager is registered; chunk choice is not recorded");
  // The index is shared by all chunks, so what is compared is a position in their lists, not a
  // template name. With three templates and a last index of 1, the draw repeats until it gives 0
  // or 2.
  const int last = level ? level->lastSpawnedTileset_index : -1;
  const int count = int(tilesets.size());
  int i = plat::Random::Range(0, count);
  // Never the same index twice in a row; a list of one can only repeat itself.
  if (last != -1 && count > 1)
    while (i == last) i = plat::Random::Range(0, count);
  const std::string& chosen = tilesets[size_t(i)];
  if (chosen.empty()) plat::LogError("Tileset to be spawned is null!");
  if (level) level->lastSpawnedTileset_index = i;
  if (chosen.empty()) return;
  plat::Object* at = spawn_pos.get();
  if (!at) {
    plat::LogError("Tile_Generation on \"" + object->name + "\" has no spawn_pos; no follower placed");
    return;
  }
  // Only a chunk that was really created is counted.
  if (plat::Eng().Instantiate(chosen, at->Position(), nullptr) && level) ++level->stats.chunks_spawned;
}

void Tile_Generation::LoadFields(plat::Fields& f) {
  f.Templates("tilesets", tilesets);
  f.ObjectRef("spawn_pos", spawn_pos);
  f.Get("start_tileset", start_tileset);
}

void Camera_Collision::Update() {
  Check_SpawnTileset();
  Check_DestroyTileset();
}

void Camera_Collision::Check_SpawnTileset() {
  const plat::Vec2 centre = object->Position().xy();
  for (plat::Collider* c : plat::OverlapBoxAll(centre, kSensorSize, 0, spawn_tileset_mask)) {
    // Several colliders of one chunk may be hit; the first one's spawn sets the flag and the
    // others then pass.
    auto* chunk = c->object->Root()->GetComponent<Tile_Generation>();
    if (chunk && !chunk->spawned_next_tileset) {
      chunk->Spawn_Tileset();
      plat::LogInfo("Spawned tileset");
    }
  }
}

void Camera_Collision::Check_DestroyTileset() {
  const plat::Vec2 centre = object->Position().xy();
  std::vector<plat::Object*> roots;
  for (plat::Collider* c : plat::OverlapBoxAll(centre, kSensorSize, 0, destroy_tilseset_mask)) {
    plat::Object* root = c->object->Root();
    // Colliders are hit one by one but share a root, so a chunk with three of them must be
    // destroyed and counted once, not three times.
    if (std::find(roots.begin(), roots.end(), root) != roots.end() || root->IsDestroyed()) continue;
    roots.push_back(root);
    plat::Eng().Destroy(root);
    if (LevelManager* level = LevelManager::levelManager_instance.get()) ++level->stats.chunks_destroyed;
  }
}

void Camera_Collision::LoadFields(plat::Fields& f) {
  f.Mask("spawn_tileset_mask", spawn_tileset_mask);
  f.Mask("destroy_tilseset_mask", destroy_tilseset_mask);
  f.Get("draw_gizmos", draw_gizmos);
}
