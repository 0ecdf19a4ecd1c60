/*
 * Keeps one OpenSSL digest context that is started by the constructor, fed by Update, and finished
 * and restarted by HexDigest, so one object can hash several inputs in turn.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace corvane {

namespace {

EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

void Start(EVP_MD_CTX* ctx) {
  if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 cannot start");
}

}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_) throw std::bad_alloc();
  Start(Ctx(ctx_));
}

Sha256::~Sha256() { EVP_MD_CTX_free(Ctx(ctx_)); }

void Sha256::Update(std::string_view bytes) {
  // An empty view may hold a null pointer, and it would not change the digest anyway.
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(Ctx(ctx_), bytes.data(), bytes.size()) != 1)
    throw std::runtime_error("SHA-256 cannot take more bytes");
}

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(Ctx(ctx_), digest, &length) != 1)
    throw std::runtime_error("SHA-256 cannot finish");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xA7 becomes "a7", and SHA-256's 32 bytes become 64 digits.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  // A finished context takes no more bytes until it is initialised again.
  Start(Ctx(ctx_));
  return hex;
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.HexDigest();
}

}  // namespace corvane
