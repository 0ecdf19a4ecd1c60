#include "app/robot/rate_limit.h"

namespace corvane::robot {

bool UploadRateLimit::Allow(const std::string& client, Clock::time_point now) {
  if (perMinute_ <= 0) return true;
  const auto minuteAgo = now - std::chrono::minutes(1);
  std::lock_guard lock(mutex_);
  // Addresses quiet for a minute are forgotten, so that the map stays as small as the crowd.
  if (recent_.size() > 4096)
    std::erase_if(recent_, [&](const auto& e) { return e.second.back() < minuteAgo; });
  auto& times = recent_[client];
  while (!times.empty() && times.front() < minuteAgo) times.pop_front();
  if (times.size() >= static_cast<size_t>(perMinute_)) return false;
  times.push_back(now);
  return true;
}

}  // namespace corvane::robot
