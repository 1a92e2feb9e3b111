/*
 * Writes a play session to a text file, one JSON object per line, and computes the state hashes by
 * which a replay can be compared with it. Open writes the header and hooks the UI and web
 * listeners; from then on input reaches the file through those callbacks, while BeforeStep and
 * AfterStep must bracket every simulated frame to add axes, screen size and checksums. End writes
 * the closing lines and unhooks everything. Two separate paths copy the file elsewhere: Keep
 * during normal running, and a signal handler set up in advance. CheckRecording validates a
 * script's header before it is replayed.
 */
#include "app/recording.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "actors/entity.h"
#include "actors/player.h"
#include "app/controls.h"
#include "app/input_script.h"
#include "platform/core/engine.h"
#include "platform/diag/log.h"
#include "platform/store/prefs.h"
#include "platform/core/random.h"
#include "platform/render/scene_view.h"
#include "platform/services/services.h"
#include "platform/core/time_text.h"
#include "platform/ui/ui.h"
#include "platform/net/web.h"
#include "run/level_manager.h"
#include "run/prefs_keys.h"

using nlohmann::json;

namespace {

// FNV-1a, 64 bits: the same on every machine, cheap, and enough to tell two states apart.
class Hasher {
 public:
  // Each byte is mixed in before the multiplication, so the order of the calls counts as much as
  // their data. Zero bytes leave the hash unchanged.
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h_ = (h_ ^ p[i]) * 0x100000001B3ull;
  }
  template <class T>
  void Add(const T& v) {
    // The raw bytes are hashed, so values compare by representation: 0.0 and -0.0 give different
    // hashes. A struct with padding would bring its undefined padding bytes in; add its fields one
    // by one, as Position does.
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes(&v, sizeof v);
  }
  void Text(const std::string& s) {
    // The length goes in first to mark where a text ends: otherwise "ab" then "c" would hash the
    // same as "a" then "bc".
    Add(s.size());
    Bytes(s.data(), s.size());
  }
  void Position(const plat::Vec3& p) {
    Add(p.x);
    Add(p.y);
    Add(p.z);
  }
  uint64_t Value() const { return h_; }
  std::string Hex() const {
    // 16 hexadecimal digits and the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h_));
    return text;
  }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

bool Live(const plat::Object& o) { return !o.IsDestroyed(); }

}  // namespace

// Each part gets its own hasher, so a mismatch can be traced to a kind of state. Scene, score,
// coins and count stay plain values, which lets ChecksumDifference print them. Adding, removing or
// reordering anything hashed here changes the results, and recordings made before no longer match.
json StateChecksum() {
  plat::Engine& eng = plat::Eng();
  json parts;
  parts["scene"] = eng.SceneName();
  {
    Hasher h;
    const plat::Time& t = eng.time();
    h.Add(t.frame_count);
    h.Add(t.time);
    h.Add(t.time_scale);
    h.Add(t.overlay_pause);
    parts["time"] = h.Hex();
  }
  {
    uint64_t a = 0, b = 0;
    plat::Random::State(a, b);
    Hasher h;
    h.Add(a);
    h.Add(b);
    parts["random"] = h.Hex();
  }
  LevelManager* level = LevelManager::levelManager_instance.get();
  parts["score"] = level ? level->score : 0;
  parts["coins"] = plat::PrefStore::Instance().GetInt(Prefs::kPlayerCoin);
  // One walk over the objects feeds all three hashers, in the order the engine lists them; the
  // same objects in another order give another hash.
  Hasher objects, health, ui;
  long count = 0;
  for (const auto& o : eng.Objects()) {
    // Destroyed objects can still be in the engine's list; they count for nothing here.
    if (!Live(*o)) continue;
    ++count;
    objects.Add(o->Id());
    objects.Text(o->name);
    objects.Text(o->tag);
    objects.Add(o->ActiveSelf());
    objects.Position(o->Position());
    objects.Add(o->Mirrored());
    for (const Entity* e : o->GetComponents<Entity>()) {
      // The id ties the health to its owner, so two fighters swapping their health values changes
      // the hash.
      health.Add(o->Id());
      health.Add(e->entity_health);
      health.Add(e->max_entity_health);
    }
    // Objects that are off still went into the objects and health hashes above; only the ui hash
    // is limited to active ones.
    if (!o->ActiveInHierarchy()) continue;
    if (const auto* label = o->GetComponent<plat::Label>(); label && label->enabled) {
      ui.Text(o->name);
      ui.Text(label->text);
    }
    if (const auto* button = o->GetComponent<plat::Button>(); button && button->enabled) {
      ui.Text(o->name);
      ui.Add(button->interactable);
    }
  }
  parts["count"] = count;
  parts["objects"] = objects.Hex();
  parts["health"] = health.Hex();
  parts["ui"] = ui.Hex();
  {
    Hasher h;
    // Without a player nothing is added, and the part is the hasher's starting value.
    if (Player* p = Player::player_instance.get(); p && p->object) {
      h.Position(p->object->Position());
      h.Add(p->entity_health);
    }
    parts["player"] = h.Hex();
  }
  {
    Hasher h;
    for (const plat::PrefStore::Entry& e : plat::PrefStore::Instance().Entries()) {
      h.Text(e.key);
      // The kind is hashed before the value, so a text and a number stored under the same key do
      // not pass for each other.
      h.Add(e.text);
      if (e.text)
        h.Text(e.str);
      else
        h.Add(e.number);
    }
    parts["prefs"] = h.Hex();
  }
  // The library keeps object keys sorted, so the dumped text, and with it this hash, does not
  // depend on the order in which the parts were set.
  Hasher all;
  all.Text(parts.dump());
  return {{"check", all.Hex()}, {"parts", parts}};
}

