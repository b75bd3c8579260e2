#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace velloran::crypto {

// Checks that the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF). Errors name the first bad sequence:
// "invalid utf-8 sequence of <n> bytes from index <i>", n being how many of
// its bytes form a valid start (at least 1), or "incomplete utf-8 byte
// sequence from index <i>" when the bytes end inside a sequence.
[[nodiscard]] std::expected<void, std::string> check_utf8(std::span<const std::uint8_t> bytes);

}  // namespace velloran::crypto
