#pragma once
// The web time: one manager for the whole application that fetches the current date and time
// of day from the web time endpoint, for the store's daily reward (never the device clock).
//
// The endpoint answers one GET with "yyyy-mm-dd/hh:mm:ss": a date, a "/", a time of day.
#include <functional>
#include <optional>
#include <string>

#include "platform/core/behaviour.h"
#include "platform/core/ref.h"
#include "platform/net/web.h"

namespace WebTime {
// How far an answer may lie from this computer's clock and still be taken: a day and a half
// covers a clock kept in local time in any time zone, plus a day's drift. Past that, the answer
// (or the clock) is wrong, and the daily reward is better left waiting than granted or stamped
// from it.
inline constexpr long long kPlausibleSkewSeconds = 36 * 3600;
}  // namespace WebTime

class TimeManager : public plat::Behaviour {
 public:
  static plat::Ref<TimeManager> timeManager_instance;

  std::string _url;          // the endpoint, from the settings (fixed at construction)
  std::string time_data;     // the body of the last response, as received
  std::string current_time;  // time part of the last good response
  std::string current_date;  // date part of the last good response

  TimeManager();

  // Fetches the endpoint once and updates the fields; the result is false (after the error
  // "Something went wrong when retrieving the date!") when the answer has no date and time.
  plat::Task<bool> GetTime();
  // The date number of current_date (yyyymmdd for a year-month-day date); 0 when unreadable.
  int GetCurrentDateNow() const;
  std::string GetCurrentTimeNow() const { return current_time; }

  // The limits of each fetch, from the settings.
  plat::HttpOptions request_options;

  // This computer's clock when the last answer came, in seconds since 1970-01-01 UTC (0 when
  // unknown). It never decides the daily reward; it only tells a plausible answer from a bogus
  // one. It comes with the answer, so a replay judges as the recorded session did.
  long long answer_clock = 0;
  // Tests pretend another clock here; empty: the one the web request gives.
  std::function<long long()> device_clock;
  // How far an answer may lie from that clock and still be taken, in seconds (the setting
  // "time_plausible_hours"; 0 takes every readable answer, for trying pretended times).
  long long plausible_skew_seconds = WebTime::kPlausibleSkewSeconds;
  // The last good answer as seconds since 1970-01-01 UTC; nothing when it is unreadable.
  std::optional<long long> AnswerSeconds() const;

  void Awake() override;
  void Start() override;

 private:
  plat::Routine FetchOnce();
};

// Reading the endpoint's texts. White space around the numbers is ignored.
namespace WebTime {
// "yyyy-mm-dd" -> its parts written one after the other, read as a decimal number (a later date
// is a larger number); nothing when it is not three numbers, with a two-digit month (01-12) and
// day (01-31), or when the number does not fit.
std::optional<int> DateNumber(const std::string& text);
// "hh:mm:ss" (hours 0-23, minutes and seconds 0-59) -> seconds since midnight; nothing otherwise.
std::optional<int> TimeOfDay(const std::string& text);
// A signed span of seconds as [-][d.]hh:mm:ss ("02:05:09", "1.03:00:00", "-00:00:05").
std::string FormatSpan(long long seconds);
// A date number (yyyymmdd) and seconds since midnight as seconds since 1970-01-01 UTC; nothing
// when the date number is not a calendar date (a 31st of a 30-day month, say).
std::optional<long long> UnixSeconds(int date_number, int time_of_day);
}  // namespace WebTime
