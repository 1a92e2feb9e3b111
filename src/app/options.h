#pragma once
// The game's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The longest run, in frames (about 19 days of play): --frames and a replay's length.
inline constexpr long kMaxFrames = 100000000;

struct Options {
  bool headless = false;
  std::string scene;  // empty: the game's first scene
  long frames = -1;   // -1: run until quit (window mode only)
  uint64_t seed = 1;
  bool seed_given = false;
  std::string prefs;
  std::string trace;
  std::string screenshot;
  std::string window_shot;       // --window-shot: the whole window's picture at the end
  int window_w = 0, window_h = 0;  // --window WxH: the window's size at start (0: chosen)
  std::string input;  // scripted input (JSON lines)
  std::string frame_log;  // window mode: one line of frame times per drawn frame
  bool bot = false;
  bool pace = false;   // headless: wait between frames to real time at 60 Hz, as a window does
  std::string record;  // write a session recording here
  std::string replay;  // replay this session recording
  double speed = 1;    // a replay's speed in a window
  // Preferences written before the first scene loads, in order.
  std::vector<std::pair<std::string, int>> pref_ints;
  std::vector<std::pair<std::string, std::string>> pref_texts;
  bool help = false;
  bool version = false;
};

// Parses argv; on a bad argument returns nullopt and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
const char* UsageText();
// "gloomrun 0.1.0": the program's name and this build's version.
const char* VersionText();
