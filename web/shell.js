// SDL's audio calls back into the game through dynCall, which this emscripten version leaves out
// of the runtime unless a setting (with a "$" the build's shell would eat) asks for it.
function dynCall(sig, ptr, args) {
  return getWasmTableEntry(ptr).apply(null, args || []);
}

// Runs before the game starts (linked in with --pre-js): the command line from the page's
// address, the saved progress from IndexedDB, sound on the first touch or key, and the
// store written back when the page is hidden.
(function () {
  // ?bot&scene=DarkCastle becomes --bot --scene DarkCastle; GLOOMRUN_TIME_ENDPOINT=... sets
  // that setting, as the environment does on the desktop.
  const args = [];
  const env = {};
  // (No destructuring in this file: emscripten's optimiser of this version breaks it.)
  new URLSearchParams(location.search).forEach(function (value, key) {
    if (/^GLOOMRUN_[A-Z_]+$/.test(key)) env[key] = value;
    if (!/^[a-z][a-z-]*$/.test(key)) return;
    args.push("--" + key);
    if (value !== "") args.push(value);
  });
  // The window fills the page; the game scales its pixel art to it.
  if (!args.includes("--window")) args.push("--window", innerWidth + "x" + innerHeight);
  Module.arguments = (Module.arguments || []).concat(args);

  // The per-user folder (SDL's pref path in a browser) is a copy of what IndexedDB keeps.
  Module.preRun = [].concat(Module.preRun || [], function () {
    // The page is the display (the game asks for a real one by name).
    ENV.SDL_VIDEODRIVER = "emscripten";
    Object.keys(env).forEach(function (key) { ENV[key] = env[key]; });
    FS.mkdir("/libsdl");
    FS.mount(IDBFS, {}, "/libsdl");
    addRunDependency("saved-progress");
    FS.syncfs(true, function (err) {
      if (err) console.error("Gloomrun: reading saved progress from IndexedDB failed: " + err);
      removeRunDependency("saved-progress");
    });
  });

  // Browsers keep sound off until the person does something on the page. SDL hands its
  // audio context to this emscripten helper, which this emscripten version lacks.
  const contexts = [];
  globalThis.autoResumeAudioContext = function (context) {
    if (contexts.indexOf(context) < 0) contexts.push(context);
  };
  function startSound() {
    contexts.forEach(function (context) {
      if (context.state === "suspended") context.resume();
    });
  }
  ["pointerdown", "touchend", "keydown"].forEach(function (type) { addEventListener(type, startSound, true); });

  // A hidden page may be closed without another word: what the store holds goes out now.
  function hidden() {
    if (document.visibilityState === "hidden" && Module.calledRun && Module._gloomrun_page_hidden)
      Module._gloomrun_page_hidden();
  }
  document.addEventListener("visibilitychange", hidden);
  addEventListener("pagehide", hidden);
})();
