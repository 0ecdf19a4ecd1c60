// Digests and random tokens, from libsodium: a file's SHA-256 for its receipt, and the
// unguessable names and tokens of a service.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

// The SHA-256 of the bytes, 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// The same of bytes fed piece by piece (a file as it is read).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  // The digest of everything fed, 64 lower-case hex digits; the hasher starts afresh.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
// `bytes` random bytes from the system's generator, as 2 * bytes lower-case hex digits.
std::string RandomHex(size_t bytes);
// Compares two texts in a time that does not depend on where they differ (tokens, hashes).
bool SameSecret(std::string_view a, std::string_view b);

// A password's Argon2id hash in libsodium's text form (interactive limits: 64 MiB, so callers cap
// how many run at once). Throws std::runtime_error when the memory is not had.
std::string HashPassword(std::string_view password);
// True when the password is the one hashed.
bool PasswordMatches(const std::string& hash, std::string_view password);

}  // namespace corvane
