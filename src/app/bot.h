#pragma once
// The autoplayer.
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

namespace plat {
class Object;
}  // namespace plat

// The autoplayer, the measuring stick of balance and soak runs. It plays as a decent player
// would: it reads the cells of the chunks in and ahead of the view (floor, walls, breakable
// walls, traps, gas, chests, enemies, pick-ups), plans the cheapest way through them to the
// furthest cell it can reach ahead (breadth-first by cost, refusing cells the view's left edge
// will have passed by the time it gets there), picks up coins and elixirs on the way, hits
// breakable walls, treasure chests and enemies that stand in its way or come at it, and leaves
// mimics and traps alone. Everything it does follows from the game's state, so a seed gives
// the same run.
class Bot {
 public:
  void Apply(long frame);

 private:
  struct Cell {
    int cost = -1;      // cost of entering it; -1 is no way through
    bool breakable = false;
    float bonus = 0;    // worth of reaching it: a coin, an elixir
    bool hazard = false;  // a trap, lava, a pit or gas: never stepped on by an aim
  };
  struct Grid {
    int i0 = 0, j0 = 0, w = 0, h = 0;
    std::vector<Cell> cells;
    Cell* At(int i, int j);
  };
  void Survey(float left, float right);
  bool Plan(long frame);
  void Steer(long frame);
  void Fight(long frame);
  bool AimShot(long frame, const plat::Object& enemy);

  Grid grid_;
  std::vector<std::pair<int, int>> path_;  // cells from the player's own to the goal
  std::size_t next_ = 0;
  long planned_at_ = -1000;
  float best_dist_ = 1e9f;
  int no_progress_ = 0;
  std::vector<std::tuple<int, int, long>> avoid_;  // cells that would not let it through, until a frame
  float aim_h_ = 0, aim_v_ = 0;
  long turn_until_ = 0;
  bool casting_ = false;  // the wizard holds its aim while the attack casts the shot
};
