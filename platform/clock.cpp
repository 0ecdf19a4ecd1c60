/*
 * Reads the system's clocks: wall-clock time for dates and run names, the monotonic clock for
 * measuring intervals, which setting the system time does not disturb.
 */
#include "platform/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>

namespace corvane {

CalendarDate SystemClock::Today() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0: 123, 4, 1 becomes 2023, 5, 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

Clock::TimePoint SystemClock::Now() {
  return std::chrono::steady_clock::now();
}

void SystemClock::Sleep(std::chrono::milliseconds ms) {
  std::this_thread::sleep_for(ms);
}

std::string NewRunId() {
  // A variable set to an empty string counts as unset.
  if (const char* forced = std::getenv("CORVANE_RUN_ID"); forced && *forced) return forced;
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[48];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ-%08x", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<unsigned>(std::random_device{}()));
  return text;
}

int64_t UtcSecondsNow() {
  return static_cast<int64_t>(std::time(nullptr));
}

// The cast truncates toward zero: 1999 ms gives 1, and -1999 ms, when `to` is the earlier, gives
// -1.
long long WholeSecondsBetween(Clock::TimePoint from, Clock::TimePoint to) {
  return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

}  // namespace corvane
