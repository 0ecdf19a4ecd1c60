// Digests and random tokens, from libsodium: a file's SHA-256 for its receipt, and the
// unguessable names and tokens of a service.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// The SHA-256 of the bytes, 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);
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
