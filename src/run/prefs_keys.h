#pragma once
// Every key the game keeps in the preference store, with its form and its value when absent.
// Absent keys read 0 (integer form) or "" (text form); the first-run values that the
// settings page writes are listed below.
#include <array>
#include <string>
#include <string_view>

namespace plat {
class PrefStore;
}

namespace Prefs {

enum class Form {
  Integer,   // a 32-bit integer (GetInt / SetInt)
  Text,      // a text (GetString / SetString)
  TextFlag,  // a text that holds "true"; only its presence counts
};

// Fixed keys.
inline constexpr const char* kPlayerCoin = "Player_Coin";                   // Integer: coin balance
inline constexpr const char* kSelectedCharacter = "Selected_Character";     // Text: equipped character
inline constexpr const char* kInitial = "Initial";                          // TextFlag: shop first run done
inline constexpr const char* kOpenedGame = "Opened_Game";                   // TextFlag: intro offered
inline constexpr const char* kSoundToggle = "Sound_Toggle";                 // Integer flag 1/0
inline constexpr const char* kMusicToggle = "Music_Toggle";                 // Integer flag 1/0
inline constexpr const char* kPerformanceGraphics = "Performance_Graphics"; // Integer flag 1/0
inline constexpr const char* kTutorialEnabled = "Tutorial_Enabled";         // Integer flag 1/0
inline constexpr const char* kSoundVolume = "Sound_Volume";                 // Integer: 0..100 percent
inline constexpr const char* kMusicVolume = "Music_Volume";                 // Integer: 0..100 percent
inline constexpr const char* kFullscreen = "Fullscreen";                    // Integer flag 1/0
inline constexpr const char* kVsync = "VSync";                              // Integer flag 1/0
inline constexpr const char* kScreenShake = "Screen_Shake";                 // Integer flag 1/0
inline constexpr const char* kHitStop = "Hit_Stop";                         // Integer flag 1/0
inline constexpr const char* kTimer = "_timer";                             // Text: daily reward time
inline constexpr const char* kDate = "_date";                               // Integer: yyyymmdd of claim

struct KeyForm {
  const char* key;
  Form form;
};
inline constexpr std::array<KeyForm, 16> kFixedKeys = {{
    {kPlayerCoin, Form::Integer},
    {kSelectedCharacter, Form::Text},
    {kInitial, Form::TextFlag},
    {kOpenedGame, Form::TextFlag},
    {kSoundToggle, Form::Integer},
    {kMusicToggle, Form::Integer},
    {kPerformanceGraphics, Form::Integer},
    {kTutorialEnabled, Form::Integer},
    {kSoundVolume, Form::Integer},
    {kMusicVolume, Form::Integer},
    {kFullscreen, Form::Integer},
    {kVsync, Form::Integer},
    {kScreenShake, Form::Integer},
    {kHitStop, Form::Integer},
    {kTimer, Form::Text},
    {kDate, Form::Integer},
}};

// Values the settings page writes when its key is absent.
inline constexpr int kSoundToggleFirstRun = 1;
inline constexpr int kMusicToggleFirstRun = 1;
inline constexpr int kPerformanceGraphicsFirstRun = 0;
inline constexpr int kTutorialEnabledFirstRun = 1;
// Values of the keys that the options add, when absent (they are written only when changed).
inline constexpr int kVolumeFull = 100;
inline constexpr int kVsyncDefault = 1;
// The feel of blows: a key never written reads as on.
inline constexpr int kScreenShakeFirstRun = 1;
inline constexpr int kHitStopFirstRun = 1;

// The value a text flag is written with.
inline constexpr const char* kFlagValue = "true";
// The "_timer" text between a claim and the web time that records it.
inline constexpr const char* kTimerStandby = "Standby";

// Character names, as the shop's entries carry them.
inline constexpr const char* kKnight = "knight";
inline constexpr const char* kLizard = "lizard";
inline constexpr const char* kWizard = "wizard";
inline constexpr const char* kSamurai = "samurai";
inline constexpr const char* kHolypig = "holypig";
inline constexpr std::array<const char*, 5> kCharacters = {kKnight, kLizard, kWizard, kSamurai, kHolypig};

// "<LevelName>_Score" (Integer; present: the level is open, value: its best score).
std::string ScoreKey(std::string_view level_name);
// "<character>_Unlocked" (TextFlag; present: the character is owned).
std::string UnlockedKey(std::string_view character);
// The player's controls, one text a binding, absent while the default holds:
// "Key_<action>" and "Key_<action>_Alt" (Text: an SDL key name such as "Left" or "A"; "" none),
// "Pad_<action>" (Text: an SDL game controller button name such as "a" or "start"; "" none).
std::string KeyBindingKey(std::string_view action, int slot);  // slot 0 or 1
std::string PadBindingKey(std::string_view action);

// Adds `amount` (negative to spend) to the coin balance, which stays within the 32-bit range:
// a balance at the largest value keeps it instead of wrapping round to a debt.
void AddCoins(plat::PrefStore& store, int amount);

// The character a level plays: the equipped one, or the knight while none is equipped. Only a
// level started on its own (from the command line) meets no equipped character, since the
// menu's shop equips the knight at its first start; the knight then stands in without being
// written, so the player's store keeps whatever the shop will choose.
std::string EquippedCharacter(const plat::PrefStore& store);

// A text flag counts by presence: one holding "false", or any other text, still counts.
bool FlagSet(const plat::PrefStore& store, const std::string& key);
void SetFlag(plat::PrefStore& store, const std::string& key);

}  // namespace Prefs
