/*
 * Turns a text of JSON lines into a list of timed input actions and plays them into the joystick,
 * the user interface, the camera and the web layer. Load reads a file and hands its text to Parse,
 * which clears all former state and gives each line after the header to ReadLine; that keeps
 * checksums and the end line apart and lets ReadEntry or ReadWebAnswer fill an entry. The first
 * fault stops the parse, and what was read before it stays in the object. Apply walks the entries
 * with a cursor that moves forward until the next Parse, so it needs calls with rising frames and
 * relies on the parser refusing lines that go backwards.
 */
#include "app/input_script.h"

#include <cmath>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/controls.h"
#include "platform/core/json_file.h"
#include "platform/diag/log.h"
#include "platform/render/scene_view.h"
#include "platform/ui/ui.h"
#include "world/camera_manager.h"

using nlohmann::json;

namespace {
// A script is a recording of play: a few lines per second of it.
constexpr std::size_t kMaxScriptBytes = 64u << 20;
constexpr std::size_t kMaxLineBytes = 4096;
constexpr std::size_t kMaxHeaderBytes = 1u << 20;
}  // namespace

// When the file cannot be read or is too large, Parse has not run yet, so a script loaded earlier
// is still in place and unchanged.
bool InputScript::Load(const std::string& path, std::string& error) {
  std::string why;
  std::optional<std::string> text = plat::ReadFileCapped(path, kMaxScriptBytes, why);
  if (!text) {
    error = "cannot read the input script " + path + ": " + why;
    return false;
  }
  // A text of exactly the cap passes; one byte more is refused here, before any parsing.
  if (text->size() > kMaxScriptBytes) {
    error = "the input script " + path + " is too large (more than " + std::to_string(kMaxScriptBytes) + " bytes)";
    return false;
  }
  return Parse(*text, path, error);
}

namespace {
// A web answer's line holds a body of up to 4 KiB, perhaps in hexadecimal.
constexpr std::size_t kMaxWebLineBytes = 16u << 10;

// The longest line allowed: a recording's header holds every stored preference, a web answer
// its body. A recording writes "recording" first in its header and "web" right after "frame".
std::size_t LineCap(std::string_view line, bool first) {
  // The cap is chosen from the raw text, before the JSON is parsed, so an oversized line costs no
  // parsing. The match is exact: a space after the brace or another key first leaves the ordinary
  // 4096 bytes.
  if (first && line.rfind("{\"recording\":", 0) == 0) return kMaxHeaderBytes;
  const std::size_t web = line.find("\"web\":");
  // The longest frame number ReadLine takes has 13 digits, which puts the web key at 9 + 13 + 1 =
  // 23, inside the limit of 32. The same key further along a line does not earn the larger cap.
  if (line.rfind("{\"frame\":", 0) == 0 && web != std::string_view::npos && web < 32) return kMaxWebLineBytes;
  return kMaxLineBytes;
}

// Reads lower-case digits only and gives nothing for an odd length or any other character; an
// empty text gives an empty result. "4a" becomes 4 * 16 + 10 = 74, the byte 'J'.
std::optional<std::string> FromHex(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
  }
  return out;
}
}  // namespace

// Everything is cleared first, so one object can parse several scripts in turn and Apply starts
// again from the first entry.
bool InputScript::Parse(std::string_view text, const std::string& path, std::string& error) {
  entries_.clear();
  next_ = 0;
  header_ = nullptr;
  checks_.clear();
  end_frame_ = -1;
  end_reason_.clear();
  last_frame_ = 0;
  std::string why;
  long number = 0;
  // The last line needs no newline: the end is then the text's size, and start moves one past it,
  // which ends the loop.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++number;
    // Blank lines are skipped only after they are counted, so the line number in a message matches
    // what an editor shows.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    // The last frame is part of this test because an end line leaves the header, entries and
    // checksums empty. Frames start at 1, so any line accepted by ReadLine makes it false; blank
    // lines do not.
    const bool first = header_.is_null() && entries_.empty() && checks_.empty() && last_frame_ == 0;
    const std::size_t cap = LineCap(line, first);
    if (line.size() > cap) {
      error = where + "line longer than " + std::to_string(cap) + " bytes";
      return false;
    }
    json j;
    if (!plat::ParseJson(line, j, why, {cap, 4}) || !j.is_object()) {
      error = where + "not a JSON object";
      return false;
    }
    // A session recording opens with its header.
    if (j.contains("recording") && !j.contains("frame")) {
      // This refuses a second header as well as a late one, since the first header already makes
      // the test false.
      if (!first) {
        error = where + "a recording's header must be its first line";
        return false;
      }
      header_ = std::move(j);
      continue;
    }
    // An empty text means the line was accepted; otherwise the fault gets the path and line number
    // in front, which the readers below do not know.
    const std::string fault = ReadLine(j);
    if (!fault.empty()) {
      error = where + fault;
      return false;
    }
  }
  return true;
}

