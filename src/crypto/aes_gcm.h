#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct evp_cipher_ctx_st;

// AES-256-GCM (NIST SP 800-38D) with a 96-bit nonce and a full 16-byte tag,
// on OpenSSL's EVP interface (processor AES and carry-less multiply where the
// processor has them).
namespace velloran::crypto::detail {

inline constexpr std::size_t kNonceLength = 12;
inline constexpr std::size_t kTagLength = 16;
// GCM's own bound for one message: 2^39 - 256 bits. Past it the 32-bit block
// counter would wrap and reuse key stream.
inline constexpr std::uint64_t kMaxMessageLength = (std::uint64_t{1} << 36) - 32;

// The expanded key and GHASH subkey, ready to run. Read-only once built: every
// operation works on its own copy, so one context serves any number of
// threads at once.
struct KeyedCipher;

// Wipes what key handling leaves behind on the calling thread: the stack
// below the caller and the vector registers.
void scrub_cipher_traces();

// Null only if the library cannot allocate.
[[nodiscard]] std::shared_ptr<const KeyedCipher> make_keyed_cipher(std::span<const std::uint8_t, 32> key);

// One message being sealed or opened, on its own copy of the keyed context.
// Pieces go through `update` in order; the output of each is as long as its
// input.
class GcmStream {
 public:
  [[nodiscard]] static std::optional<GcmStream> start(const KeyedCipher& cipher,
                                                      std::span<const std::uint8_t, kNonceLength> nonce,
                                                      bool encrypt);
  GcmStream(GcmStream&&) noexcept = default;
  GcmStream& operator=(GcmStream&&) noexcept = default;

  [[nodiscard]] bool add_aad(std::span<const std::uint8_t> aad);
  [[nodiscard]] bool update(std::span<const std::uint8_t> in, std::uint8_t* out);
  // Sealing: the tag of everything passed through.
  [[nodiscard]] bool finish_seal(std::span<std::uint8_t, kTagLength> tag);
  // Opening: whether the tag matches, compared in constant time.
  [[nodiscard]] bool finish_open(std::span<const std::uint8_t, kTagLength> tag);

 private:
  struct Free {
    void operator()(evp_cipher_ctx_st* ctx) const;
  };
  explicit GcmStream(evp_cipher_ctx_st* ctx) : ctx_(ctx) {}
  std::unique_ptr<evp_cipher_ctx_st, Free> ctx_;
  std::uint64_t length_ = 0;
};

// Encrypts `plaintext` into `ciphertext` (same length) and writes the tag.
[[nodiscard]] bool gcm_seal(const KeyedCipher& cipher, std::span<const std::uint8_t, kNonceLength> nonce,
                            std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext,
                            std::uint8_t* ciphertext, std::span<std::uint8_t, kTagLength> tag);

// Decrypts into `plaintext` (same length as the ciphertext, and may be the
// ciphertext itself: it is decrypted in place) and checks the tag
// in constant time. On a mismatch the output is wiped before returning false,
// so no unauthenticated byte stays behind.
[[nodiscard]] bool gcm_open(const KeyedCipher& cipher, std::span<const std::uint8_t, kNonceLength> nonce,
                            std::span<const std::uint8_t> aad, std::span<const std::uint8_t> ciphertext,
                            std::span<const std::uint8_t, kTagLength> tag, std::uint8_t* plaintext);

}  // namespace velloran::crypto::detail
