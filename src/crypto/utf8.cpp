/*
 * Validates UTF-8 by skipping ASCII eight bytes at a time and reading every other sequence with
 * text::read_utf8_sequence. It stops at the first bad sequence with an error that names its index.
 */
#include "crypto/utf8.h"

#include <cstring>

#include "text/utf8.h"

namespace velloran::crypto {

namespace {

std::string invalid_sequence(std::size_t valid_prefix, std::size_t index) {
  return "invalid utf-8 sequence of " + std::to_string(valid_prefix) + " bytes from index " +
         std::to_string(index);
}

}  // namespace

std::expected<void, std::string> check_utf8(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Payloads are mostly ASCII JSON: skip eight plain bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      // A byte with its top bit set is not ASCII, so this word is handed to the sequence reader
      // below.
      if (word & 0x8080'8080'8080'8080) break;
      i += 8;
    }
    // All remaining bytes were ASCII.
    if (i == n) break;
    const text::Utf8Sequence sequence = text::read_utf8_sequence(p + i, n - i);
    if (!sequence.well_formed()) {
      if (sequence.length != 0 && i + sequence.taken == n) {
        return std::unexpected("incomplete utf-8 byte sequence from index " + std::to_string(i));
      }
      return std::unexpected(invalid_sequence(sequence.taken, i));
    }
    i += sequence.taken;
  }
  return {};
}

}  // namespace velloran::crypto
