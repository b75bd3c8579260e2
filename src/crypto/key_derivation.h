#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velloran::crypto {

inline constexpr int kPbkdf2Iterations = 100'000;
inline constexpr std::size_t kKeyLength = 32;

// The fixed application salt compiled into this build.
[[nodiscard]] std::string_view application_salt();

// A derived key; its bytes are wiped when it goes.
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

}  // namespace velloran::crypto