// Goes over the recorded parts first, then looks for parts only the replay has, so a part missing
// on either side is reported too.
std::string ChecksumDifference(const json& recorded, const json& replayed) {
  std::string out;
  auto add = [&](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
  for (auto it = recorded.begin(); it != recorded.end(); ++it) {
    // Indexing a const object with a missing key is not allowed, hence the test; a missing part
    // becomes null and is reported as different.
    const json got = replayed.contains(it.key()) ? replayed[it.key()] : json();
    if (got == it.value()) continue;
    // Plain values say what they were; hashes only that they differ.
    const bool hash = it.value().is_string() && it.key() != "scene";
    if (hash)
      add(it.key());
    else
      add(it.key() + " (recorded " + it.value().dump() + ", replayed " + got.dump() + ")");
  }
  for (auto it = replayed.begin(); it != replayed.end(); ++it)
    if (!recorded.contains(it.key())) add(it.key() + " (not recorded)");
  return out;
}

// Built once on the first call, so the reference stays valid. PlaySettings writes these names into
// a recording and CheckRecording accepts no others.
const std::vector<std::pair<std::string, std::string>>& PlaySettingDefaults() {
  static const std::vector<std::pair<std::string, std::string>> keys = {
      {"ads_fail", "0"},
      {"ads_ready_seconds", "1.5"},
      {"ads_interstitial_interval_seconds", "180"},
      {"ads_interstitial_free_runs", "1"},
      {"ads_interstitial_desktop", "1"}};
  return keys;
}

json PlaySettings() {
  json settings = json::object();
  for (const auto& [key, fallback] : PlaySettingDefaults()) settings[key] = plat::Settings::Text(key, fallback);
  return settings;
}

// ---------------------------------------------------------------- the recorder

SessionRecorder::~SessionRecorder() {
  // The listeners capture `this`, so they must be gone before the recorder is. After End the file
  // pointer is null, and the file is not closed twice.
  plat::UI::SetInputListener(nullptr);
  plat::UI::SetCaptureListener(nullptr);
  if (file_) plat::Http::OnDelivered(nullptr);
  if (file_) std::fclose(file_);
}

// On failure it returns before any listener is set. On success the recorder must stay at its
// address until End or its destruction, since the listeners hold a pointer to it.
bool SessionRecorder::Open(const std::string& path, const json& header, std::string& error) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    error = "cannot write the recording " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  path_ = path;
  // "recording" leads the header, so a reader knows the long first line for one at once.
  json rest = header;
  // A header without its own "recording" value gets 1.
  const json mark = rest.contains("recording") ? rest["recording"] : json(1);
  rest.erase("recording");
  std::string text = "{\"recording\":" + mark.dump();
  const std::string others = rest.dump(-1, ' ', false, json::error_handler_t::replace);
  // An empty object dumps as "{}", two characters. Otherwise its opening brace is dropped and its
  // closing one ends the line: {"seed":5} becomes {"recording":1,"seed":5}.
  if (others.size() > 2) text += "," + others.substr(1);
  else text += "}";
  std::fputs(text.c_str(), file_);
  std::fputc('\n', file_);
  // Puts the header on disk at once, where a copy made from the path can find it.
  Flush();
  plat::UI::SetInputListener([this](const plat::Widget& w) { OnInput(w); });
  plat::UI::SetCaptureListener([this](const plat::UI::Captured& c) { OnCapture(c); });
  plat::Http::OnDelivered([this](long seq, const plat::HttpResponse& r) { OnWebAnswer(seq, r); });
  return true;
}

