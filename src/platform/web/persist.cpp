// The per-user folder of a browser build lives in IndexedDB: the page mounts it before the
// game starts (web/shell.js) and this writes it back after each change of the store. One
// write runs at a time; changes made meanwhile go in one more write right after it.
#include <emscripten.h>

#include "platform/store/persist.h"

namespace plat {

EM_JS(void, gloomrun_persist_saved_files, (), {
  const state = Module.gloomrunPersist || (Module.gloomrunPersist = {busy: false, again: false});
  if (state.busy) {
    state.again = true;
    return;
  }
  state.busy = true;
  FS.syncfs(false, function(err) {
    state.busy = false;
    if (err) console.error("Gloomrun: saving progress to IndexedDB failed: " + err);
    else Module.gloomrunSaves = (Module.gloomrunSaves || 0) + 1;
    if (state.again) {
      state.again = false;
      _gloomrun_persist_again();
    }
  });
});

extern "C" EMSCRIPTEN_KEEPALIVE void gloomrun_persist_again() { gloomrun_persist_saved_files(); }

void PersistSavedFiles() { gloomrun_persist_saved_files(); }

}  // namespace plat
