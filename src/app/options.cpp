/*
 * Turns the command line into an Options value, or into one message that says why it cannot.
 * ParseOptions first looks for a call for help or the version, then walks the arguments once and
 * sorts each name into one of three groups: flags, options kept as text and options whose value is
 * parsed. The helpers write straight into the Options being built, and CombinationError judges it
 * as a whole at the end. Nothing is printed here: failure is an empty result with the error set,
 * and the caller shows it.
 */
#include "app/options.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <utility>

namespace {
// The whole text must be one number within the bounds, both included. Spaces, a leading plus, an
// empty text, "12x" and a value too large for the type all fail. The output may be written even
// then: 20000 against a maximum of 16384 returns false with 20000 stored, so use it only after
// true.
bool ParseNumber(const std::string& text, long long min, long long max, long long& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && out >= min && out <= max;
}
}  // namespace

// The pieces are joined by the compiler, so GLOOMRUN_VERSION must be defined as a string literal,
// quotes included.
const char* VersionText() { return "gloomrun " GLOOMRUN_VERSION "\n"; }

// This text is kept by hand, apart from the option tables below, so an option or limit changed
// there has to be changed here too.
const char* UsageText() {
  return "usage: gloomrun [--scene NAME] [--frames N] [--screenshot FILE.png] [--seed S] [--prefs FILE]\n"
         "       gloomrun --headless --scene NAME --frames N [--seed S] [--prefs FILE] [--trace FILE]\n"
         "       gloomrun [--headless] --replay FILE [--prefs FILE] [--speed N] [--trace FILE]\n"
         "       gloomrun --help | --version\n"
         "  --help            print this help and exit\n"
         "  --version         print the version and exit\n"
         "  --headless        run without a window or audio device at a fixed 1/60 s frame, print a JSON summary\n"
         "  --scene NAME      scene to start in (window mode default: the first scene)\n"
         "  --frames N        stop after N frames\n"
         "  --seed S          seed of the random generator (default 1)\n"
         "  --prefs FILE      preference store to use instead of the player's own\n"
         "  --trace FILE      write one JSON line per sound, log line, event, advert, preference and scene load\n"
         "  --screenshot FILE save the last drawn frame as PNG and exit (window mode, with --frames)\n"
         "  --window-shot FILE save what the window shows at the end (scaled, with any border) as PNG\n"
         "  --window WxH      open the window at this size\n"
         "  --input FILE      scripted input: JSON lines {\"frame\":F,\"h\":H,\"v\":V} or {\"frame\":F,\"press\":HANDLER[,\"object\":NAME]}\n"
         "  --bot             let the autoplayer play\n"
         "  --pace            headless: sleep between frames to keep real time at 60 Hz, as a window spends\n"
         "                    its frames; play, trace and the frame log's times are the same as without it\n"
         "  --frame-log FILE  write each frame's step, draw and present times (ms); headless: draw and present 0\n"
         "  --record FILE     record the session (seed, preferences, every frame's input, checksums) to FILE\n"
         "  --replay FILE     replay a recorded session and check it frame by frame; exits 3 where it differs.\n"
         "                    The recorded preferences go into a fresh --prefs FILE (default: a temporary store)\n"
         "  --speed N         a replay's speed in a window (0.25 to 64; Space pauses, Right steps a frame)\n"
         "  --pref-int KEY=N  store an integer preference before the game starts (repeatable)\n"
         "  --pref-text KEY=T store a text preference before the game starts (repeatable)\n"
         "Every option that takes a value also takes it as --option=VALUE.\n"
         "\n"
         "Environment:\n"
         "  GLOOMRUN_ASSETS             the data folder (default: found from where the program lies)\n"
         "  GLOOMRUN_TIME_ENDPOINT      the web time endpoint of the daily reward (default http://127.0.0.1:8765/time,\n"
         "                              served by gloomrun-webtime, which the game starts when nothing answers there)\n"
         "  GLOOMRUN_<SETTING>          any other setting of settings.json in the data folder, by its name in capitals\n"
         "  GLOOMRUN_ADS_FAIL=1         make every advert fail; GLOOMRUN_ADS_READY_SECONDS: their wait after start\n"
         "  GLOOMRUN_UNEVEN_FRAMES=1    stall and hurry the window's frames at random (recordings replay the same)\n"
         "  XDG_DATA_HOME, XDG_STATE_HOME, XDG_CONFIG_HOME   move the folders below\n"
         "\n"
         "Files:\n"
         "  ~/.local/share/Gloomrun/gloomrun/prefs.sqlite   saved progress and settings (SQLite), with\n"
         "                              analytics.jsonl, recording.json and recordings/ beside it\n"
         "  ~/.local/state/gloomrun/    one log a session, gloomrun-<date>-<time>.log (UTC; the newest ten kept,\n"
         "                              gloomrun.log names the newest), and replay-<date>-<time>.jsonl kept after trouble\n"
         "  ~/.config/gloomrun/window.json   the window's settings\n"
         "  ~/.config/gloomrun/gamecontrollerdb.txt   your own gamepad mappings (SDL's format), read at start\n"
         "  ~/Pictures/gloomrun/        screenshots (F12), in the XDG pictures folder\n"
         "A run with --prefs FILE keeps its log, analytics and window settings beside FILE; a headless run\n"
         "without it, and a replay, use a temporary store and leave the player's files alone.\n";
}

