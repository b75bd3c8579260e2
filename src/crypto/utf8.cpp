#include "crypto/utf8.h"

#include <cstring>

namespace velloran::crypto {

namespace {

struct LeadByte {
  std::size_t length;  // 0: the byte starts no sequence
  std::uint8_t second_min;
  std::uint8_t second_max;
};

// The range of the second byte is what excludes overlong forms (E0, F0),
// surrogates (ED) and code points above U+10FFFF (F4).
LeadByte classify(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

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
      if (word & 0x8080'8080'8080'8080) break;
      i += 8;
    }
    if (i == n) break;
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const LeadByte lead = classify(p[i]);
    if (lead.length == 0) {
      return std::unexpected(invalid_sequence(1, i));
    }
    for (std::size_t k = 1; k < lead.length; ++k) {
      if (i + k >= n) {
        return std::unexpected("incomplete utf-8 byte sequence from index " + std::to_string(i));
      }
      const std::uint8_t min = k == 1 ? lead.second_min : 0x80;
      const std::uint8_t max = k == 1 ? lead.second_max : 0xBF;
      if (p[i + k] < min || p[i + k] > max) {
        return std::unexpected(invalid_sequence(k, i));
      }
    }
    i += lead.length;
  }
  return {};
}

}  // namespace velloran::crypto
