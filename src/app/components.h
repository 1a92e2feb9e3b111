#pragma once
// The game's components that scene and template files may name.
namespace plat {
class Registry;
}

// Adds the game's behaviours to `registry`, under the names the level files use.
void RegisterGameComponents(plat::Registry& registry);
// Both lists, the engine layer's and the game's: what the program, the tests and the
// benchmarks call once at start-up.
void RegisterAllComponents(plat::Registry& registry);