namespace {
// Options that take no value.
bool* FlagOf(Options& o, const std::string& a) {
  // Gives the address of the matching flag inside the caller's Options, or null when the name is
  // no flag, which sends the caller on to the other groups.
  if (a == "--headless") return &o.headless;
  // ParseOptions answers plain help and version calls before it gets here. These rows still matter
  // for "--help=1", which is told that it takes no value instead of being called unknown.
  if (a == "--help" || a == "-h") return &o.help;
  if (a == "--version") return &o.version;
  if (a == "--bot") return &o.bot;
  if (a == "--pace") return &o.pace;
  return nullptr;
}

// Options whose value is kept as given: the scene and file names.
std::string* TextOf(Options& o, const std::string& a) {
  // Each row ties a name to a member of Options, so a new text option needs its member and one row
  // here; ParseOptions needs no change.
  static const std::pair<const char*, std::string Options::*> kTexts[] = {
      {"--scene", &Options::scene},           {"--prefs", &Options::prefs},
      {"--trace", &Options::trace},           {"--screenshot", &Options::screenshot},
      {"--window-shot", &Options::window_shot}, {"--input", &Options::input},
      {"--frame-log", &Options::frame_log},   {"--record", &Options::record},
      {"--replay", &Options::replay},
  };
  for (const auto& [name, member] : kTexts)
    if (a == name) return &(o.*member);
  return nullptr;
}

// Options whose value is read as a number, a size or a preference.
bool TakesParsedValue(const std::string& a) {
  // Each name here needs its own branch in ReadParsedValue. One added only here would land in that
  // function's last branch and be read as KEY=VALUE.
  for (const char* name : {"--frames", "--seed", "--window", "--speed", "--pref-int", "--pref-text"})
    if (a == name) return true;
  return false;
}

// Reads the value `v` of one of those options; false, with `error` set, when it is malformed.
bool ReadParsedValue(const std::string& a, const std::string& v, Options& o, std::string& error) {
  long long n = 0;
  if (a == "--frames") {
    if (!ParseNumber(v, 1, kMaxFrames, n)) {
      error = "--frames needs a whole number of frames from 1, not \"" + v + "\"";
      return false;
    }
    o.frames = long(n);
  } else if (a == "--seed") {
    // The limit is the signed maximum although the seed is stored unsigned, because ParseNumber
    // works in signed numbers.
    if (!ParseNumber(v, 0, INT64_MAX, n)) {
      error = "--seed needs a whole number from 0, not \"" + v + "\"";
      return false;
    }
    o.seed = uint64_t(n);
    // Notes that the option was present, which the seed alone cannot show when it equals the
    // default.
    o.seed_given = true;
  } else if (a == "--window") {
    const size_t x = v.find('x');
    long long w = 0, h = 0;
    // For "1280x720" the x is at 4, so the parts are "1280" and "720". The missing x is tested
    // first because the split relies on its position. In "1280x720x2" the second part is "720x2",
    // which is no number.
    if (x == std::string::npos || !ParseNumber(v.substr(0, x), 160, 16384, w) ||
        !ParseNumber(v.substr(x + 1), 90, 16384, h)) {
      error = "--window needs a size such as 1280x720, not \"" + v + "\"";
      return false;
    }
    // The size is stored only once both halves have passed, so a width is never set without its
    // height.
    o.window_w = int(w);
    o.window_h = int(h);
  } else if (a == "--speed") {
    char* end = nullptr;
    const double speed = std::strtod(v.c_str(), &end);
    // The first test refuses leftover characters, as in "2x". The range is written as a negated
    // "inside" because strtod also reads "nan", for which every comparison is false; "below or
    // above" would let it through.
    if (end != v.c_str() + v.size() || !(speed >= 0.25 && speed <= 64)) {
      error = "--speed needs a number from 0.25 to 64, not \"" + v + "\"";
      return false;
    }
    o.speed = speed;
  } else {  // --pref-int, --pref-text
    // The first equals sign splits, so a text value may hold more of them: "a=b=c" stores "b=c"
    // under "a". An empty key is refused.
    const size_t eq = v.find('=');
    if (eq == std::string::npos || eq == 0) {
      error = a + " needs KEY=VALUE, not \"" + v + "\"";
      return false;
    }
    const std::string key = v.substr(0, eq), text = v.substr(eq + 1);
    if (a == "--pref-int") {
      // The bounds are those of a 32-bit integer, so the cast to int below loses nothing. An empty
      // value fails here, while --pref-text accepts one.
      if (!ParseNumber(text, INT32_MIN, INT32_MAX, n)) {
        error = "--pref-int needs a whole number for " + key + ", not \"" + text + "\"";
        return false;
      }
      // Repeats are appended in the order given, and a key named twice stays in the list twice.
      o.pref_ints.push_back({key, int(n)});
    } else {
      o.pref_texts.push_back({key, text});
    }
  }
  return true;
}

// Options that cannot go together, or that need another: the first such fault, or "".
std::string CombinationError(const Options& o) {
  // The tests run in order and the first fault is the one reported, so a line with several faults
  // shows them one at a time.
  const bool replay = !o.replay.empty();
  if (replay && (o.bot || !o.input.empty() || !o.record.empty() || !o.pref_ints.empty() || !o.pref_texts.empty()))
    return "--replay plays the recording's own input and preferences: it cannot be used with --bot, --input, "
           "--record, --pref-int or --pref-text";
  // Only the value is looked at, so "--speed 1" passes without a replay.
  if (!replay && o.speed != 1) return "--speed needs --replay";
  if (o.pace && !o.headless) return "--pace needs --headless (a window always keeps real time)";
  // A negative count means that --frames was not given, as the option itself takes nothing below
  // 1. A replay is excused here and for the scene below.
  if (o.headless && o.frames < 0 && !replay) return "--headless needs --frames N";
  if (o.headless && o.scene.empty() && !replay) return "--headless needs --scene NAME";
  if (o.headless && !o.screenshot.empty()) return "--screenshot needs a window; it cannot be used with --headless";
  if (o.bot && !o.input.empty()) return "--bot and --input cannot be used together";
  // The width alone stands for --window, since width and height are set together and the least
  // width is 160.
  if (o.headless && (!o.window_shot.empty() || o.window_w > 0))
    return "--window and --window-shot need a window; they cannot be used with --headless";
  // The shots need a frame count in a replay as well; there is no exception for it here or in the
  // next test.
  if (!o.window_shot.empty() && o.frames < 0) return "--window-shot needs --frames N";
  if (!o.screenshot.empty() && o.frames < 0) return "--screenshot needs --frames N";
  return "";
}
}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  // Asking for help or the version is always answered, whatever else the line holds.
  for (const std::string& a : args) {
    // Every argument is looked at, even one standing where a value belongs: "--scene --help" asks
    // for help.
    if (a == "--help" || a == "-h") o.help = true;
    if (a == "--version") o.version = true;
  }
  // Returns before any other check, so faulty arguments beside a help call raise no error, and the
  // other options keep their defaults.
  if (o.help || o.version) return o;
  for (size_t i = 0; i < args.size(); ++i) {
    // "--name=value" is the same as "--name value".
    std::string a = args[i];
    std::optional<std::string> attached;
    // Only the first equals sign splits, so "--pref-int=KEY=5" becomes "--pref-int" with the value
    // "KEY=5". Arguments without two leading dashes are left whole.
    if (const size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      attached = a.substr(eq + 1);
      a.resize(eq);
    }
    if (bool* flag = FlagOf(o, a)) {
      if (attached) {
        error = a + " takes no value";
        return std::nullopt;
      }
      *flag = true;
      continue;
    }
    std::string* text = TextOf(o, a);
    if (!text && !TakesParsedValue(a)) {
      // The message quotes the argument as it was typed, with any attached value, since the name
      // alone has been cut off by now.
      error = "unknown argument \"" + args[i] + "\"";
      return std::nullopt;
    }
    // A next word that starts with two dashes counts as a missing value, so "--scene --bot" is an
    // error and does not start a scene called "--bot". Such a value can still be given attached,
    // as "--scene=--bot". A single dash passes, which negative preferences need.
    if (!attached && (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0)) {
      error = a + " needs a value";
      return std::nullopt;
    }
    // Taking the value from the next argument also steps the index past it, so the loop does not
    // read it again as an option.
    const std::string v = attached ? *attached : args[++i];
    // Catches "--scene=", whose attached value is present but empty; the test above looks only at
    // values in the next argument.
    if (v.empty()) {
      error = a + " needs a value";
      return std::nullopt;
    }
    // A text option given twice keeps its last value.
    if (text) *text = v;
    else if (!ReadParsedValue(a, v, o, error)) return std::nullopt;
  }
  // Combinations are judged after the whole line is read, so the order of the options does not
  // matter.
  if (std::string why = CombinationError(o); !why.empty()) {
    error = why;
    return std::nullopt;
  }
  return o;
}
