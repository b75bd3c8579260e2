#include "crypto/aes_gcm.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velloran::crypto::detail {

// A keyed context that is only ever copied, never run: running it would
// store the nonce and running state in it. Copying (the provider's dupctx)
// only reads it, which is safe from any number of threads.
struct KeyedCipher {
  explicit KeyedCipher(EVP_CIPHER_CTX* ctx) : keyed(ctx) {}
  KeyedCipher(const KeyedCipher&) = delete;
  KeyedCipher& operator=(const KeyedCipher&) = delete;
  // Frees the provider context, which wipes the key schedule it held.
  ~KeyedCipher() { EVP_CIPHER_CTX_free(keyed); }

  EVP_CIPHER_CTX* keyed;
};

namespace {
// EVP lengths are int; larger pieces go through in parts.
constexpr std::size_t kPart = std::size_t{1} << 30;

// How deep below its caller the cipher library's frames reach, with room.
constexpr std::size_t kScrubbedStack = 32 * 1024;

#if defined(__x86_64__)
__attribute__((target("avx512f"))) void zero_vector_registers_avx512() {
  _mm256_zeroall();
  asm volatile(
      "vpxord %%zmm16, %%zmm16, %%zmm16\n vpxord %%zmm17, %%zmm17, %%zmm17\n"
      "vpxord %%zmm18, %%zmm18, %%zmm18\n vpxord %%zmm19, %%zmm19, %%zmm19\n"
      "vpxord %%zmm20, %%zmm20, %%zmm20\n vpxord %%zmm21, %%zmm21, %%zmm21\n"
      "vpxord %%zmm22, %%zmm22, %%zmm22\n vpxord %%zmm23, %%zmm23, %%zmm23\n"
      "vpxord %%zmm24, %%zmm24, %%zmm24\n vpxord %%zmm25, %%zmm25, %%zmm25\n"
      "vpxord %%zmm26, %%zmm26, %%zmm26\n vpxord %%zmm27, %%zmm27, %%zmm27\n"
      "vpxord %%zmm28, %%zmm28, %%zmm28\n vpxord %%zmm29, %%zmm29, %%zmm29\n"
      "vpxord %%zmm30, %%zmm30, %%zmm30\n vpxord %%zmm31, %%zmm31, %%zmm31\n" ::
          : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26",
            "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
}

__attribute__((target("avx"))) void zero_vector_registers_avx() { _mm256_zeroall(); }

void zero_vector_registers_sse() {
  asm volatile(
      "pxor %%xmm0, %%xmm0\n pxor %%xmm1, %%xmm1\n pxor %%xmm2, %%xmm2\n pxor %%xmm3, %%xmm3\n"
      "pxor %%xmm4, %%xmm4\n pxor %%xmm5, %%xmm5\n pxor %%xmm6, %%xmm6\n pxor %%xmm7, %%xmm7\n"
      "pxor %%xmm8, %%xmm8\n pxor %%xmm9, %%xmm9\n pxor %%xmm10, %%xmm10\n pxor %%xmm11, %%xmm11\n"
      "pxor %%xmm12, %%xmm12\n pxor %%xmm13, %%xmm13\n pxor %%xmm14, %%xmm14\n pxor %%xmm15, %%xmm15\n" ::
          : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
            "xmm12", "xmm13", "xmm14", "xmm15");
}
#endif

void zero_vector_registers() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f")) {
    zero_vector_registers_avx512();
  } else if (__builtin_cpu_supports("avx")) {
    zero_vector_registers_avx();
  } else {
    zero_vector_registers_sse();
  }
#endif
}
}  // namespace

// The AES code keeps round keys in vector registers and spills pieces of
// them to its stack frames; neither is wiped by the library. Left there they
// outlive the key (a core dump shows them), one more copy per thread that
// ever ran a message.
[[gnu::noinline]] void scrub_cipher_traces() {
  unsigned char below[kScrubbedStack];
  OPENSSL_cleanse(below, sizeof below);
  zero_vector_registers();
}

std::shared_ptr<const KeyedCipher> make_keyed_cipher(std::span<const std::uint8_t, 32> key) {
  EVP_CIPHER* aes_gcm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  if (aes_gcm == nullptr) {
    return nullptr;
  }
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const bool keyed = ctx != nullptr && EVP_CipherInit_ex(ctx, aes_gcm, nullptr, key.data(), nullptr, 1) == 1;
  EVP_CIPHER_free(aes_gcm);  // the context holds its own reference
  scrub_cipher_traces();
  if (!keyed) {
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
  }
  return std::make_shared<const KeyedCipher>(ctx);
}

// Frees the copy, wiping the key schedule it held, and whatever the message
// left of the key on this thread.
void GcmStream::Free::operator()(evp_cipher_ctx_st* ctx) const {
  EVP_CIPHER_CTX_free(ctx);
  scrub_cipher_traces();
}

std::optional<GcmStream> GcmStream::start(const KeyedCipher& cipher,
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

bool gcm_seal(const KeyedCipher& cipher, std::span<const std::uint8_t, kNonceLength> nonce,
              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext,
              std::uint8_t* ciphertext, std::span<std::uint8_t, kTagLength> tag) {
  auto stream = GcmStream::start(cipher, nonce, true);
  return stream && stream->add_aad(aad) && stream->update(plaintext, ciphertext) && stream->finish_seal(tag);
}

bool gcm_open(const KeyedCipher& cipher, std::span<const std::uint8_t, kNonceLength> nonce,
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

}  // namespace velloran::crypto::detail