// One line after the header: its frame, then what it holds. Returns what is wrong with it.
std::string InputScript::ReadLine(const json& j) {
  // The type is tested first so that 5.0, which JSON holds as a floating-point number, is refused
  // along with texts.
  std::optional<int64_t> frame = j.contains("frame") && j["frame"].is_number_integer()
                                     ? plat::WholeNumber(j["frame"], 1, 1000000000000)
                                     : std::nullopt;
  if (!frame) return "\"frame\" must be a whole number from 1";
  // Equal frames are allowed, so one frame can hold several actions: 7, 7, 9 passes, and 7, 6
  // fails. Apply depends on this order, because it stops at the first entry that lies ahead.
  if (long(*frame) < last_frame_) return "frames must not go backwards";
  last_frame_ = long(*frame);
  // A checksum is recognised before any input kind and never becomes an entry, so Apply does not
  // see it; callers fetch it through Checks.
  if (j.contains("check")) {
    if (!j["check"].is_string() || !j.contains("parts") || !j["parts"].is_object())
      return "a checksum needs \"check\" (a text) and \"parts\" (an object)";
    checks_.push_back({last_frame_, j["check"].get<std::string>(), j["parts"]});
    return "";
  }
  // The end line is only noted, not acted on, and a later one replaces the frame and reason of an
  // earlier one.
  if (j.contains("end")) {
    if (!j["end"].is_string()) return "\"end\" must be a text";
    end_frame_ = last_frame_;
    end_reason_ = j["end"].get<std::string>();
    return "";
  }
  Entry e;
  e.frame = last_frame_;
  std::string fault = ReadEntry(j, e);
  if (fault.empty()) entries_.push_back(std::move(e));
  return fault;
}

