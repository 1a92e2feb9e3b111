#pragma once
// Who the running application is and how its data folder is laid out. The application sets it once at
// start-up, before anything reads a file, so that the engine layer can carry any game.
#include <string>

namespace plat {

// The folders inside the data folder that hold each kind of file loaded by name.
struct DataLayout {
  std::string scenes = "scenes";        ///< scene files, <name>.json
  std::string templates = "templates";  ///< object templates, <name>.json
  std::string chunks = "chunks";        ///< Tiled maps used as templates, <name>.tmj
};

// A definition of the application: names only, no behaviour.
struct AppIdentity {
  std::string organisation;            ///< publisher: the first folder of the per-user data folder
  std::string name;                    ///< folder name: the per-user folder's second part and share/<name>
  std::string env_prefix;              ///< settings in the environment are <prefix><KEY IN UPPER CASE>; empty: none
  std::string assets_env;              ///< environment variable naming the data folder; empty: none
  std::string data_folder = "assets";  ///< name of the data folder beside the executable
  std::string installed_data;          ///< absolute data folder of an installed build; empty: none
  DataLayout layout;
};

// Replaces the identity; call before the first file is read (tests may set their own around a case).
void SetAppIdentity(AppIdentity identity);
// The identity set last; a nameless one with the default layout until then.
const AppIdentity& App();

}  // namespace plat
