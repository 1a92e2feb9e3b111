#pragma once
// Filling a chunk: shortly after the chunk appears, its Tileset places coins, enemies,
// elixirs, traps, chests and decorative details on free spawn points, in random amounts
// raised by the run's score. The spawn points are the chunk's floor cells, each with a Path.
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"

class Path;

class Tileset : public plat::Behaviour {
 public:
  struct Spawnables {
    std::string spawnable_object;
    int min_spawn_amount = 0;
    int max_spawn_amount = 0;  // exclusive
  };
  struct Enemies {
    struct Spawnable_Enemy {
      std::string enemy_name;  // a label only
      std::string enemy_object;
      int min_score_needed = 0;
      bool is_in_list = false;  // set in data to keep a kind out
    };
    std::vector<Spawnable_Enemy> spawnable_enemy;
    int min_spawn_amount = 0;
    int max_spawn_amount = 0;  // exclusive
  };
  struct Elixrs {
    std::string elixr_name;  // a label only
    std::string elixr_object;
    float spawn_prob = 0;
  };
  struct Chest {
    std::vector<std::string> chests;
    int min_score_needed = 0;
    int max_spawn_amount = 0;  // exclusive bound of the number of chest draws
  };
  struct Detail {
    std::vector<std::string> details_object;
    int min_spawn_amount = 0;
    int max_spawn_amount = 0;  // exclusive
  };

  Spawnables coin_spawnable;
  Enemies enemies;
  std::vector<Elixrs> elixrs;
  Spawnables trap_spawnable;
  Chest chests_spawnable;
  Detail details_spawnable;

  // The folder of spawn points: the direct child named "paths" of this object or of the
  // nearest ancestor that has one (the chunk's floor layer).
  static constexpr const char* kPathsFolderName = "paths";

  void Start() override;
  void LoadFields(plat::Fields& f) override;

  plat::Object* PathsFolder() const { return paths_folder.get(); }
  int ChildCount() const { return child_count; }
  const std::vector<std::string>& EnemiesList() const { return enemies_list; }

 private:
  plat::Routine WaitForSpawn();
  void SpawnCoins();
  void SpawnEnemies();
  void SpawnElixr();
  void SpawnTrap();
  void SpawnChest();
  void SpawnDetails();

  void RaiseAmounts(int score);
  // A random free spawn point, now marked used; nullptr when the chunk has none left.
  Path* PickFreePoint();
  void Place(const std::string& template_name, Path* point);
  // Places `amount` of one template, each on its own free point.
  void PlaceMany(const std::string& template_name, int amount);

  plat::Ref<plat::Object> paths_folder;
  int child_count = 0;
  std::vector<std::string> enemies_list;
  bool reported_full_ = false;
};

// A spawn point: one floor cell of a chunk. Free until something is placed on it or a wall
// covers it; it also varies the look of its cell at random.
class Path : public plat::Behaviour {
 public:
  bool can_spawn_object = true;

  void Awake() override;
  void OnTriggerEnter(plat::Collider* other) override;
  void LoadFields(plat::Fields& f) override;

 private:
  float variaty_prob = 0;
  std::vector<std::string> sprites;
};
