#pragma once
// The chain of chunks: each chunk places its follower once, and a sensor that travels with
// the camera asks chunks ahead for followers and destroys chunks left behind.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class Tile_Generation : public plat::Behaviour {
 public:
  bool spawned_next_tileset = false;

  void Spawn_Tileset();

  void Awake() override;
  void Start() override;
  void LoadFields(plat::Fields& f) override;

  // The templates that may follow this chunk, as the template gives them.
  const std::vector<std::string>& Tilesets() const { return tilesets; }

  // Chunks placed by followers since start (the headless summary reports it).

 private:
  std::vector<std::string> tilesets;  // template names; "" is a missing template
  plat::Ref<plat::Object> spawn_pos;
  bool start_tileset = false;
};

class Camera_Collision : public plat::Behaviour {
 public:
  void Update() override;
  void LoadFields(plat::Fields& f) override;

  // Chunks removed behind the view since start (the headless summary reports it).

 private:
  void Check_SpawnTileset();
  void Check_DestroyTileset();
  uint32_t spawn_tileset_mask = 0;
  uint32_t destroy_tilseset_mask = 0;
  bool draw_gizmos = false;
};
