/*
 * Fetches a date and time of day over HTTP, keeps them as text, and turns them into numbers on
 * request. Start launches one fetch if this object is the registered instance; GetTime stores the
 * raw body and a clock reading, then splits the body into current_date and current_time. Parsing
 * waits until GetCurrentDateNow or AnswerSeconds is called, and the WebTime functions they use
 * return nothing for malformed text. An answer without a "/" leaves the previous date and time in
 * place, though time_data and answer_clock are already replaced.
 */
#include "menus/time_manager.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/core/engine.h"
#include "platform/diag/log.h"
#include "platform/services/services.h"
#include "platform/core/singleton.h"

plat::Ref<TimeManager> TimeManager::timeManager_instance;

namespace {
std::vector<std::string> Split(const std::string& text, char sep) {
  // Starting with one empty part means the result is never empty, and doubled or trailing
  // separators yield empty parts: "2024--07" gives three, the middle one rejected later by Digits.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == sep)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

std::string Trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Decimal digits only (after trimming), at most `max_digits` of them.
std::optional<std::string> Digits(const std::string& s, size_t max_digits) {
  std::string t = Trimmed(s);
  if (t.empty() || t.size() > max_digits) return std::nullopt;
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return t;
}

long SettingNumber(const char* key, long fallback) {
  const std::string text = plat::Settings::Text(key);
  if (text.empty()) return fallback;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // An unmoved end pointer means no digits were found; a leftover character rejects text such as
  // "36h".
  if (end == text.c_str() || *end != '\0' || v <= 0) {
    plat::LogError(std::string("The setting ") + key + " = \"" + text + "\" is not a positive whole number; using " +
                   std::to_string(fallback));
    return fallback;
  }
  return v;
}
}  // namespace

namespace WebTime {

std::optional<int> DateNumber(const std::string& text) {
  const std::vector<std::string> parts = Split(text, '-');
  if (parts.size() != 3) return std::nullopt;
  auto year = Digits(parts[0], 9);
  auto month = Digits(parts[1], 2);
  auto day = Digits(parts[2], 2);
  // Fixed two-digit months and days keep the joined number in date order; "2024-3-7" would
  // otherwise become 202437.
  if (!year || !month || !day || month->size() != 2 || day->size() != 2) return std::nullopt;
  const int m = std::atoi(month->c_str()), d = std::atoi(day->c_str());
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  // At most 13 digits reach this point, so the value fits a long long before the INT_MAX check.
  // "2024-03-07" gives 20240307.
  const long long n = std::atoll((*year + *month + *day).c_str());
  if (n > INT_MAX) return std::nullopt;
  return int(n);
}

std::optional<int> TimeOfDay(const std::string& text) {
  const std::vector<std::string> parts = Split(text, ':');
  if (parts.size() != 3) return std::nullopt;
  auto h = Digits(parts[0], 2), m = Digits(parts[1], 2), s = Digits(parts[2], 2);
  if (!h || !m || !s) return std::nullopt;
  const int hh = std::atoi(h->c_str()), mm = std::atoi(m->c_str()), ss = std::atoi(s->c_str());
  if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
  return hh * 3600 + mm * 60 + ss;
}

std::string FormatSpan(long long seconds) {
  std::string out;
  // Negating in unsigned arithmetic also handles the smallest long long, whose magnitude has no
  // signed counterpart.
  unsigned long long s = seconds < 0 ? 0ULL - (unsigned long long)seconds : (unsigned long long)seconds;
  if (seconds < 0) out += "-";
  const unsigned long long days = s / 86400;
  s %= 86400;
  if (days > 0) out += std::to_string(days) + ".";
  char hms[16];
  std::snprintf(hms, sizeof hms, "%02llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
  return out + hms;
}

std::optional<long long> UnixSeconds(int date_number, int time_of_day) {
  if (date_number <= 0 || time_of_day < 0 || time_of_day >= 86400) return std::nullopt;
  const long long y = date_number / 10000;
  const int m = date_number / 100 % 100, d = date_number % 100;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is checked first because it indexes kDays; February's 29 there is allowed only in
  // leap years.
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || (m == 2 && d == 29 && !leap)) return std::nullopt;
  // Days since 1970-01-01 in the proleptic Gregorian calendar (eras of 400 years).
  const long long yy = y - (m <= 2);
  // Rounds down for a negative year: January of year 0 has yy = -1, giving era -1 and yoe 399.
  const long long era = (yy >= 0 ? yy : yy - 399) / 400;
  const long long yoe = yy - era * 400;
  // Day of a year that begins on 1 March, so a leap day comes last: 1 March is 0, 1 January is
  // 306.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = era * 146097 + doe - 719468;
  return days * 86400 + time_of_day;
}

}  // namespace WebTime

TimeManager::TimeManager() {
  _url = plat::Settings::Text("time_endpoint");
  request_options.connect_timeout_ms = SettingNumber("time_connect_timeout_ms", request_options.connect_timeout_ms);
  request_options.total_timeout_ms = SettingNumber("time_total_timeout_ms", request_options.total_timeout_ms);
  const std::string hours = plat::Settings::Text("time_plausible_hours");
  // Zero is handled apart because SettingNumber accepts only positive values and would fall back
  // to 36.
  if (hours == "0")
    plausible_skew_seconds = 0;
  else if (!hours.empty())
    plausible_skew_seconds = SettingNumber("time_plausible_hours", 36) * 3600LL;
}

void TimeManager::Awake() { plat::RegisterOnlyInstance(timeManager_instance, this, true); }

void TimeManager::Start() {
  // Awake must have registered the instance by now; any other copy makes no request.
  if (timeManager_instance.get() == this) StartRoutine(FetchOnce());
}

plat::Routine TimeManager::FetchOnce() { co_await GetTime(); }

plat::Task<bool> TimeManager::GetTime() {
  // The caller may be another behaviour's routine: if this manager goes while the request is
  // out, the answer is dropped.
  const plat::Ref<TimeManager> self = this;
  plat::HttpResponse response = co_await plat::HttpGet(_url, request_options);
  if (!self) co_return false;
  time_data = response.body;
  answer_clock = device_clock ? device_clock() : response.clock;
  const std::vector<std::string> parts = Split(time_data, '/');
  // Only the "/" is checked here, so true does not promise readable numbers; parts after the
  // second are ignored.
  if (parts.size() < 2) {
    plat::LogError("Something went wrong when retrieving the date!");
    co_return false;
  }
  current_date = parts[0];
  current_time = parts[1];
  co_return true;
}

// Zero cannot be mistaken for a date, since month and day are at least 1.
int TimeManager::GetCurrentDateNow() const { return WebTime::DateNumber(current_date).value_or(0); }

std::optional<long long> TimeManager::AnswerSeconds() const {
  const std::optional<int> date = WebTime::DateNumber(current_date);
  const std::optional<int> time = WebTime::TimeOfDay(current_time);
  if (!date || !time) return std::nullopt;
  // Can still yield nothing: 2023-02-31 passes DateNumber but is no calendar date.
  return WebTime::UnixSeconds(*date, *time);
}

