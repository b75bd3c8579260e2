/*
 * Derives the key from a password by PBKDF2-HMAC-SHA256 with the salt fixed at build time. The key
 * lives in a DerivedKey whose bytes are wiped when it is destroyed or moved from. derive_key fills
 * a zeroed key in place and then calls scrub_cipher_traces. sha256 and the PBKDF2 wrapper abort
 * the process on library failure instead of returning.
 */
#include "crypto/key_derivation.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "crypto/aes_gcm.h"

#ifndef VELLORAN_APP_SALT
#error "VELLORAN_APP_SALT must be defined by the build"
#endif

namespace velloran::crypto {

std::string_view application_salt() { return VELLORAN_APP_SALT; }

// Copies the array and then wipes the source, so only the new object holds the key.
DerivedKey::DerivedKey(DerivedKey&& other) noexcept : bytes_(other.bytes_) {
  OPENSSL_cleanse(other.bytes_.data(), other.bytes_.size());
}

DerivedKey& DerivedKey::operator=(DerivedKey&& other) noexcept {
  // Self-move is skipped because wiping other would also wipe this key.
  if (this != &other) {
    bytes_ = other.bytes_;
    OPENSSL_cleanse(other.bytes_.data(), other.bytes_.size());
  }
  return *this;
}

DerivedKey::~DerivedKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

DerivedKey derive_key(std::string_view password) {
  DerivedKey key;
  detail::pbkdf2_hmac_sha256(password, application_salt(), kPbkdf2Iterations, key.bytes());
  detail::scrub_cipher_traces();
  return key;
}

namespace detail {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> digest{};
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, EVP_sha256(), nullptr) != 1) {
    std::fputs("velloran: SHA-256 failed\n", stderr);
    std::abort();
  }
  return digest;
}

void pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, int iterations,
                        std::span<std::uint8_t> out) {
  // The library takes lengths as int. HMAC replaces a key longer than its
  // block by the key's SHA-256 digest, so hashing first gives the same key.
  std::array<std::uint8_t, 32> digest{};
  // Only a password longer than INT_MAX bytes is hashed first; otherwise the int cast below would
  // cut its length short.
  if (password.size() > static_cast<std::size_t>(INT_MAX)) {
    digest = sha256({reinterpret_cast<const std::uint8_t*>(password.data()), password.size()});
    password = {reinterpret_cast<const char*>(digest.data()), digest.size()};
  }
  const int ok = PKCS5_PBKDF2_HMAC(
      password.data(), static_cast<int>(password.size()), reinterpret_cast<const unsigned char*>(salt.data()),
      static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()), out.data());
  // Wiped on every path, before the abort check; it holds zeros unless the password was hashed.
  OPENSSL_cleanse(digest.data(), digest.size());
  if (ok != 1) {
    std::fputs("velloran: PBKDF2-HMAC-SHA256 failed\n", stderr);
    std::abort();
  }
}

}  // namespace detail

}  // namespace velloran::crypto
