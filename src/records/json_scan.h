#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Byte scans over string contents, sixteen bytes at a time with SSE2 and
// eight at a time otherwise. The writer and the
// reader spend nearly all their time inside long clean runs (a document's
// Base64 text), so the runs are found a word at a time and copied in bulk.
namespace velloran::records::detail {

// How much of a long run is scanned before it is copied: small enough that
// the copy reads from cache rather than from memory a second time.
inline constexpr std::size_t kScanPiece = 64 * 1024;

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

#if defined(__SSE2__)
// Bytes flagged 0xFF among the sixteen at `p`: '"', '\\', a byte below 0x20
// and, when `with_high` is set, any byte of 0x80 or more.
template <bool with_high>
inline __m128i special_bytes16(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  const __m128i limit = _mm_set1_epi8(0x1F);
  const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, limit), limit);
  __m128i flagged = _mm_or_si128(_mm_or_si128(quote, backslash), control);
  if constexpr (with_high) {
    // The sign bit alone is what the mask reads.
    flagged = _mm_or_si128(flagged, v);
  }
  return flagged;
}

// The first flagged byte from `p` on, sixty-four bytes a step while no byte
// is flagged; `p` is left where the word scan should go on.
template <bool with_high>
inline const char* find_special_sse2(const char*& p, const char* end) {
  while (end - p >= 64) {
    const __m128i a = special_bytes16<with_high>(p);
    const __m128i b = special_bytes16<with_high>(p + 16);
    const __m128i c = special_bytes16<with_high>(p + 32);
    const __m128i d = special_bytes16<with_high>(p + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
      break;
    }
    p += 64;
  }
  while (end - p >= 16) {
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special_bytes16<with_high>(p))); mask != 0) {
      return p + std::countr_zero(mask);
    }
    p += 16;
  }
  return nullptr;
}
#endif

// The first byte that a JSON string writer must escape: '"', '\\' or a
// control character below U+0020.
inline const char* find_escape_needed(const char* p, const char* end) {
#if defined(__SSE2__)
  if (const char* found = find_special_sse2<false>(p, end)) {
    return found;
  }
#endif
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
#if defined(__SSE2__)
  if (const char* found = find_special_sse2<true>(p, end)) {
    return found;
  }
#endif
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
