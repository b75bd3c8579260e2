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

// The decoder reports the first of these that applies, checked in this order,
// so every text has exactly one error:
//  1. "Invalid symbol <byte>, offset <offset>." for the first byte, from the
//     left, that is neither in the alphabet nor part of the trailing run of
//     "=" (so a line break, or a "=" followed by anything but "=").
//  2. "Invalid input length: <count>" when the count of symbols before the
//     trailing "=" run leaves one symbol over a multiple of four: no encoding
//     has such a length. The count given is that number of symbols.
//  3. "Invalid padding" when the "=" run is not exactly what the symbols call
//     for (none after a whole group of four, "==" after two, "=" after three).
//  4. "Invalid last symbol <byte>, offset <offset>." when the last symbol
//     carries non-zero bits that encode no byte.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

namespace detail {
// The length of the encoding of n bytes.
[[nodiscard]] constexpr std::size_t base64_encoded_length(std::size_t n) { return (n + 2) / 3 * 4; }
// Writes the encoding of the bytes to `out` (base64_encoded_length of them).
// Encodings of pieces whose lengths are multiples of 3 join into the encoding
// of the whole.
void base64_encode_to(std::span<const std::uint8_t> bytes, char* out);
// How many bytes the text decodes to, should it be valid: what
// base64_decode_to writes.
[[nodiscard]] std::size_t base64_decoded_length(std::string_view text);
// base64_decode into `out`, with the same checks and texts; on an error the
// bytes written so far are left in `out`.
[[nodiscard]] std::expected<void, std::string> base64_decode_to(std::string_view text, std::uint8_t* out);
}  // namespace detail

}  // namespace velloran::crypto