// Bytes that are not valid UTF-8 are replaced instead of making the dump throw. Line breaks inside
// texts are escaped, so an entry always stays on one line.
void SessionRecorder::Line(const json& j) {
  if (!file_) return;
  const std::string text = j.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fputs(text.c_str(), file_);
  std::fputc('\n', file_);
}

void SessionRecorder::Flush() {
  if (file_) std::fflush(file_);
}

void SessionRecorder::OnCapture(const plat::UI::Captured& c) {
  if (!armed_ || !file_) return;
  const char* kind = c.kind == plat::UI::Captured::Key ? "key" : c.kind == plat::UI::Captured::PadButton ? "button" : "cancel";
  Line({{"frame", next_frame_}, {"capture", kind}, {"code", c.code}});
}

// Tries toggle, slider and text field, then button; other widgets are ignored. The line carries
// the frame given to Arm, the one about to consume the input.
void SessionRecorder::OnInput(const plat::Widget& w) {
  if (!armed_ || !file_) return;
  if (const auto* toggle = dynamic_cast<const plat::Toggle*>(&w)) {
    // Unlike a button, a toggle without a named handler is still written, with "toggle" left
    // empty, since its on/off value has changed.
    json line = {{"frame", next_frame_}, {"toggle", ""}, {"object", toggle->object->name}, {"on", toggle->isOn}};
    for (const plat::UIAction& a : toggle->onValueChanged)
      if (!a.handler.empty()) {
        line["toggle"] = a.handler;
        break;
      }
    Line(line);
    return;
  }
  if (const auto* slider = dynamic_cast<const plat::Slider*>(&w)) {
    Line({{"frame", next_frame_}, {"slider", slider->object->name}, {"value", slider->value}});
    return;
  }
  if (const auto* field = dynamic_cast<const plat::TextField*>(&w)) {
    // "done" is true once the field no longer has the focus, which tells finished text from text
    // still being typed.
    Line({{"frame", next_frame_}, {"field", field->object->name}, {"text", field->text}, {"done", !field->Focused()}});
    return;
  }
  const auto* button = dynamic_cast<const plat::Button*>(&w);
  if (!button) return;
  const plat::Button& b = *button;
  // A button is named by the first handler it is bound to and its object's name, as an input
  // script presses it.
  const plat::UIAction* action = nullptr;
  for (const plat::UIAction& a : b.onClick)
    if (!a.handler.empty()) {
      action = &a;
      break;
    }
  if (!action) return;  // a click that calls nothing changes nothing
  json line = {{"frame", next_frame_}, {"press", action->handler}, {"object", b.object->name}};
  // Written only when above 0, so the common case has no "nth".
  if (const int nth = plat::UI::PressIndex(b, action->handler); nth > 0) line["nth"] = nth;
  Line(line);
}

// A web answer as the game took it, in the frame it was delivered. A body of printable text
// is kept as it is, anything else byte for byte in hexadecimal.
void SessionRecorder::OnWebAnswer(long seq, const plat::HttpResponse& r) {
  // Not tied to Arm: answers arrive outside input handling, so they carry the frame set by
  // BeforeStep.
  if (!file_) return;
  json web = {{"seq", seq}, {"ok", r.ok}, {"status", r.status}};
  // Bytes from 0x80 up fail this test whether char is signed or not, so any non-ASCII body goes to
  // hexadecimal. An empty body counts as plain.
  const bool plain = std::all_of(r.body.begin(), r.body.end(), [](char c) {
    return (c >= 0x20 && c < 0x7f) || c == '\n' || c == '\r' || c == '\t';
  });
  if (plain) {
    web["body"] = r.body;
  } else {
    static const char* kDigits = "0123456789abcdef";
    std::string hex;
    hex.reserve(r.body.size() * 2);
    // The cast keeps high bytes from becoming negative indexes: 0xE9 gives digits 14 and 9, "e9".
    for (const char c : r.body) {
      hex += kDigits[(unsigned char)c >> 4];
      hex += kDigits[(unsigned char)c & 15];
    }
    web["body_hex"] = hex;
  }
  if (!r.error.empty()) web["error"] = r.error;
  if (r.clock != 0) web["clock"] = r.clock;
  Line({{"frame", step_frame_}, {"web", web}});
}

