#pragma once
// The input script and session recording format, and its player.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "platform/net/web.h"

// A recorded script of JSON lines: {"frame": F, "h": H, "v": V} sets the joystick from frame F
// on; {"frame": F, "press": HANDLER, "object": NAME} taps the first shown button bound to HANDLER
// (named NAME when given; "nth": K, the K-th such button from 0) at frame F.
// A session recording is such a script too, with more kinds of line: a header first
// ({"recording": 1, ...}), {"frame": F, "dev": "start_view"} (the developer key that starts the
// view), {"frame": F, "toggle": HANDLER, "object": NAME, "on": B} (a toggle set on or off),
// {"frame": F, "slider": NAME, "value": V} (a slider set), {"frame": F, "capture": "key" |
// "button" | "cancel", "code": N} (the key or button a controls page was waiting for),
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
    enum Kind { Press, Axes, Toggle, Slider, Capture, Field, Dev, Screen, Web };
    Kind kind = Press;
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
