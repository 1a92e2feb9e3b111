#pragma once
// Saved files that must outlive the page: in a browser the per-user folder is a copy in memory
// of what IndexedDB keeps, and this writes it back (soon, without waiting). On the desktop the
// files are on the disk already and this does nothing.
namespace plat {

#ifdef __EMSCRIPTEN__
void PersistSavedFiles();  // platform/web/persist.cpp
#else
inline void PersistSavedFiles() {}
#endif

}  // namespace plat