void SessionRecorder::DevKey(long next_frame, const char* what) { Line({{"frame", next_frame}, {"dev", what}}); }

void SessionRecorder::BeforeStep(long frame) {
  // Set even when no file is open, so the frame is right for whatever is written later.
  step_frame_ = frame;
  if (!file_) return;
  // The stored size starts at 0 by 0, so the first step with a real screen writes a line.
  if (plat::Camera::ScreenWidth() != screen_w_ || plat::Camera::ScreenHeight() != screen_h_) {
    screen_w_ = plat::Camera::ScreenWidth();
    screen_h_ = plat::Camera::ScreenHeight();
    Line({{"frame", frame}, {"screen", {screen_w_, screen_h_}}});
  }
  plat::Joystick* stick = PlayedJoystick();
  if (!stick) return;
  const plat::Vec2 axes{stick->Horizontal(), stick->Vertical()};
  // A new joystick (another scene) starts at rest in a replay: its axes are written again.
  if (have_axes_ && stick_.get() == stick && axes.x == axes_.x && axes.y == axes_.y) return;
  stick_ = stick;
  have_axes_ = true;
  axes_ = axes;
  Line({{"frame", frame}, {"h", axes.x}, {"v", axes.y}});
}

void SessionRecorder::AfterStep(long frame) {
  // With one checksum per 60 frames, lines come after frames 60, 120, 180 and so on.
  if (!file_ || frame % kChecksumEvery != 0) return;
  json line = StateChecksum();
  line["frame"] = frame;
  Line(line);
  last_check_ = frame;
}

void SessionRecorder::End(long frames, const std::string& reason) {
  if (!file_) return;
  // Ending at frame 130 adds a checksum, as the last was at 120; ending at 120 adds none, as
  // AfterStep has just written it. A session without frames has no checksum.
  if (frames > 0 && last_check_ != frames) {
    json line = StateChecksum();
    line["frame"] = frames;
    Line(line);
  }
  // A session that ended before its first frame is given frame 1.
  Line({{"frame", std::max(frames, 1L)}, {"end", reason}});
  plat::UI::SetInputListener(nullptr);
  plat::UI::SetCaptureListener(nullptr);
  plat::Http::OnDelivered(nullptr);
  std::fclose(file_);
  // From here on the null pointer turns the writing methods into no-ops. The path stays, so Keep
  // still works after End.
  file_ = nullptr;
}

// Can run in the middle of a session: it reads the file through a second handle and leaves the
// recording open.
bool SessionRecorder::Keep() {
  if (keep_as_.empty() || path_.empty()) return false;
  // The second handle sees only what has left the stdio buffer.
  Flush();
  std::FILE* in = std::fopen(path_.c_str(), "rb");
  // The target is opened only once the source is, so an unreadable source does not empty an
  // earlier copy.
  std::FILE* out = in ? std::fopen(keep_as_.c_str(), "wb") : nullptr;
  bool ok = in && out;
  char buf[1 << 14];
  while (ok) {
    const size_t n = std::fread(buf, 1, sizeof buf, in);
    if (n == 0) break;
    ok = std::fwrite(buf, 1, n, out) == n;
  }
  if (in) std::fclose(in);
  // Buffered data may reach the disk only on closing, so a failure there counts as a failed copy.
  if (out && std::fclose(out) != 0) ok = false;
  if (ok)
    plat::LogInfo("This session's recording is kept as " + keep_as_ + ": attach it with " +
                  (plat::LogFilePath().empty() ? std::string("the log")
                                               : std::filesystem::path(plat::LogFilePath()).filename().string()) +
                  " to a bug report, so the session can be replayed");
  else
    plat::LogError("Cannot keep this session's recording as " + keep_as_);
  return ok;
}

// ---------------------------------------------------------------- crashes

