#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "crypto/crypto_error.h"
#include "crypto/key_derivation.h"
#include "records/records.h"

namespace velloran::crypto {

namespace detail {
struct KeyedCipher;
}

// The AES-256-GCM cipher keyed from a password. Immutable once built and
// cheap to copy (copies share the read-only key schedule); holds neither the
// password nor the raw key. encrypt/decrypt may run on any thread at once.
class CryptoManager {
 public:
  // CryptoManager::new: derives the key and builds the cipher. Fails only if
  // the cipher library cannot allocate.
  [[nodiscard]] static std::expected<CryptoManager, CryptoError> create(std::string_view password);
  // The same cipher from a key already derived (the caller keeps and wipes
  // the key), so that one derivation can serve the verifier and the manager.
  [[nodiscard]] static std::expected<CryptoManager, CryptoError> from_key(const DerivedKey& key);

  // Seals the bytes with a fresh 12-byte random nonce, no associated data and
  // a 16-byte tag after the ciphertext. Fails, with the cipher's failure
  // text, only for a plaintext beyond GCM's limit of 2^36 - 32 bytes.
  [[nodiscard]] std::expected<records::EncryptedData, CryptoError> encrypt(
      std::span<const std::uint8_t> plaintext) const;
  [[nodiscard]] std::expected<records::EncryptedData, CryptoError> encrypt(std::string_view plaintext) const;
  // encrypt, writing the envelope's data text to `data_out`, which has room
  // for sealed_text_length(plaintext.size()) characters, wherever the caller
  // wants it (inside a reply's text, say); answers the nonce's text.
  [[nodiscard]] std::expected<std::string, CryptoError> encrypt_into(std::span<const std::uint8_t> plaintext,
                                                                     char* data_out) const;
  // How long the data text of an envelope of n bytes is.
  [[nodiscard]] static std::size_t sealed_text_length(std::size_t n);

  // Opens the envelope into UTF-8 text. Every failure is a Decryption error,
  // checked in this order: the nonce's Base64 text, the data's Base64 text
  // (the decoder's words), a nonce that is not 12 bytes ("invalid nonce
  // length"), data shorter than a tag or a tag that does not match (the
  // cipher's failure text), a plaintext that is not UTF-8 (the check's words).
  [[nodiscard]] std::expected<std::string, CryptoError> decrypt(const records::EncryptedData& envelope) const;
  // The same from the envelope's two Base64 texts wherever they are (a
  // database row's text, say), so that they need not be copied first.
  [[nodiscard]] std::expected<std::string, CryptoError> decrypt(std::string_view data,
                                                                std::string_view nonce) const;

 private:
  explicit CryptoManager(std::shared_ptr<const detail::KeyedCipher> cipher) : cipher_(std::move(cipher)) {}

  std::shared_ptr<const detail::KeyedCipher> cipher_;
};

}  // namespace velloran::crypto
