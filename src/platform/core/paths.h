#pragma once
// Where the game's data and the player's saved files live.
#include <string>

namespace plat {

// Sets the executable path (argv[0]): only used when the system cannot say where the running
// program is, and then only when it names a folder (a bare name says nothing of where it lies).
void SetExecutablePath(const std::string& argv0);
// The folder of the running program, with symbolic links resolved (SDL_GetBasePath), ending in
// a slash; empty when unknown. Never the current folder: a game started by name from a folder
// that happens to hold an assets/ folder must not take that one.
std::string ExecutableDir();
// The data folder as found from the program's folder `exe_dir`: the identity's data folder beside the
// program (a build folder links the source tree's there), else share/<name> beside the program's
// folder (an install, wherever it was moved), else the installed data folder of the build; empty when
// none of them is a folder.
std::string FindDataDir(const std::string& exe_dir);
// The data folder: the identity's environment variable, else FindDataDir(ExecutableDir()), else the
// identity's data folder name as given (a relative path, for the error it will cause to name).
std::string AssetsDir();
// Full path of a data file, for example AssetPath("scenes/Level.json").
std::string AssetPath(const std::string& relative);
// The files of things loaded by name, in the folders of the identity's layout.
std::string ScenesDir();                             // the folder of the scene files
std::string ScenePath(const std::string& name);     // a scene: <scenes>/<name>.json
std::string TemplatePath(const std::string& name);  // an object template: <templates>/<name>.json
std::string ChunkPath(const std::string& name);     // a Tiled map used as a template: <chunks>/<name>.tmj
// The per-user folder for saved progress (SDL's pref path of the identity), created on demand.
std::string UserDataDir();
// The per-user folders of the desktop's layout, <base>/<name>/ with a final slash, created on
// demand: state that is no progress, such as logs ($XDG_STATE_HOME, else ~/.local/state), and
// settings ($XDG_CONFIG_HOME, else ~/.config). A base that is not an absolute path is ignored,
// as the XDG rules say; without a home folder both are UserDataDir().
std::string UserStateDir();
std::string UserConfigDir();

}  // namespace plat
