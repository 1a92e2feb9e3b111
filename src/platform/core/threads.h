#pragma once
// Whether the game may start threads of its own. A browser page has them only when it is
// cross-origin isolated, which not every host can serve, so the browser build does without:
// the work a thread would do in the background is done on the game thread, or not at all
// where it only reads ahead.
namespace plat {

#ifdef __EMSCRIPTEN__
inline constexpr bool kWorkerThreads = false;
#else
inline constexpr bool kWorkerThreads = true;
#endif

}  // namespace plat
