#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace corvane {

struct CalendarDate {
  int year, month, day;
};

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual CalendarDate Today() = 0;
  virtual TimePoint Now() = 0;
  // Blocks the calling thread.
  virtual void Sleep(std::chrono::milliseconds ms) = 0;
};

class SystemClock : public Clock {
 public:
  CalendarDate Today() override;
  TimePoint Now() override;
  void Sleep(std::chrono::milliseconds ms) override;
};

// A clock for tests: time moves only when someone sleeps or advances it.
class ManualClock : public Clock {
 public:
  CalendarDate Today() override { return today_; }
  TimePoint Now() override { return now_; }
  void Sleep(std::chrono::milliseconds ms) override { now_ += ms; }
  void Advance(std::chrono::milliseconds ms) { now_ += ms; }

  CalendarDate today_{2023, 5, 1};
  TimePoint now_{};
};

// A name for one run of the program, to tell its outputs from another run's: the UTC time to the
// second and a random part, "20261215T194931Z-3f9a2c1b". The environment variable CORVANE_RUN_ID,
// when set, is taken instead, so that tests and comparisons can give every run the same one.
std::string NewRunId();

// The time now, in whole seconds since 1970 (UTC).
int64_t UtcSecondsNow();

// Whole seconds between two time points, fractions dropped.
long long WholeSecondsBetween(Clock::TimePoint from, Clock::TimePoint to);

}  // namespace corvane
