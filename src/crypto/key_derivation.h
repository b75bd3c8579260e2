#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace velloran::crypto {

inline constexpr int kPbkdf2Iterations = 100'000;
inline constexpr std::size_t kKeyLength = 32;

// The fixed application salt compiled into this build.
[[nodiscard]] std::string_view application_salt();

// A derived key; its bytes are wiped when it goes, and when it is moved from.
class DerivedKey {
 public:
  DerivedKey() = default;
  DerivedKey(const DerivedKey&) = delete;
  DerivedKey& operator=(const DerivedKey&) = delete;
  DerivedKey(DerivedKey&& other) noexcept;
  DerivedKey& operator=(DerivedKey&& other) noexcept;
  ~DerivedKey();

  [[nodiscard]] std::array<std::uint8_t, kKeyLength>& bytes() { return bytes_; }
  [[nodiscard]] const std::array<std::uint8_t, kKeyLength>& bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, kKeyLength> bytes_{};
};

// PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes with the application salt,
// 100,000 iterations, 32 bytes. Cannot fail.
[[nodiscard]] DerivedKey derive_key(std::string_view password);

namespace detail {
// SHA-256 (FIPS 180-4). Aborts the process if the library cannot run it.
[[nodiscard]] std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);

// PBKDF2 (RFC 8018) with HMAC-SHA256, any salt, count and output length.
// Aborts the process if the library cannot run it (out of memory): a key must
// never silently be something else.
void pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, int iterations,
                        std::span<std::uint8_t> out);
}  // namespace detail

}  // namespace velloran::crypto
