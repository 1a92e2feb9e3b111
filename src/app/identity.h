#pragma once
// The game's name and data layout, handed to the engine layer at start-up.
#include "platform/core/app_identity.h"

// Gloomrun's identity: GLOOMRUN_ASSETS names the data folder, GLOOMRUN_<KEY> overrides a setting, saved files
// live in the per-user folder Gloomrun/gloomrun, installed data in share/gloomrun.
plat::AppIdentity GameIdentity();
