#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace velloran::crypto {

// Checks that the bytes are UTF-8. Errors: "invalid utf-8 sequence of 1 bytes
// from index 3", "incomplete utf-8 byte sequence from index 5".
[[nodiscard]] std::expected<void, std::string> check_utf8(std::span<const std::uint8_t> bytes);

}  // namespace velloran::crypto