// What an entry does, by the key that names its kind.
std::string InputScript::ReadEntry(const json& j, Entry& e) {
  // Indexing a const JSON object with an absent key is undefined in this library, so each read
  // below must come after a test that the key is there.
  auto text = [&j](const char* key) { return j.contains(key) && j[key].is_string(); };
  // The first kind key found in this chain decides: a line with both "press" and "h" is a press,
  // and its axis is ignored. The entry's kind is already Press by default, so this branch does not
  // set it.
  if (j.contains("press")) {
    if (!text("press") || (j.contains("object") && !text("object"))) return "\"press\" and \"object\" must be texts";
    e.press = j["press"].get<std::string>();
    if (j.contains("object")) e.object = j["object"].get<std::string>();
    if (j.contains("nth")) {
      if (!j["nth"].is_number_integer() || j["nth"].get<long>() < 0 || j["nth"].get<long>() > 1000)
        return "\"nth\" must be a whole number from 0 to 1000";
      e.nth = j["nth"].get<int>();
    }
  } else if (j.contains("toggle")) {
    // Unlike a press, a toggle must name its object. Its handler goes into the press field, where
    // Apply looks for it.
    if (!text("toggle") || !text("object") || !j.contains("on") || !j["on"].is_boolean())
      return "a toggle needs \"toggle\" and \"object\" (texts) and \"on\" (true or false)";
    e.kind = Entry::Toggle;
    e.press = j["toggle"].get<std::string>();
    e.object = j["object"].get<std::string>();
    e.on = j["on"].get<bool>();
  } else if (j.contains("capture")) {
    // A value that is not a text becomes "", which matches none of the three kinds and so falls
    // into the same message.
    const std::string kind = j["capture"].is_string() ? j["capture"].get<std::string>() : "";
    if ((kind != "key" && kind != "button" && kind != "cancel") || !j.contains("code") || !j["code"].is_number_integer() ||
        j["code"].get<long>() < 0 || j["code"].get<long>() > 1023)
      return "a capture needs \"capture\" (\"key\", \"button\" or \"cancel\") and \"code\" (0 to 1023)";
    e.kind = Entry::Capture;
    // The code travels in nth and the kind in text; Apply reads them back from there. A cancel
    // needs a code too.
    e.nth = j["code"].get<int>();
    e.text = kind;
  } else if (j.contains("slider")) {
    if (!text("slider") || !j.contains("value") || !j["value"].is_number() || !std::isfinite(j["value"].get<double>()))
      return "a slider needs \"slider\" (a text) and \"value\" (a number)";
    e.kind = Entry::Slider;
    e.object = j["slider"].get<std::string>();
    // The value shares h with the joystick's horizontal axis; the entry's kind tells Apply which
    // of the two it is.
    e.h = j["value"].get<float>();
  } else if (j.contains("field")) {
    if (!text("field") || !text("text") || (j.contains("done") && !j["done"].is_boolean()))
      return "a text field needs \"field\" and \"text\" (texts) and \"done\" (true or false)";
    e.kind = Entry::Field;
    e.object = j["field"].get<std::string>();
    e.text = j["text"].get<std::string>();
    // A missing "done" means the edit goes on. The type was tested above, because value() throws
    // on a key of another type.
    e.on = j.value("done", false);
  } else if (j.contains("dev")) {
    if (j["dev"] != "start_view") return "\"dev\" must be \"start_view\"";
    e.kind = Entry::Dev;
  } else if (j.contains("screen")) {
    const json& sz = j["screen"];
    // The array's size is tested before its elements are touched, so a short array gives the
    // message and not a bad read.
    if (!sz.is_array() || sz.size() != 2 || !sz[0].is_number_integer() || !sz[1].is_number_integer() ||
        sz[0].get<long>() < 1 || sz[1].get<long>() < 1 || sz[0].get<long>() > 16384 || sz[1].get<long>() > 16384)
      return "\"screen\" must be [width, height] in whole pixels from 1 to 16384";
    e.kind = Entry::Screen;
    e.screen_w = sz[0].get<int>();
    e.screen_h = sz[1].get<int>();
  } else if (j.contains("web")) {
    return ReadWebAnswer(j["web"], e);
  } else if (j.contains("h") || j.contains("v")) {
    // An absent axis is accepted and leaves the entry's 0, not the stick's former position: after
    // {"h":1}, a line with only {"v":1} sets the stick to (0, 1).
    auto axis = [&](const char* k, float& out) {
      if (!j.contains(k)) return true;
      if (!j[k].is_number() || std::fabs(j[k].get<double>()) > 1) return false;
      out = j[k].get<float>();
      return true;
    };
    if (!axis("h", e.h) || !axis("v", e.v)) return "\"h\" and \"v\" must be numbers in [-1, 1]";
    e.kind = Entry::Axes;
  } else {
    return "needs \"h\"/\"v\" or \"press\"";
  }
  return "";
}

