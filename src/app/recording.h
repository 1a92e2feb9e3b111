#pragma once
// Session recordings: every simulated frame's input as the game consumed it (joystick axes,
// button clicks by handler and object name, the developer key, quits), a header with what the
// session started from (seed, version, scene, logical screen, the settings and preferences that
// affect play), and once a second a checksum of the game state. A recording is an input script
// (see InputScript): replaying it with the same build repeats the session exactly.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/ui/ui.h"

namespace plat {
class Joystick;
class Widget;
struct HttpResponse;
}  // namespace plat

// Frames between two checksums: one a second.
inline constexpr long kChecksumEvery = 60;

// The game state folded into hashes, one per part, and all parts into one:
//   scene   the scene's name
//   time    frame count, scaled game time, time scale, the advert hold
//   random  the random generator's state
//   score   the run's score (0 outside a level)
//   coins   the coin balance
//   count   live objects
//   objects every live object's id, name, tag, own active flag, position and mirroring
//   health  every fighter's health and its cap
//   player  the character's position and health
//   prefs   every stored preference
//   ui      the text of every shown label and which buttons can be pressed
// Returns {"check": HEX, "parts": {...}}.
nlohmann::json StateChecksum();

// What differs between two checksums' parts ("" when nothing does), e.g.
// "score (recorded 12, replayed 10), objects".
std::string ChecksumDifference(const nlohmann::json& recorded, const nlohmann::json& replayed);

// The settings a recording restores (adverts failing, their ready time and pacing), with their
// values when not set: name -> value.
const std::vector<std::pair<std::string, std::string>>& PlaySettingDefaults();
nlohmann::json PlaySettings();

class SessionRecorder {
 public:
  ~SessionRecorder();
  // Creates FILE and writes the header. Returns false with a reason when it cannot.
  bool Open(const std::string& path, const nlohmann::json& header, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }

  // Clicks are recorded while armed (while input is consumed: the window's events, the
  // script, the autoplayer), for the frame about to run. Clicks the game makes itself are not.
  void Arm(long next_frame) {
    armed_ = true;
    next_frame_ = next_frame;
  }
  void Disarm() { armed_ = false; }

  void DevKey(long next_frame, const char* what);
  // Right before frame F runs: the joystick's axes and the logical screen, when they changed.
  void BeforeStep(long frame);
  // Right after frame F ran: a checksum once a second.
  void AfterStep(long frame);
  // The session ended after `frames` frames: a last checksum, the end line; the file is closed.
  void End(long frames, const std::string& reason);
  void Flush();

  // Where the recording is copied when the session logs an error or stops abnormally.
  void KeepOnTroubleAs(const std::string& path) { keep_as_ = path; }
  const std::string& KeepPath() const { return keep_as_; }
  // Copies the recording to the keeping place; returns false when that failed.
  bool Keep();

 private:
  void Line(const nlohmann::json& j);
  void OnInput(const plat::Widget& w);
  void OnCapture(const plat::UI::Captured& c);
  void OnWebAnswer(long seq, const plat::HttpResponse& response);

  std::FILE* file_ = nullptr;
  std::string path_, keep_as_;
  bool armed_ = false;
  long next_frame_ = 1;
  long step_frame_ = 1;  // the frame running or about to run
  long last_check_ = 0;
  plat::Ref<plat::Joystick> stick_;
  bool have_axes_ = false;
  plat::Vec2 axes_;
  int screen_w_ = 0, screen_h_ = 0;
};

// Copies a recording on a fatal signal (crash, abort) from `from` to `to`, both fixed now;
// empty paths stop that.
void KeepRecordingOnCrash(const std::string& from, const std::string& to);

class InputScript;
// Whether `script` is a session recording this build can replay: a header with its seed,
// scene, screen, preferences and settings in their forms, and no frame past `max_frames`.
// Returns false with the reason in `why`.
bool CheckRecording(const InputScript& script, long max_frames, std::string& why);

// "20261224-035627": now in UTC, for file names.
std::string FileStamp();