namespace {
// Plain arrays filled beforehand, because the signal handler may neither allocate nor touch a
// std::string.
char g_crash_from[4096];
char g_crash_to[4096];
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void WriteText(int fd, const char* text) {
  const ssize_t ignored = ::write(fd, text, std::strlen(text));
  (void)ignored;
}

// Only async-signal-safe calls in here: the game is in an unknown state.
extern "C" void OnFatalSignal(int sig) {
  // Copies with bare system calls, and reports only when every write was complete.
  if (g_crash_from[0] && g_crash_to[0]) {
    const int in = ::open(g_crash_from, O_RDONLY);
    const int out = in >= 0 ? ::open(g_crash_to, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    bool ok = in >= 0 && out >= 0;
    char buf[4096];
    while (ok) {
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n <= 0) break;
      ok = ::write(out, buf, size_t(n)) == n;
    }
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    if (ok) {
      WriteText(2, "[error] The game stopped abnormally; this session's recording is kept as ");
      WriteText(2, g_crash_to);
      WriteText(2, "\n");
    }
  }
  // With the default action restored, raising the signal again ends the process by that same
  // signal, so its parent sees the real cause.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}
}  // namespace

void KeepRecordingOnCrash(const std::string& from, const std::string& to) {
  // Strictly smaller leaves room for the terminating zero, so a path may have at most 4095 bytes;
  // a longer one turns the copying off.
  const bool on = !from.empty() && !to.empty() && from.size() < sizeof g_crash_from && to.size() < sizeof g_crash_to;
  // Zeroing also supplies the terminator, as the copies below bring none.
  std::memset(g_crash_from, 0, sizeof g_crash_from);
  std::memset(g_crash_to, 0, sizeof g_crash_to);
  if (on) {
    std::memcpy(g_crash_from, from.data(), from.size());
    std::memcpy(g_crash_to, to.data(), to.size());
  }
  // Installed after the paths are in place; when off, this puts the default actions back.
  for (int sig : kFatalSignals) std::signal(sig, on ? OnFatalSignal : SIG_DFL);
}

// `why` must come in empty, since a text already in it is taken for a failed header check. Types
// are tested before values are read, because the library throws on a mismatched type.
bool CheckRecording(const InputScript& script, long max_frames, std::string& why) {
  const json& h = script.Header();
  if (!h.is_object()) {
    why = "it is not a session recording (its first line is no recording header)";
    return false;
  }
  // The first failing test decides the reason. A negative seed is refused, and both screen sides
  // must lie between 1 and 16384.
  if (!h.contains("seed") || !h["seed"].is_number_unsigned()) why = "its header has no \"seed\"";
  else if (!h.contains("scene") || !h["scene"].is_string()) why = "its header has no \"scene\"";
  else if (!h.contains("prefs") || !h["prefs"].is_object()) why = "its header has no \"prefs\" object";
  else if (!h.contains("screen") || !h["screen"].is_array() || h["screen"].size() != 2 ||
           !h["screen"][0].is_number_integer() || !h["screen"][1].is_number_integer() ||
           h["screen"][0].get<long>() < 1 || h["screen"][1].get<long>() < 1 || h["screen"][0].get<long>() > 16384 ||
           h["screen"][1].get<long>() > 16384)
    why = "its header's \"screen\" is not [width, height]";
  else if (h.contains("settings") && !h["settings"].is_object()) why = "its header's \"settings\" is not an object";
  if (!why.empty()) return false;
  // Numbers must fit an int preference: 2147483647 passes, 2147483648 does not.
  for (auto& [key, value] : h["prefs"].items())
    if (!value.is_string() && !(value.is_number_integer() && value.get<int64_t>() >= INT32_MIN &&
                                value.get<int64_t>() <= INT32_MAX)) {
      why = "its preference \"" + key + "\" is neither a text nor a 32-bit whole number";
      return false;
    }
  // Settings are optional, but each one present must be a text under a name from
  // PlaySettingDefaults.
  if (h.contains("settings"))
    for (auto& [name, value] : h["settings"].items()) {
      const std::string key = name;
      if (!value.is_string() || std::none_of(PlaySettingDefaults().begin(), PlaySettingDefaults().end(),
                                             [&name = key](const auto& kv) { return kv.first == name; })) {
        why = "its setting \"" + key + "\" is not one a recording restores";
        return false;
      }
    }
  // A recording runs no longer than --frames may.
  const long last = std::max(script.EndFrame(), script.LastFrame());
  // A recording that ends exactly at the limit is accepted.
  if (last > max_frames) {
    why = "it runs to frame " + std::to_string(last) + ", past the most a run may have (" + std::to_string(max_frames) + ")";
    return false;
  }
  return true;
}

// Year first, so names sort by time. Two calls within the same second give the same stamp.
std::string FileStamp() { return plat::NowText("%Y%m%d-%H%M%S", plat::Zone::Utc); }
