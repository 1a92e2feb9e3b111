#pragma once
// Starting and stopping SDL's subsystems (video, audio, controllers). SDL keeps no lock of its
// own around them, and they share the set-up of its event queue; since the window may open on a
// thread of its own while the audio starts on the game thread, every start and stop goes
// through here, one at a time.
#include <cstdint>

namespace plat {

// SDL_InitSubSystem(flags): false, with SDL_GetError() on this thread saying why, when it fails.
bool StartSdlSubsystem(uint32_t flags);
// SDL_QuitSubSystem(flags).
void StopSdlSubsystem(uint32_t flags);

}  // namespace plat
