// The game in a browser page: the window's frames handed to the browser, and what the page
// (web/shell.js) and its test ask of the game: the summary, the buttons on screen, and the
// store written back when the page is hidden.
#include <emscripten.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/game.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/store/persist.h"
#include "platform/store/prefs.h"
#include "platform/ui/ui.h"

namespace {

Game* g_game = nullptr;
std::string g_answer;               // the text last handed to the page
std::vector<float> g_frame_ms;      // each drawn frame's time in the game (steps and drawing)
std::chrono::steady_clock::time_point g_started;
double g_first_frame_ms = -1;        // from the start of main to the first frame drawn

void BrowserFrame() {
  const auto t0 = std::chrono::steady_clock::now();
  const bool more = g_game->WindowFrame();
  const auto t1 = std::chrono::steady_clock::now();
  if (g_first_frame_ms < 0) g_first_frame_ms = std::chrono::duration<double, std::milli>(t1 - g_started).count();
  if (g_frame_ms.size() < 1000000) g_frame_ms.push_back(std::chrono::duration<float, std::milli>(t1 - t0).count());
  if (more) return;
  emscripten_cancel_main_loop();
  const int code = g_game->EndWindow();
  EM_ASM({ if (Module.onGameEnd) Module.onGameEnd($0); }, code);
}

}  // namespace

[[noreturn]] void HandFramesToBrowser(Game& game) {
  g_game = &game;
  g_started = std::chrono::steady_clock::now();
  EM_ASM({ if (Module.onGameStart) Module.onGameStart(); });
  // At the display's own rate; never returns (main's frame is given up, the game lives on).
  emscripten_set_main_loop(BrowserFrame, 0, 1);
  __builtin_unreachable();
}

extern "C" {

// The headless summary of the session so far, with the drawn frames' times in the page.
EMSCRIPTEN_KEEPALIVE const char* gloomrun_summary() {
  if (!g_game) return "null";
  std::vector<float> ms = g_frame_ms;
  std::sort(ms.begin(), ms.end());
  auto at = [&ms](double q) { return ms.empty() ? 0.0 : double(ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]); };
  double total = 0;
  for (float m : ms) total += m;
  nlohmann::json s = g_game->Summary(g_game->WindowFrames(), ms.empty() ? 0 : total / double(ms.size()));
  s["page"] = {{"drawn_frames", ms.size()},
               {"first_frame_ms", g_first_frame_ms},
               {"frame_ms", {{"p50", at(0.5)}, {"p99", at(0.99)}, {"max", ms.empty() ? 0.0 : double(ms.back())}}}};
  g_answer = s.dump();
  return g_answer.c_str();
}

// Every button on screen that a tap would press: its object, its handlers and where it is
// drawn, in the page's pixels from the canvas's top left.
EMSCRIPTEN_KEEPALIVE const char* gloomrun_buttons() {
  nlohmann::json out = nlohmann::json::array();
  if (!g_game) return "[]";
  const plat::ViewMapping map = g_game->WindowRenderer().Mapping();
  const float sx = map.view_w / float(map.logical_w), sy = map.view_h / float(map.logical_h);
  for (const auto& o : plat::Eng().Objects()) {
    if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
    const auto* b = o->GetComponent<plat::Button>();
    if (!b || !b->enabled || !b->interactable) continue;
    const plat::UIRect r = b->DrawnRect();
    if (r.w <= 0 || r.h <= 0) continue;
    nlohmann::json handlers = nlohmann::json::array();
    for (const plat::UIAction& a : b->onClick) handlers.push_back(a.handler);
    out.push_back({{"object", o->name}, {"handlers", handlers},
                   {"x", map.view_x + r.x * sx}, {"y", map.view_y + r.y * sy}, {"w", r.w * sx}, {"h", r.h * sy}});
  }
  g_answer = out.dump();
  return g_answer.c_str();
}

// The page is hidden and may be closed without another word: the store goes out now.
EMSCRIPTEN_KEEPALIVE void gloomrun_page_hidden() {
  plat::PrefStore::Instance().Checkpoint();
  plat::PersistSavedFiles();
}

}  // extern "C"
