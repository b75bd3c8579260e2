#include "crypto/crypto_manager.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <vector>

#include "crypto/aes_gcm.h"
#include "crypto/base64.h"
#include "crypto/key_derivation.h"
#include "crypto/random.h"
#include "crypto/utf8.h"
#include "text/large_text.h"

namespace velloran::crypto {

namespace {
constexpr const char* kInvalidNonceLengthText = "invalid nonce length";
}  // namespace

std::expected<CryptoManager, CryptoError> CryptoManager::create(std::string_view password) {
  return from_key(derive_key(password));
}

std::expected<CryptoManager, CryptoError> CryptoManager::from_key(const DerivedKey& key) {
  auto cipher = detail::make_keyed_cipher(key.bytes());
  if (!cipher) {
    return std::unexpected(CryptoError::encryption(kCipherFailureText));
  }
  return CryptoManager(std::move(cipher));
}

std::size_t CryptoManager::sealed_text_length(std::size_t n) {
  return detail::base64_encoded_length(n + detail::kTagLength);
}

std::expected<records::EncryptedData, CryptoError> CryptoManager::encrypt(
    std::span<const std::uint8_t> plaintext) const {
  if (plaintext.size() > detail::kMaxMessageLength) {
    return std::unexpected(CryptoError::encryption(kCipherFailureText));
  }
  std::string data(sealed_text_length(plaintext.size()), '\0');
  auto nonce = encrypt_into(plaintext, data.data());
  if (!nonce) return std::unexpected(std::move(nonce.error()));
  return records::EncryptedData{.data = std::move(data), .nonce = std::move(*nonce)};
}

std::expected<std::string, CryptoError> CryptoManager::encrypt_into(std::span<const std::uint8_t> plaintext,
                                                                    char* data_out) const {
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
  char* out = data_out;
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
  return base64_encode(nonce);
}

std::expected<records::EncryptedData, CryptoError> CryptoManager::encrypt(std::string_view plaintext) const {
  return encrypt(std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()));
}

std::expected<std::string, CryptoError> CryptoManager::decrypt(const records::EncryptedData& envelope) const {
  return decrypt(envelope.data, envelope.nonce);
}

std::expected<std::string, CryptoError> CryptoManager::decrypt(std::string_view data,
                                                               std::string_view nonce_text) const {
  auto nonce = base64_decode(nonce_text);
  if (!nonce) {
    return std::unexpected(CryptoError::decryption(std::move(nonce.error())));
  }
  // The sealed bytes are decoded into the buffer that becomes the plaintext
  // and decrypted there in place: a large document is held once, not as
  // sealed bytes beside its plaintext. The decoder writes every byte, so the
  // buffer is not cleared first.
  const std::size_t sealed_size = detail::base64_decoded_length(data);
  std::string buffer;
  text::reserve_large(buffer, sealed_size);
  buffer.resize_and_overwrite(sealed_size, [](char*, std::size_t n) { return n; });
  auto* bytes = reinterpret_cast<std::uint8_t*>(buffer.data());
  if (auto decoded = detail::base64_decode_to(data, bytes); !decoded) {
    return std::unexpected(CryptoError::decryption(std::move(decoded.error())));
  }
  if (nonce->size() != detail::kNonceLength) {
    return std::unexpected(CryptoError::decryption(kInvalidNonceLengthText));
  }
  if (sealed_size < detail::kTagLength) {
    return std::unexpected(CryptoError::decryption(kCipherFailureText));
  }
  const std::size_t n = sealed_size - detail::kTagLength;
  std::array<std::uint8_t, detail::kTagLength> tag;
  std::copy_n(bytes + n, detail::kTagLength, tag.begin());
  // gcm_open wipes the buffer again unless the tag matched, so nothing
  // unauthenticated ever leaves this function.
  if (!detail::gcm_open(*cipher_, std::span<const std::uint8_t, detail::kNonceLength>(*nonce), {},
                        std::span<const std::uint8_t>(bytes, n), tag, bytes)) {
    return std::unexpected(CryptoError::decryption(kCipherFailureText));
  }
  buffer.resize(n);
  if (auto text = check_utf8({bytes, n}); !text) {
    OPENSSL_cleanse(buffer.data(), n);
    return std::unexpected(CryptoError::decryption(std::move(text.error())));
  }
  return buffer;
}

}  // namespace velloran::crypto
