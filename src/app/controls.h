#pragma once
// How play reaches the game: a person's keys, mouse, touch and gamepad in a window, a recorded
// input script, or the autoplayer. All of them act through the on-screen joystick and buttons.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/net/web.h"

namespace plat {
class Input;
class Joystick;
class Object;
}  // namespace plat

// A person at the window: keys (arrows and WASD by scancode) and a gamepad's left stick feed
// the joystick; Space or the gamepad's south button taps the attack button; Escape or the
// gamepad's start button, or the window losing focus, taps the pause button. While a menu is
// shown (the pause and game-over screens among them) its own navigation has those keys.
void ApplyPlayerControls(const plat::Input& input);

// The joystick the character moves by (the player's own once it has one, else the first shown).
plat::Joystick* PlayedJoystick();

// A recorded script of JSON lines: {"frame": F, "h": H, "v": V} sets the joystick from frame F
// on; {"frame": F, "press": HANDLER, "object": NAME} taps the first shown button bound to HANDLER
// (named NAME when given; "nth": K, the K-th such button from 0) at frame F.
// A session recording is such a script too, with more kinds of line: a header first
// ({"recording": 1, ...}), {"frame": F, "dev": "start_view"} (the developer key that starts the
// view), {"frame": F, "toggle": HANDLER, "object": NAME, "on": B} (a toggle set on or off),
// {"frame": F, "field": NAME, "text": T, "done": B} (a text field's text as typed, and its edit
// ended when done), {"frame": F, "screen": [W, H]} (the logical screen from frame F on),
// {"frame": F, "web": {"seq": N, ...}} (what the web answered the N-th request, delivered in
// frame F), a checksum of the game state after frame F ({"frame": F, "check": HEX, "parts": {...}}) and the end of the
// session after frame F ({"frame": F, "end": REASON}).
class InputScript {
 public:
  // Reads the file; returns false with a message naming the file and line on any fault.
  bool Load(const std::string& path, std::string& error);
  // The same from the script's text; `path` names it in messages.
  bool Parse(std::string_view text, const std::string& path, std::string& error);
  // Acts on the entries of this frame (frames count from 1, the first frame run).
  void Apply(long frame);

  struct Check {
    long frame = 0;
    std::string hash;
    nlohmann::json parts;
  };
  // The recording's header (null for a plain script), its checksums in frame order, the frame
  // after which it ended (-1: no end line) and the last frame any line names.
  const nlohmann::json& Header() const { return header_; }
  const std::vector<Check>& Checks() const { return checks_; }
  long EndFrame() const { return end_frame_; }
  const std::string& EndReason() const { return end_reason_; }
  long LastFrame() const { return last_frame_; }

 private:
  struct Entry {
    enum Kind { kPress, kAxes, kToggle, kField, kDev, kScreen, kWeb };
    Kind kind = kPress;
    long frame = 0;
    float h = 0, v = 0;
    std::string press, object;  // a press's or toggle's handler and object; a field's name
    int nth = 0;                // a press's K-th button; a web answer's request number
    bool on = false;            // a toggle's state; a field's edit ended
    std::string text;
    int screen_w = 0, screen_h = 0;
    plat::HttpResponse web;
  };
  std::string ReadLine(const nlohmann::json& j);
  static std::string ReadEntry(const nlohmann::json& j, Entry& e);
  static std::string ReadWebAnswer(const nlohmann::json& w, Entry& e);
  std::vector<Entry> entries_;
  size_t next_ = 0;
  nlohmann::json header_;
  std::vector<Check> checks_;
  long end_frame_ = -1;
  std::string end_reason_;
  long last_frame_ = 0;
};

// The autoplayer, the measuring stick of balance and soak runs. It plays as a decent player
// would: it reads the cells of the chunks in and ahead of the view (floor, walls, breakable
// walls, traps, gas, chests, enemies, pick-ups), plans the cheapest way through them to the
// furthest cell it can reach ahead (breadth-first by cost, refusing cells the view's left edge
// will have passed by the time it gets there), picks up coins and elixirs on the way, hits
// breakable walls, treasure chests and enemies that stand in its way or come at it, and leaves
// mimics and traps alone. Everything it does follows from the game's state, so a seed gives
// the same run.
class Bot {
 public:
  void Apply(long frame);

 private:
  struct Cell {
    int cost = -1;      // cost of entering it; -1 is no way through
    bool breakable = false;
    float bonus = 0;    // worth of reaching it: a coin, an elixir
    bool hazard = false;  // a trap, lava, a pit or gas: never stepped on by an aim
  };
  struct Grid {
    int i0 = 0, j0 = 0, w = 0, h = 0;
    std::vector<Cell> cells;
    Cell* At(int i, int j);
  };
  void Survey(float left, float right);
  bool Plan(long frame);
  void Steer(long frame);
  void Fight(long frame);
  bool AimShot(long frame, const plat::Object& enemy);

  Grid grid_;
  std::vector<std::pair<int, int>> path_;  // cells from the player's own to the goal
  size_t next_ = 0;
  long planned_at_ = -1000;
  float best_dist_ = 1e9f;
  int no_progress_ = 0;
  std::vector<std::tuple<int, int, long>> avoid_;  // cells that would not let it through, until a frame
  float aim_h_ = 0, aim_v_ = 0;
  long turn_until_ = 0;
  bool casting_ = false;  // the wizard holds its aim while the attack casts the shot
};
