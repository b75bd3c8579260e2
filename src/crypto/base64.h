#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Standard Base64 (RFC 4648 section 4) with "=" padding; the decoder is
// strict: no white space, canonical padding, no stray bits.
namespace velloran::crypto {

[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
// Errors: "Invalid symbol 10, offset 4.", "Invalid input length: N",
// "Invalid last symbol 66, offset 3.", "Invalid padding".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace velloran::crypto
