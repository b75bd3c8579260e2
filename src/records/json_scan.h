#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Byte scans over string contents, eight bytes at a time. The writer and the
// reader spend nearly all their time inside long clean runs (a document's
// Base64 text), so the runs are found a word at a time and copied in bulk.
namespace velloran::records::detail {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// High bit set in every byte of `word` that is below `n` (n <= 128); exact
// for the lowest flagged byte, which is all the scans need.
constexpr std::uint64_t bytes_below(std::uint64_t word, std::uint8_t n) {
  return (word - kOnes * n) & ~word & kHighs;
}

constexpr std::uint64_t bytes_equal(std::uint64_t word, std::uint8_t c) { return bytes_below(word ^ (kOnes * c), 1); }

inline std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  // The scans take the lowest flagged byte as the first one in memory.
  if constexpr (std::endian::native == std::endian::big) {
    word = std::byteswap(word);
  }
  return word;
}

// The first byte that a JSON string writer must escape: '"', '\\' or a
// control character below U+0020.
inline const char* find_escape_needed(const char* p, const char* end) {
  while (end - p >= 8) {
    const std::uint64_t word = load_word(p);
    const std::uint64_t hits = bytes_below(word, 0x20) | bytes_equal(word, '"') | bytes_equal(word, '\\');
    if (hits != 0) {
      return p + std::countr_zero(hits) / 8;
    }
    p += 8;
  }
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\') {
      return p;
    }
    ++p;
  }
  return end;
}

// The first byte that a JSON string reader must look at: as above, or any
// byte of a multi-byte UTF-8 sequence (checked for validity by the caller).
inline const char* find_string_special(const char* p, const char* end) {
  while (end - p >= 8) {
    const std::uint64_t word = load_word(p);
    const std::uint64_t hits =
        bytes_below(word, 0x20) | bytes_equal(word, '"') | bytes_equal(word, '\\') | (word & kHighs);
    if (hits != 0) {
      return p + std::countr_zero(hits) / 8;
    }
    p += 8;
  }
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
      return p;
    }
    ++p;
  }
  return end;
}

}  // namespace velloran::records::detail
