#pragma once

#include <string>
#include <utility>

namespace velloran::crypto {

// The error of every cryptographic operation; `display()` is its whole
// message wherever it is shown.
class CryptoError {
 public:
  enum class Kind { Encryption, Decryption, HashGeneration, HashVerification, InvalidKeyLength };

  static CryptoError encryption(std::string detail) { return {Kind::Encryption, std::move(detail)}; }
  static CryptoError decryption(std::string detail) { return {Kind::Decryption, std::move(detail)}; }
  static CryptoError hash_generation(std::string detail) { return {Kind::HashGeneration, std::move(detail)}; }
  static CryptoError hash_verification(std::string detail) {
    return {Kind::HashVerification, std::move(detail)};
  }
  static CryptoError invalid_key_length() { return {Kind::InvalidKeyLength, {}}; }

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] const std::string& detail() const { return detail_; }
  // "Encryption failed: ...", "Decryption failed: ...", ..., "Invalid key length".
  [[nodiscard]] std::string display() const;

  friend bool operator==(const CryptoError&, const CryptoError&) = default;

 private:
  CryptoError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;
};

// The one fixed text the authenticated cipher gives for every failure of its
// own (wrong key, damaged data, data too short for its tag, too long a
// plaintext).
inline constexpr const char* kCipherFailureText = "aead error";

}  // namespace velloran::crypto