// {"seq": N, "ok": B, "status": S, "body": T or "body_hex": HEX, "error": T, "clock": C}: what
// the web answered request N, and the computer's clock then, as a recording wrote it.
std::string InputScript::ReadWebAnswer(const json& w, Entry& e) {
  // One message serves every fault of form; the rules about how the fields fit together have their
  // own below.
  const char* form =
      "a web answer needs \"seq\" (a whole number from 1), \"ok\" (true or false), \"status\" (a whole number) and "
      "a \"body\" or \"body_hex\"";
  if (!w.is_object() || !w.contains("seq") || !w["seq"].is_number_integer() || !w.contains("ok") ||
      !w["ok"].is_boolean() || !w.contains("status") || !w["status"].is_number_integer() ||
      (w.contains("error") && !w["error"].is_string()) ||
      (w.contains("clock") && !plat::WholeNumber(w["clock"], 0, 253402300799)))
    return form;
  const std::optional<int64_t> seq = plat::WholeNumber(w["seq"], 1, 1000000000);
  const std::optional<int64_t> status = plat::WholeNumber(w["status"], 0, 999);
  std::optional<std::string> body;
  // A "body" text wins over "body_hex". Bad hexadecimal leaves the body unset, which the next test
  // reports as a fault of form.
  if (w.contains("body") && w["body"].is_string())
    body = w["body"].get<std::string>();
  else if (w.contains("body_hex") && w["body_hex"].is_string())
    body = FromHex(w["body_hex"].get<std::string>());
  if (!seq || !status || !body) return form;
  // What the game's own request would never hand over.
  const bool ok = w["ok"].get<bool>();
  if (ok && (*status < 200 || *status > 299)) return "a web answer marked ok needs an HTTP status from 200 to 299";
  if (ok && !w.value("error", "").empty()) return "a web answer marked ok has no \"error\"";
  if (!ok && !body->empty()) return "a failed web answer has no body";
  // The limit counts decoded bytes, so a body in hexadecimal may take twice as many characters in
  // the line. It is the request's own default limit, read here so that the two stay equal.
  if (body->size() > plat::HttpOptions{}.max_body_bytes)
    return "a web answer's body is at most " + std::to_string(plat::HttpOptions{}.max_body_bytes) + " bytes";
  e.kind = Entry::Web;
  // The request number goes into nth, and the cap of 1000000000 above keeps it within an int.
  e.nth = int(*seq);
  e.web.ok = w["ok"].get<bool>();
  e.web.status = long(*status);
  e.web.body = std::move(*body);
  e.web.error = w.value("error", "");
  // An answer without a clock is given 0.
  e.web.clock = w.contains("clock") ? (long long)*plat::WholeNumber(w["clock"], 0, 253402300799) : 0;
  return "";
}

void InputScript::Apply(long frame) {
  // Entries of frames that were passed over are still played, late and in file order. With entries
  // at 3, 3 and 7, Apply(3) plays two, Apply(5) none and Apply(7) the last.
  while (next_ < entries_.size() && entries_[next_].frame <= frame) {
    // The cursor moves before the entry is acted on, so one that finds no target is logged and not
    // tried again.
    const Entry& e = entries_[next_++];
    const std::string at = "Input at frame " + std::to_string(e.frame) + ": ";
    switch (e.kind) {
      case Entry::Axes:
        // The joystick is looked up for each entry, as a scene may have none; the script then goes
        // on after the log line.
        if (plat::Joystick* stick = PlayedJoystick())
          stick->SetAxes(e.h, e.v);
        else
          plat::LogError(at + "the scene has no joystick");
        break;
      case Entry::Dev:
        // Without a camera manager this entry does nothing and, unlike the others that miss their
        // target, logs nothing.
        if (CameraManager* cam = CameraManager::cameraManager_instance.get()) cam->start_camera_movement = true;
        break;
      case Entry::Screen:
        plat::Camera::SetScreenSize(e.screen_w, e.screen_h);
        break;
      case Entry::Field:
        if (!plat::UI::SetFieldText(e.object, e.text, e.on)) plat::LogError(at + "no shown text field named " + e.object);
        break;
      case Entry::Toggle:
        if (!plat::UI::SetToggle(e.press, e.object, e.on)) plat::LogError(at + "no shown toggle named " + e.object);
        break;
      // The braces give the local variable its own scope; without them the jump to a later case
      // would cross its initialisation and not compile.
      case Entry::Capture: {
        plat::UI::Captured c;
        c.kind = e.text == "key" ? plat::UI::Captured::Key : e.text == "button" ? plat::UI::Captured::PadButton
                                                                              : plat::UI::Captured::Cancelled;
        c.code = e.nth;
        if (!plat::UI::DeliverCapture(c)) plat::LogError(at + "nothing waits for a key or button");
        break;
      }
      case Entry::Slider:
        if (!plat::UI::SetSlider(e.object, e.h)) plat::LogError(at + "no shown slider named " + e.object);
        break;
      case Entry::Web:
        // The answer is matched to its request by number, so the replayed run must make its
        // requests in the recorded order.
        plat::Http::Answer(e.nth, e.web);
        break;
      case Entry::Press:
        if (!plat::UI::Press(e.press, e.object, e.nth))
          plat::LogError(at + "no shown button for " + e.press + (e.object.empty() ? "" : " named " + e.object));
        break;
    }
  }
}
