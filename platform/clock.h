#pragma once

#include <chrono>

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

// Whole seconds between two time points, fractions dropped.
long long WholeSecondsBetween(Clock::TimePoint from, Clock::TimePoint to);

}  // namespace corvane
