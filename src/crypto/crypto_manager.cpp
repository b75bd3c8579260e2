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
  return from_key(derive_key(password));
}

std::expected<CryptoManager, CryptoError> CryptoManager::from_key(const DerivedKey& key) {
  auto cipher = detail::make_cipher_context(key.bytes());
  if (!cipher) {
    return std::unexpected(CryptoError::encryption(kCipherFailureText));
  }
  return CryptoManager(std::move(cipher));
}

std::expected<records::EncryptedData, CryptoError> CryptoManager::encrypt(
    std::span<const std::uint8_t> plaintext) const {
  const std::size_t n = plaintext.size();
  if (n > detail::kMaxMessageLength) {
    return std::unexpected(CryptoError::encryption(kCipherFailureText));
  }
  std::array<std::uint8_t, detail::kNonceLength> nonce;
  random_bytes(nonce);
  auto stream = detail::GcmStream::start(*cipher_, nonce, true);
  if (!stream) {
    return std::unexpected(CryptoError::encryption(kCipherFailureText));
  }
  // The ciphertext goes to Base64 a piece at a time while the piece is still
  // in cache, never as a whole second copy of the payload. Pieces are a
  // multiple of 3 bytes, so their encodings join into that of the whole.
  constexpr std::size_t kPiece = 12 * 1024;
  std::array<std::uint8_t, kPiece + detail::kTagLength> piece;
  std::string data(detail::base64_encoded_length(n + detail::kTagLength), '\0');
  char* out = data.data();
  bool sealed = true;
  std::size_t done = 0;
  for (; n - done > kPiece && sealed; done += kPiece, out += detail::base64_encoded_length(kPiece)) {
    sealed = stream->update(plaintext.subspan(done, kPiece), piece.data());
    detail::base64_encode_to(std::span(piece).first(kPiece), out);
  }
  const std::size_t rest = n - done;
  sealed = sealed && stream->update(plaintext.subspan(done), piece.data()) &&
           stream->finish_seal(std::span(piece).subspan(rest).first<detail::kTagLength>());
  detail::base64_encode_to(std::span(piece).first(rest + detail::kTagLength), out);
  if (!sealed) {
    return std::unexpected(CryptoError::encryption(kCipherFailureText));
  }
  return records::EncryptedData{.data = std::move(data), .nonce = base64_encode(nonce)};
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
