#pragma once
// The 61 x 11 corridor maze the physics and enemy benchmarks run in ('#' wall, '.' floor),
// top row first, in 16-unit cells with row 0 at the top.
#include "platform/core/math.h"

namespace benchmaze {

inline const char* const kMaze[] = {
    "#############################################################",
    "#.............#.......#.........#.....................#.....#",
    "#.###.##.######.#.###.#.#####.###.###.###.#.#.#####.#.#.#.#.#",
    "#...#...............#.#.....#.......#.........#...#.#...#.#.#",
    "###.#.#############.#######.#.#.###.#.#########.#.#.#.###.#.#",
    "#.#.#.#...#.......#...........#.....#.#.........#.#.#.#...#.#",
    "#.#.###.#.#.#####.#.###########.#.#.#.#.#####.#.###.###.###.#",
    "#.#.....#...#.....#.....#.......#.#.#.#.#...#.#.#...#...#...#",
    "#.#########.#.###.#######.#######.###.#.#.#.#.#.#.###.###.###",
    "#.........................#...........#...#...#.......#.....#",
    "#############################################################",
};
inline constexpr int kRows = 11;
inline constexpr int kCols = 61;
inline constexpr float kCell = 16;

// The centre of a cell; `col` may run past kCols into copies of the maze laid side by side.
inline plat::Vec2 CellCentre(int col, int row) {
  return {col * kCell + kCell / 2, (kRows - 1 - row) * kCell + kCell / 2};
}

}  // namespace benchmaze
