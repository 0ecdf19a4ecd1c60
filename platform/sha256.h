// SHA-256 of bytes fed piece by piece (OpenSSL's libcrypto), as lowercase hex: files named by
// their content, so that two runs can tell a log changed although its name did not.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  // The digest of everything fed so far, 64 lowercase hex digits; the hasher starts afresh.
  std::string HexDigest();

 private:
  void* ctx_;  // EVP_MD_CTX, kept out of the header
};

// The digest of one piece of bytes.
std::string Sha256Hex(std::string_view bytes);

}  // namespace corvane
