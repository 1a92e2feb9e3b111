#include "app/options.h"

#include <charconv>
#include <cstdlib>

namespace {
bool ParseNumber(const std::string& text, long long min, long long max, long long& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && out >= min && out <= max;
}
}  // namespace

const char* VersionText() { return "gloomrun " GLOOMRUN_VERSION "\n"; }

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
         "  --frame-log FILE  window mode: write each drawn frame's step, draw and present times (ms)\n"
         "  --record FILE     record the session (seed, preferences, every frame's input, checksums) to FILE\n"
         "  --replay FILE     replay a recorded session and check it frame by frame; exits 3 where it differs.\n"
         "                    The recorded preferences go into a fresh --prefs FILE (default: a temporary store)\n"
         "  --speed N         a replay's speed in a window (0.25 to 64; Space pauses, Right steps a frame)\n"
         "  --pref-int KEY=N  store an integer preference before the game starts (repeatable)\n"
         "  --pref-text KEY=T store a text preference before the game starts (repeatable)\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--scene") {
      if (!value(o.scene)) return std::nullopt;
    } else if (a == "--frames") {
      if (!value(v)) return std::nullopt;
      if (!ParseNumber(v, 1, 100000000, n)) {
        error = "--frames needs a whole number of frames from 1, not \"" + v + "\"";
        return std::nullopt;
      }
      o.frames = long(n);
    } else if (a == "--seed") {
      if (!value(v)) return std::nullopt;
      if (!ParseNumber(v, 0, INT64_MAX, n)) {
        error = "--seed needs a whole number from 0, not \"" + v + "\"";
        return std::nullopt;
      }
      o.seed = uint64_t(n);
      o.seed_given = true;
    } else if (a == "--prefs") {
      if (!value(o.prefs)) return std::nullopt;
    } else if (a == "--trace") {
      if (!value(o.trace)) return std::nullopt;
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return std::nullopt;
    } else if (a == "--window-shot") {
      if (!value(o.window_shot)) return std::nullopt;
    } else if (a == "--window") {
      if (!value(v)) return std::nullopt;
      const size_t x = v.find('x');
      long long w = 0, h = 0;
      if (x == std::string::npos || !ParseNumber(v.substr(0, x), 160, 16384, w) ||
          !ParseNumber(v.substr(x + 1), 90, 16384, h)) {
        error = "--window needs a size such as 1280x720, not \"" + v + "\"";
        return std::nullopt;
      }
      o.window_w = int(w);
      o.window_h = int(h);
    } else if (a == "--input") {
      if (!value(o.input)) return std::nullopt;
    } else if (a == "--frame-log") {
      if (!value(o.frame_log)) return std::nullopt;
    } else if (a == "--record") {
      if (!value(o.record)) return std::nullopt;
    } else if (a == "--replay") {
      if (!value(o.replay)) return std::nullopt;
    } else if (a == "--speed") {
      if (!value(v)) return std::nullopt;
      char* end = nullptr;
      const double speed = std::strtod(v.c_str(), &end);
      if (end != v.c_str() + v.size() || !(speed >= 0.25 && speed <= 64)) {
        error = "--speed needs a number from 0.25 to 64, not \"" + v + "\"";
        return std::nullopt;
      }
      o.speed = speed;
    } else if (a == "--bot") {
      o.bot = true;
    } else if (a == "--pref-int" || a == "--pref-text") {
      if (!value(v)) return std::nullopt;
      const size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = a + " needs KEY=VALUE, not \"" + v + "\"";
        return std::nullopt;
      }
      const std::string key = v.substr(0, eq), text = v.substr(eq + 1);
      if (a == "--pref-int") {
        if (!ParseNumber(text, INT32_MIN, INT32_MAX, n)) {
          error = "--pref-int needs a whole number for " + key + ", not \"" + text + "\"";
          return std::nullopt;
        }
        o.pref_ints.push_back({key, int(n)});
      } else {
        o.pref_texts.push_back({key, text});
      }
    } else {
      error = "unknown argument \"" + a + "\"";
      return std::nullopt;
    }
  }
  const bool replay = !o.replay.empty();
  if (replay && (o.bot || !o.input.empty() || !o.record.empty() || !o.pref_ints.empty() || !o.pref_texts.empty())) {
    error = "--replay plays the recording's own input and preferences: it cannot be used with --bot, --input, --record, --pref-int or --pref-text";
    return std::nullopt;
  }
  if (!replay && o.speed != 1) {
    error = "--speed needs --replay";
    return std::nullopt;
  }
  if (o.headless && o.frames < 0 && !replay) {
    error = "--headless needs --frames N";
    return std::nullopt;
  }
  if (o.headless && o.scene.empty() && !replay) {
    error = "--headless needs --scene NAME";
    return std::nullopt;
  }
  if (o.headless && !o.screenshot.empty()) {
    error = "--screenshot needs a window; it cannot be used with --headless";
    return std::nullopt;
  }
  if (o.headless && !o.frame_log.empty()) {
    error = "--frame-log needs a window; headless runs report frame_ms in their summary";
    return std::nullopt;
  }
  if (o.bot && !o.input.empty()) {
    error = "--bot and --input cannot be used together";
    return std::nullopt;
  }
  if (o.headless && (!o.window_shot.empty() || o.window_w > 0)) {
    error = "--window and --window-shot need a window; they cannot be used with --headless";
    return std::nullopt;
  }
  if (!o.window_shot.empty() && o.frames < 0) {
    error = "--window-shot needs --frames N";
    return std::nullopt;
  }
  if (!o.screenshot.empty() && o.frames < 0) {
    error = "--screenshot needs --frames N";
    return std::nullopt;
  }
  return o;
}
