/*
 * Fills in the names and data locations the engine layer gets, with an installed path only in
 * builds that define one.
 */
#include "app/identity.h"

plat::AppIdentity GameIdentity() {
  plat::AppIdentity id;
  id.organisation = "Gloomrun";
  id.name = "gloomrun";
  id.env_prefix = "GLOOMRUN_";
  id.assets_env = "GLOOMRUN_ASSETS";
  id.data_folder = "assets";
#ifdef GLOOMRUN_INSTALLED_DATA
  id.installed_data = GLOOMRUN_INSTALLED_DATA;
#endif
  return id;
}
