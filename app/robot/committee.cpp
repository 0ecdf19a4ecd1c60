/*
 * Judges the committee's password and keeps the sessions that may follow. Check only gives a
 * verdict; its caller decides whether to Begin a session, whose token Find then looks up until End
 * or expiry. One mutex guards the session map and the failure count, while a semaphore alone
 * bounds the password checks, so a slow hash does not hold up Find.
 */
#include "app/robot/committee.h"

#include <algorithm>
#include <thread>

#include "platform/digest.h"

namespace corvane::robot {

namespace {

constexpr auto kSessionLife = std::chrono::hours(8);
constexpr size_t kMaxSessions = 256;

}  // namespace

Committee::Committee(std::string passwordHash, int concurrentChecks, bool secureCookies)
    : hash_(std::move(passwordHash)),
      secure_(secureCookies),
      checks_(std::clamp(concurrentChecks, 1, 64)) {}

Committee::Login Committee::Check(const std::string& password) {
  // Each check takes 64 MiB: a crowd of logins waits its turn outside, not in memory.
  if (!checks_.try_acquire()) return Login::Busy;
  const bool right = PasswordMatches(hash_, password);
  checks_.release();
  if (right) return Login::Ok;
  size_t recent;
  {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // Each failure moves lastFailure_ on, so the count starts again only after more than ten
    // minutes without one; a right password leaves it as it is. A third failure in a row sleeps
    // three seconds, with the lock and the check slot already given back.
    if (now - lastFailure_ > std::chrono::minutes(10)) failures_ = 0;
    lastFailure_ = now;
    recent = ++failures_;
  }
  // One second, and one more for each recent failure, up to eight: guessing stays slow.
  std::this_thread::sleep_for(std::chrono::seconds(std::min<size_t>(recent, 8)));
  return Login::Wrong;
}

Session Committee::Begin() {
  Session s{RandomHex(32), RandomHex(32)};
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  std::erase_if(sessions_, [&](const auto& kept) { return kept.second.expires < now; });
  // The map is ordered by token, so a full one gives up its smallest token, whatever its age.
  if (sessions_.size() >= kMaxSessions) sessions_.erase(sessions_.begin());
  sessions_[s.token] = Kept{s.csrf, now + kSessionLife};
  return s;
}

std::optional<Session> Committee::Find(const std::string& token) {
  if (token.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(token);
  // An expired session counts as absent here, though it stays in the map until a later Begin
  // sweeps it out.
  if (it == sessions_.end() || it->second.expires < Clock::now()) return std::nullopt;
  return Session{it->first, it->second.csrf};
}

void Committee::End(const std::string& token) {
  std::lock_guard lock(mutex_);
  sessions_.erase(token);
}

std::string Committee::Cookie(const char* name, const std::string& value, int maxAge) const {
  return std::string(name) + "=" + value + "; Path=/committee; Max-Age=" + std::to_string(maxAge) +
         "; HttpOnly; SameSite=Strict" + (secure_ ? "; Secure" : "");
}

std::string Committee::SessionCookie(const Session& s) const {
  return Cookie(kSessionCookie, s.token,
                static_cast<int>(std::chrono::seconds(kSessionLife).count()));
}

std::string Committee::EndedSessionCookie() const {
  return Cookie(kSessionCookie, "", 0);
}

std::string Committee::LoginCookie(const std::string& token) const {
  return Cookie(kLoginCookie, token, 3600);
}

}  // namespace corvane::robot
