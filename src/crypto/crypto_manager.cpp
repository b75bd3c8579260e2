#include "crypto/crypto_manager.h"

#include <openssl/crypto.h>

#include <array>
#include <vector>

#include "crypto/aes_gcm.h"
#include "crypto/base64.h"
#include "crypto/key_derivation.h"
#include "crypto/random.h"
#include "crypto/utf8.h"

namespace velloran::crypto {

namespace {
constexpr const char* kInvalidNonceLengthText = "invalid nonce length";
}  // namespace

std::expected<CryptoManager, CryptoError> CryptoManager::create(std::string_view password) {
  const DerivedKey key = derive_key(password);
  auto cipher = detail::make_cipher_context(key.bytes());
  if (!cipher) {
    return std::unexpected(CryptoError::encryption(kCipherFailureText));
  }
  return CryptoManager(std::move(cipher));
}

std::expected<records::EncryptedData, CryptoError> CryptoManager::encrypt(
    std::span<const std::uint8_t> plaintext) const {
  if (plaintext.size() > detail::kMaxMessageLength) {
    return std::unexpected(CryptoError::encryption(kCipherFailureText));
  }
  std::array<std::uint8_t, detail::kNonceLength> nonce;
  random_bytes(nonce);
  const std::size_t n = plaintext.size();
  std::vector<std::uint8_t> sealed(n + detail::kTagLength);
  if (!detail::gcm_seal(*cipher_, nonce, {}, plaintext, sealed.data(),
                        std::span<std::uint8_t, detail::kTagLength>(sealed.data() + n, detail::kTagLength))) {
    return std::unexpected(CryptoError::encryption(kCipherFailureText));
  }
  return records::EncryptedData{.data = base64_encode(sealed), .nonce = base64_encode(nonce)};
}

std::expected<records::EncryptedData, CryptoError> CryptoManager::encrypt(std::string_view plaintext) const {
  return encrypt(std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()));
}

std::expected<std::string, CryptoError> CryptoManager::decrypt(const records::EncryptedData& envelope) const {
  auto nonce = base64_decode(envelope.nonce);
  if (!nonce) {
    return std::unexpected(CryptoError::decryption(std::move(nonce.error())));
  }
  auto sealed = base64_decode(envelope.data);
  if (!sealed) {
    return std::unexpected(CryptoError::decryption(std::move(sealed.error())));
  }
  if (nonce->size() != detail::kNonceLength) {
    return std::unexpected(CryptoError::decryption(kInvalidNonceLengthText));
  }
  if (sealed->size() < detail::kTagLength) {
    return std::unexpected(CryptoError::decryption(kCipherFailureText));
  }
  const std::size_t n = sealed->size() - detail::kTagLength;
  const std::span<const std::uint8_t> bytes(*sealed);
  // Decrypted straight into the result; gcm_open wipes it again unless the
  // tag matched, so nothing unauthenticated ever leaves this function.
  std::string plaintext(n, '\0');
  if (!detail::gcm_open(*cipher_, std::span<const std::uint8_t, detail::kNonceLength>(*nonce), {},
                        bytes.first(n), bytes.subspan(n).first<detail::kTagLength>(),
                        reinterpret_cast<std::uint8_t*>(plaintext.data()))) {
    return std::unexpected(CryptoError::decryption(kCipherFailureText));
  }
  if (auto text = check_utf8({reinterpret_cast<const std::uint8_t*>(plaintext.data()), n}); !text) {
    OPENSSL_cleanse(plaintext.data(), n);
    return std::unexpected(CryptoError::decryption(std::move(text.error())));
  }
  return plaintext;
}

}  // namespace velloran::crypto
