// The committee's login: its password checked against an Argon2id hash (a few at once, failures
// slowed down), sessions in memory with a CSRF token each, and the cookies that carry them. Lives
// as long as the robot; called from many connection threads at once.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>

namespace corvane::robot {

inline constexpr const char* kSessionCookie = "corvane_session";
inline constexpr const char* kLoginCookie = "corvane_login";

struct Session {
  std::string token, csrf;
};

class Committee {
 public:
  Committee(std::string passwordHash, int concurrentChecks, bool secureCookies);

  // Without a password set, the committee's pages are closed.
  bool Open() const { return !hash_.empty(); }

  enum class Login { Ok, Wrong, Busy };
  // Busy when as many checks as allowed run already; a wrong password answers only after a pause
  // that grows with the failures of the last minutes.
  Login Check(const std::string& password);

  Session Begin();
  std::optional<Session> Find(const std::string& token);
  void End(const std::string& token);

  // Set-Cookie values.
  std::string SessionCookie(const Session& s) const;
  std::string EndedSessionCookie() const;
  std::string LoginCookie(const std::string& token) const;

 private:
  std::string Cookie(const char* name, const std::string& value, int maxAge) const;

  using Clock = std::chrono::steady_clock;
  struct Kept {
    std::string csrf;
    Clock::time_point expires;
  };
  std::string hash_;
  bool secure_;
  std::counting_semaphore<64> checks_;
  std::mutex mutex_;
  std::map<std::string, Kept> sessions_;
  size_t failures_ = 0;
  Clock::time_point lastFailure_{};
};

}  // namespace corvane::robot
