#pragma once
// How play reaches the game: a person's keys, mouse, touch and gamepad in a window, a recorded
// input script, or the autoplayer. All of them act through the on-screen joystick and buttons.
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class Input;
}

// A person at the window: keys (arrows and WASD by scancode) and a gamepad's left stick feed
// the joystick; Space or the gamepad's south button taps the attack button; Escape or the
// gamepad's start button, or the window losing focus, taps the pause button.
void ApplyPlayerControls(const plat::Input& input);

// A recorded script of JSON lines: {"frame": F, "h": H, "v": V} sets the joystick from frame F
// on; {"frame": F, "press": HANDLER, "object": NAME} taps the first shown button bound to HANDLER
// (named NAME when given) at frame F.
class InputScript {
 public:
  // Reads the file; returns false with a message naming the file and line on any fault.
  bool Load(const std::string& path, std::string& error);
  // The same from the script's text; `path` names it in messages.
  bool Parse(std::string_view text, const std::string& path, std::string& error);
  // Acts on the entries of this frame (frames count from 1, the first frame run).
  void Apply(long frame);

 private:
  struct Entry {
    long frame = 0;
    bool axes = false;
    float h = 0, v = 0;
    std::string press, object;
  };
  std::vector<Entry> entries_;
  size_t next_ = 0;
};

// The autoplayer: keeps up with the view, picks up coins and attacks what is in front of it.
class Bot {
 public:
  void Apply(long frame);

 private:
  float last_h_ = 0, last_v_ = 0;
  int stuck_frames_ = 0;
  float detour_ = 0;
  float last_x_ = 0, last_y_ = 0;
};
