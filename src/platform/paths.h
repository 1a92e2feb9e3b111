#pragma once
// Where the game's data and the player's saved files live.
#include <string>

namespace plat {

// Sets the executable path (argv[0]) used to find the data folder beside it.
void SetExecutablePath(const std::string& argv0);
// The data folder: $GLOOMRUN_ASSETS, else "assets" beside the executable, else the installed data folder.
std::string AssetsDir();
// Full path of a data file, for example AssetPath("scenes/DarkCastle.json").
std::string AssetPath(const std::string& relative);
// The per-user folder for preferences and logs (SDL's pref path), created on demand.
std::string UserDataDir();

}  // namespace plat
