/*
 * Wraps libsodium's hashing, random and password calls so that callers deal only in standard
 * strings. StartSodium runs before the library is used; Update and HexDigest rely on the
 * constructor having called it. Raw bytes leave as text through Hex, while password hashes come
 * from libsodium as text already.
 */
#include "platform/digest.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace corvane {

namespace {

void StartSodium() {
  // Safe to call from several threads and more than once.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

std::string Hex(const unsigned char* bytes, size_t n) {
  // sodium_bin2hex also writes a terminating NUL: 32 bytes need 65 characters here, and pop_back
  // leaves 64.
  std::string hex(n * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, n);
  hex.pop_back();
  return hex;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  StartSodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return Hex(digest, sizeof digest);
}

struct Sha256::State {
  crypto_hash_sha256_state s;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  StartSodium();
  crypto_hash_sha256_init(&state_->s);
}

Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
  crypto_hash_sha256_update(&state_->s, reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size());
}

std::string Sha256::HexDigest() {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state_->s, digest);
  // A finished state takes no more input, so it is set up again for the next Update.
  crypto_hash_sha256_init(&state_->s);
  return Hex(digest, sizeof digest);
}

std::string RandomHex(size_t bytes) {
  StartSodium();
  std::vector<unsigned char> random(bytes);
  randombytes_buf(random.data(), random.size());
  return Hex(random.data(), random.size());
}

bool SameSecret(std::string_view a, std::string_view b) {
  StartSodium();
  // sodium_memcmp reads a.size() bytes from both sides, so the lengths must agree first; unequal
  // lengths return early.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string HashPassword(std::string_view password) {
  StartSodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("not enough memory to hash the password");
  // The text holds its own random salt, so hashing one password twice gives different strings:
  // check with PasswordMatches, not by comparing hashes.
  return hash;
}

bool PasswordMatches(const std::string& hash, std::string_view password) {
  StartSodium();
  // An empty hash matches no password.
  return !hash.empty() &&
         crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace corvane
