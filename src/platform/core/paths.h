#pragma once
// Where the game's data and the player's saved files live.
#include <string>

namespace plat {

// Sets the executable path (argv[0]) used to find the data folder beside it.
void SetExecutablePath(const std::string& argv0);
// The data folder: the identity's environment variable, else its data folder beside the executable, else
// share/<name> beside the executable's folder, else the installed data folder.
std::string AssetsDir();
// Full path of a data file, for example AssetPath("scenes/Level.json").
std::string AssetPath(const std::string& relative);
// The files of things loaded by name, in the folders of the identity's layout.
std::string ScenesDir();                             // the folder of the scene files
std::string ScenePath(const std::string& name);     // a scene: <scenes>/<name>.json
std::string TemplatePath(const std::string& name);  // an object template: <templates>/<name>.json
std::string ChunkPath(const std::string& name);     // a Tiled map used as a template: <chunks>/<name>.tmj
// The per-user folder for preferences and logs (SDL's pref path of the identity), created on demand.
std::string UserDataDir();

}  // namespace plat
