#include "crypto/aes_gcm.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>

namespace velloran::crypto::detail {

// A keyed context that is only ever copied, never run: running it would
// store the nonce and running state in it. Copying (the provider's dupctx)
// only reads it, which is safe from any number of threads.
struct CipherContext {
  explicit CipherContext(EVP_CIPHER_CTX* ctx) : keyed(ctx) {}
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
  // Frees the provider context, which wipes the key schedule it held.
  ~CipherContext() { EVP_CIPHER_CTX_free(keyed); }

  EVP_CIPHER_CTX* keyed;
};

namespace {
// EVP lengths are int; larger pieces go through in parts.
constexpr std::size_t kPart = std::size_t{1} << 30;
}  // namespace

std::shared_ptr<const CipherContext> make_cipher_context(std::span<const std::uint8_t, 32> key) {
  EVP_CIPHER* aes_gcm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  if (aes_gcm == nullptr) {
    return nullptr;
  }
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const bool keyed = ctx != nullptr && EVP_CipherInit_ex(ctx, aes_gcm, nullptr, key.data(), nullptr, 1) == 1;
  EVP_CIPHER_free(aes_gcm);  // the context holds its own reference
  if (!keyed) {
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
  }
  return std::make_shared<const CipherContext>(ctx);
}

// Frees the copy, wiping the key schedule it held.
void GcmStream::Free::operator()(evp_cipher_ctx_st* ctx) const { EVP_CIPHER_CTX_free(ctx); }

std::optional<GcmStream> GcmStream::start(const CipherContext& cipher,
                                          std::span<const std::uint8_t, kNonceLength> nonce, bool encrypt) {
  GcmStream stream(EVP_CIPHER_CTX_new());
  if (!stream.ctx_ || EVP_CIPHER_CTX_copy(stream.ctx_.get(), cipher.keyed) != 1 ||
      EVP_CipherInit_ex(stream.ctx_.get(), nullptr, nullptr, nullptr, nonce.data(), encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  return stream;
}

bool GcmStream::add_aad(std::span<const std::uint8_t> aad) { return update(aad, nullptr); }

bool GcmStream::update(std::span<const std::uint8_t> in, std::uint8_t* out) {
  if (out != nullptr) {
    length_ += in.size();
    if (length_ > kMaxMessageLength) {
      return false;
    }
  }
  while (!in.empty()) {
    const std::size_t part = std::min(in.size(), kPart);
    int written = 0;
    if (EVP_CipherUpdate(ctx_.get(), out, &written, in.data(), static_cast<int>(part)) != 1 ||
        (out != nullptr && static_cast<std::size_t>(written) != part)) {
      return false;
    }
    in = in.subspan(part);
    if (out != nullptr) {
      out += part;
    }
  }
  return true;
}

bool GcmStream::finish_seal(std::span<std::uint8_t, kTagLength> tag) {
  std::uint8_t tail[16];
  int tail_length = 0;
  return EVP_EncryptFinal_ex(ctx_.get(), tail, &tail_length) == 1 && tail_length == 0 &&
         EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLength), tag.data()) == 1;
}

bool GcmStream::finish_open(std::span<const std::uint8_t, kTagLength> tag) {
  std::uint8_t tail[16];
  int tail_length = 0;
  // The final step compares the tags with CRYPTO_memcmp, in constant time.
  return EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLength),
                             const_cast<std::uint8_t*>(tag.data())) == 1 &&
         EVP_DecryptFinal_ex(ctx_.get(), tail, &tail_length) == 1 && tail_length == 0;
}

bool gcm_seal(const CipherContext& cipher, std::span<const std::uint8_t, kNonceLength> nonce,
              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext,
              std::uint8_t* ciphertext, std::span<std::uint8_t, kTagLength> tag) {
  auto stream = GcmStream::start(cipher, nonce, true);
  return stream && stream->add_aad(aad) && stream->update(plaintext, ciphertext) && stream->finish_seal(tag);
}

bool gcm_open(const CipherContext& cipher, std::span<const std::uint8_t, kNonceLength> nonce,
              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> ciphertext,
              std::span<const std::uint8_t, kTagLength> tag, std::uint8_t* plaintext) {
  auto stream = GcmStream::start(cipher, nonce, false);
  const bool authentic =
      stream && stream->add_aad(aad) && stream->update(ciphertext, plaintext) && stream->finish_open(tag);
  if (!authentic && !ciphertext.empty()) {
    OPENSSL_cleanse(plaintext, ciphertext.size());
  }
  return authentic;
}

std::optional<std::vector<std::uint8_t>> aes256_gcm_seal(std::span<const std::uint8_t, 32> key,
                                                         std::span<const std::uint8_t, kNonceLength> nonce,
                                                         std::span<const std::uint8_t> aad,
                                                         std::span<const std::uint8_t> plaintext) {
  const auto cipher = make_cipher_context(key);
  std::vector<std::uint8_t> sealed(plaintext.size() + kTagLength);
  if (!cipher ||
      !gcm_seal(*cipher, nonce, aad, plaintext, sealed.data(),
                std::span<std::uint8_t, kTagLength>(sealed.data() + plaintext.size(), kTagLength))) {
    return std::nullopt;
  }
  return sealed;
}

std::optional<std::vector<std::uint8_t>> aes256_gcm_open(std::span<const std::uint8_t, 32> key,
                                                         std::span<const std::uint8_t, kNonceLength> nonce,
                                                         std::span<const std::uint8_t> aad,
                                                         std::span<const std::uint8_t> sealed) {
  if (sealed.size() < kTagLength) {
    return std::nullopt;
  }
  const auto cipher = make_cipher_context(key);
  const std::size_t n = sealed.size() - kTagLength;
  std::vector<std::uint8_t> plaintext(n);
  if (!cipher || !gcm_open(*cipher, nonce, aad, sealed.first(n), sealed.subspan(n).first<kTagLength>(),
                           plaintext.data())) {
    return std::nullopt;
  }
  return plaintext;
}

}  // namespace velloran::crypto::detail
