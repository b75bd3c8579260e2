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

using RunningContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// EVP lengths are int; larger messages go through in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

RunningContext start(const CipherContext& cipher, std::span<const std::uint8_t, kNonceLength> nonce, int encrypt) {
  RunningContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CIPHER_CTX_copy(ctx.get(), cipher.keyed) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, nullptr, nonce.data(), encrypt) != 1) {
    ctx.reset();
  }
  return ctx;
}

bool run(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> in, std::uint8_t* out) {
  while (!in.empty()) {
    const std::size_t piece = std::min(in.size(), kPiece);
    int written = 0;
    if (EVP_CipherUpdate(ctx, out, &written, in.data(), static_cast<int>(piece)) != 1 ||
        (out != nullptr && static_cast<std::size_t>(written) != piece)) {
      return false;
    }
    in = in.subspan(piece);
    if (out != nullptr) {
      out += piece;
    }
  }
  return true;
}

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

bool gcm_seal(const CipherContext& cipher, std::span<const std::uint8_t, kNonceLength> nonce,
              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext,
              std::uint8_t* ciphertext, std::span<std::uint8_t, kTagLength> tag) {
  if (plaintext.size() > kMaxMessageLength) {
    return false;
  }
  const RunningContext ctx = start(cipher, nonce, 1);
  std::uint8_t tail[16];
  int tail_length = 0;
  return ctx && run(ctx.get(), aad, nullptr) && run(ctx.get(), plaintext, ciphertext) &&
         EVP_EncryptFinal_ex(ctx.get(), tail, &tail_length) == 1 && tail_length == 0 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLength), tag.data()) == 1;
}

bool gcm_open(const CipherContext& cipher, std::span<const std::uint8_t, kNonceLength> nonce,
              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> ciphertext,
              std::span<const std::uint8_t, kTagLength> tag, std::uint8_t* plaintext) {
  if (ciphertext.size() > kMaxMessageLength) {
    return false;
  }
  const RunningContext ctx = start(cipher, nonce, 0);
  std::uint8_t tail[16];
  int tail_length = 0;
  // The final step compares the tags with CRYPTO_memcmp, in constant time.
  const bool authentic =
      ctx &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLength),
                          const_cast<std::uint8_t*>(tag.data())) == 1 &&
      run(ctx.get(), aad, nullptr) && run(ctx.get(), ciphertext, plaintext) &&
      EVP_DecryptFinal_ex(ctx.get(), tail, &tail_length) == 1 && tail_length == 0;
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
  if (!cipher || !gcm_seal(*cipher, nonce, aad, plaintext, sealed.data(),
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
