#include "records/json_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELLORAN_SCAN_X86 1
#endif

// Every path flags the same bytes. The vector paths lean on one signed
// comparison: as signed bytes, both the control characters and every byte
// of 0x80 or more are below 0x20, so "below 0x20" is one instruction for the
// reader; the writer then drops the bytes whose top bit is set.
namespace velloran::records::detail {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// High bit set in the lowest byte of `word` below `n` (n <= 128); bytes
// above a flagged one may be flagged wrongly, which no caller looks at.
constexpr std::uint64_t bytes_below(std::uint64_t word, std::uint8_t n) {
  return (word - kOnes * n) & ~word & kHighs;
}

constexpr std::uint64_t bytes_equal(std::uint64_t word, std::uint8_t c) {
  return bytes_below(word ^ (kOnes * c), 1);
}

template <bool kWithHigh>
bool is_special(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\' || (kWithHigh && c >= 0x80);
}

// Eight bytes a step, then byte by byte.
template <bool kWithHigh>
const char* scan_words(const char* p, const char* end) {
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
      word = std::byteswap(word);
    }
    std::uint64_t hits = bytes_below(word, 0x20) | bytes_equal(word, '"') | bytes_equal(word, '\\');
    if constexpr (kWithHigh) {
      hits |= word & kHighs;
    }
    if (hits != 0) {
      return p + std::countr_zero(hits) / 8;
    }
    p += 8;
  }
  for (; p < end; ++p) {
    if (is_special<kWithHigh>(static_cast<unsigned char>(*p))) {
      return p;
    }
  }
  return end;
}

#if defined(VELLORAN_SCAN_X86)

template <bool kWithHigh>
__m128i flags16(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i below = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  const __m128i low = kWithHigh ? below : _mm_andnot_si128(v, below);
  return _mm_or_si128(
      low, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
}

// Also the tail of the AVX2 scan, so every path runs on every processor.
template <bool kWithHigh>
const char* scan_sse2(const char* p, const char* end) {
  while (end - p >= 16) {
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(flags16<kWithHigh>(p))); mask != 0) {
      return p + std::countr_zero(mask);
    }
    p += 16;
  }
  return scan_words<kWithHigh>(p, end);
}

template <bool kWithHigh>
__attribute__((target("avx2"))) std::uint32_t mask32(const char* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i below = _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v);
  const __m256i low = kWithHigh ? below : _mm256_andnot_si256(v, below);
  const __m256i flagged = _mm256_or_si256(low, _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')),
                                                               _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(flagged));
}

template <bool kWithHigh>
__attribute__((target("avx2"))) const char* scan_avx2(const char* p, const char* end) {
  while (end - p >= 64) {
    const std::uint64_t mask =
        mask32<kWithHigh>(p) | (static_cast<std::uint64_t>(mask32<kWithHigh>(p + 32)) << 32);
    if (mask != 0) {
      return p + std::countr_zero(mask);
    }
    p += 64;
  }
  return scan_sse2<kWithHigh>(p, end);
}

bool has_avx2() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported;
}

template <bool kWithHigh>
const char* scan(const char* p, const char* end) {
  return has_avx2() ? scan_avx2<kWithHigh>(p, end) : scan_sse2<kWithHigh>(p, end);
}

#else

template <bool kWithHigh>
const char* scan(const char* p, const char* end) {
  return scan_words<kWithHigh>(p, end);
}

#endif

}  // namespace

const char* find_escape_needed(const char* p, const char* end) { return scan<false>(p, end); }

const char* find_string_special(const char* p, const char* end) { return scan<true>(p, end); }

}  // namespace velloran::records::detail
