// Uploads per client address in the last minute: the robot's own count, page views not counted.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace corvane::robot {

class UploadRateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  explicit UploadRateLimit(int perMinute) : perMinute_(perMinute) {}
  // Counts an upload of the client; false when it is one too many (0 per minute: no limit).
  bool Allow(const std::string& client, Clock::time_point now);

 private:
  int perMinute_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Clock::time_point>> recent_;
};

}  // namespace corvane::robot
