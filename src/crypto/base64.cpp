#include "crypto/base64.h"

#include <array>
#include <bit>
#include <cstring>

// VELLORAN_BASE64_PORTABLE builds the portable path alone, to test it on x86.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(VELLORAN_BASE64_PORTABLE)
#include <immintrin.h>
#define VELLORAN_BASE64_X86_SIMD 1
#endif

// Envelopes carry whole documents (a 10 MiB file is ~14 MB of Base64) and the
// codec runs on every one of them, so it must keep up with the cipher.
// The portable path is table-driven: the encoder turns 12 bits into two
// characters with one lookup; the decoder turns four characters into 24 bits
// with four lookups whose invalid marker survives the OR, so one test per
// group of four catches any bad symbol. On x86 processors with SSSE3 (and
// AVX2, for encoding) the bulk of the text goes 16 or 32 characters at a time
// through byte shuffles; the decoder leaves a block with a bad symbol to the
// portable path, which names it, so all paths give the same results and the
// same errors.
namespace velloran::crypto {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t kInvalid = 0xFF00'0000;

constexpr std::array<std::array<char, 2>, 4096> make_pair_table() {
  std::array<std::array<char, 2>, 4096> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  }
  return table;
}

// Value of each symbol shifted to its place in a group of four.
constexpr std::array<std::uint32_t, 256> make_decode_table(int shift) {
  std::array<std::uint32_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint32_t>(i) << shift;
  }
  return table;
}

constexpr auto kPairs = make_pair_table();
constexpr auto kDecode0 = make_decode_table(18);
constexpr auto kDecode1 = make_decode_table(12);
constexpr auto kDecode2 = make_decode_table(6);
constexpr auto kDecode3 = make_decode_table(0);

std::uint64_t load_big_endian_64(const std::uint8_t* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::little) {
    value = __builtin_bswap64(value);
  }
  return value;
}

void put_pair(char* out, std::uint32_t twelve_bits) { std::memcpy(out, kPairs[twelve_bits].data(), 2); }

std::string symbol_error(const char* what, unsigned char symbol, std::size_t offset) {
  return std::string(what) + std::to_string(symbol) + ", offset " + std::to_string(offset) + ".";
}

#ifdef VELLORAN_BASE64_X86_SIMD

// The feature test may run before the library's own start-up code has
// filled in the processor model, so it fills it in itself.
bool has_ssse3() {
  static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return supported;
}

bool has_avx2() {
  static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return supported;
}

// Lookup tables of 16 entries, indexed by a nibble.
using Nibbles = std::array<std::int8_t, 16>;

// Symbol classes by high nibble, one bit each: a byte is invalid when the
// class of its high nibble is set in the entry of its low nibble.
constexpr Nibbles make_class_of_high() {
  Nibbles table{};
  for (int h = 0; h < 16; ++h) table[h] = static_cast<std::int8_t>(h >= 2 && h <= 7 ? 1 << (h - 1) : 1);
  return table;
}
constexpr Nibbles make_invalid_classes_of_low() {
  constexpr Nibbles classes = make_class_of_high();
  Nibbles table{};
  for (int l = 0; l < 16; ++l) {
    int invalid = 0;
    for (int h = 0; h < 16; ++h) {
      if (kAlphabet.find(static_cast<char>(h << 4 | l)) == std::string_view::npos) invalid |= classes[h];
    }
    table[l] = static_cast<std::int8_t>(invalid);
  }
  return table;
}
// Value minus symbol for each high nibble; entry 1 serves "/", the one symbol
// whose offset differs from the rest of its nibble (it is looked up one lower).
constexpr Nibbles make_offsets() {
  Nibbles table{};
  table[1] = 63 - '/';
  table[2] = 62 - '+';
  table[3] = 52 - '0';
  table[4] = table[5] = 0 - 'A';
  table[6] = table[7] = 26 - 'a';
  return table;
}
// Character minus value, indexed as the encoder below reduces the values.
constexpr Nibbles make_encode_shifts() {
  Nibbles table{};
  table[0] = 'a' - 26;
  for (int i = 1; i <= 10; ++i) table[i] = '0' - 52;
  table[11] = '+' - 62;
  table[12] = '/' - 63;
  table[13] = 'A';
  return table;
}

constexpr Nibbles kClassOfHigh = make_class_of_high();
constexpr Nibbles kInvalidClassesOfLow = make_invalid_classes_of_low();
constexpr Nibbles kOffsets = make_offsets();
constexpr Nibbles kEncodeShifts = make_encode_shifts();

__attribute__((target("ssse3"))) __m128i load_table(const Nibbles& table) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data()));
}

// Encodes 12 bytes per step while 16 can be loaded; returns the bytes done.
__attribute__((target("ssse3"))) std::size_t encode_ssse3(const std::uint8_t* in, std::size_t n, char* out) {
  const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  const __m128i shifts = load_table(kEncodeShifts);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 12, out += 16) {
    // Each 32-bit lane holds one group of three bytes; two multiplications
    // move its four 6-bit fields into four bytes.
    const __m128i group = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), spread);
    const __m128i first_third =
        _mm_mulhi_epu16(_mm_and_si128(group, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
    const __m128i second_fourth =
        _mm_mullo_epi16(_mm_and_si128(group, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
    const __m128i values = _mm_or_si128(first_third, second_fourth);
    // 0..25 -> 13, 26..51 -> 0, 52..63 -> 1..12: the index of its shift.
    __m128i reduced = _mm_subs_epu8(values, _mm_set1_epi8(51));
    reduced =
        _mm_or_si128(reduced, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
    const __m128i symbols = _mm_add_epi8(values, _mm_shuffle_epi8(shifts, reduced));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), symbols);
  }
  return i;
}

// The same in both 128-bit halves: 24 bytes per step while 28 can be read.
__attribute__((target("avx2"))) std::size_t encode_avx2(const std::uint8_t* in, std::size_t n, char* out) {
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  const __m256i shifts =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kEncodeShifts.data())));
  std::size_t i = 0;
  for (; i + 28 <= n; i += 24, out += 32) {
    const __m256i both = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12)), 1);
    const __m256i group = _mm256_shuffle_epi8(both, spread);
    const __m256i first_third = _mm256_mulhi_epu16(_mm256_and_si256(group, _mm256_set1_epi32(0x0FC0FC00)),
                                                   _mm256_set1_epi32(0x04000040));
    const __m256i second_fourth = _mm256_mullo_epi16(_mm256_and_si256(group, _mm256_set1_epi32(0x003F03F0)),
                                                     _mm256_set1_epi32(0x01000010));
    const __m256i values = _mm256_or_si256(first_third, second_fourth);
    __m256i reduced = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    reduced = _mm256_or_si256(
        reduced, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), values), _mm256_set1_epi8(13)));
    const __m256i symbols = _mm256_add_epi8(values, _mm256_shuffle_epi8(shifts, reduced));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), symbols);
  }
  return i;
}

// Decodes 16 symbols into 12 bytes per step while `out` has room for a
// 16-byte store; stops before the first block with an invalid symbol.
// Returns the symbols done.
__attribute__((target("ssse3"))) std::size_t decode_ssse3(const unsigned char* in, std::size_t symbols,
                                                          std::uint8_t* out, std::size_t out_room) {
  const __m128i class_of_high = load_table(kClassOfHigh);
  const __m128i invalid_classes_of_low = load_table(kInvalidClassesOfLow);
  const __m128i offsets = load_table(kOffsets);
  const __m128i low_nibble = _mm_set1_epi8(0x0F);
  const __m128i gather = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  std::size_t i = 0;
  for (; i + 16 <= symbols && i / 4 * 3 + 16 <= out_room; i += 16, out += 12) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), low_nibble);
    const __m128i low = _mm_and_si128(text, low_nibble);
    const __m128i invalid =
        _mm_and_si128(_mm_shuffle_epi8(class_of_high, high), _mm_shuffle_epi8(invalid_classes_of_low, low));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(invalid, _mm_setzero_si128())) != 0xFFFF) break;
    const __m128i is_slash = _mm_cmpeq_epi8(text, _mm_set1_epi8('/'));
    const __m128i values = _mm_add_epi8(text, _mm_shuffle_epi8(offsets, _mm_add_epi8(high, is_slash)));
    // Pairs of 6-bit values into 12 bits, pairs of those into 24, then the
    // three low bytes of each lane in big-endian order.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(groups, gather));
  }
  return i;
}

#endif

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string text(detail::base64_encoded_length(bytes.size()), '\0');
  detail::base64_encode_to(bytes, text.data());
  return text;
}

void detail::base64_encode_to(std::span<const std::uint8_t> bytes, char* out) {
  const std::size_t n = bytes.size();
  const std::uint8_t* in = bytes.data();
  std::size_t i = 0;
#ifdef VELLORAN_BASE64_X86_SIMD
  if (has_avx2()) {
    i = encode_avx2(in, n, out);
  }
  if (has_ssse3()) {
    i += encode_ssse3(in + i, n - i, out + i / 3 * 4);
  }
  out += i / 3 * 4;
#endif
  // Six bytes per step from one 8-byte load; the two bytes read past them are
  // still inside the input.
  for (; i + 8 <= n; i += 6, out += 8) {
    const std::uint64_t x = load_big_endian_64(in + i);
    put_pair(out, static_cast<std::uint32_t>(x >> 52));
    put_pair(out + 2, static_cast<std::uint32_t>(x >> 40) & 0xFFF);
    put_pair(out + 4, static_cast<std::uint32_t>(x >> 28) & 0xFFF);
    put_pair(out + 6, static_cast<std::uint32_t>(x >> 16) & 0xFFF);
  }
  for (; i + 3 <= n; i += 3, out += 4) {
    const std::uint32_t x = std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
    put_pair(out, x >> 12);
    put_pair(out + 2, x & 0xFFF);
  }
  if (const std::size_t rest = n - i; rest > 0) {
    const std::uint32_t x = std::uint32_t{in[i]} << 16 | (rest == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
    out[0] = kAlphabet[x >> 18];
    out[1] = kAlphabet[(x >> 12) & 63];
    out[2] = rest == 2 ? kAlphabet[(x >> 6) & 63] : '=';
    out[3] = '=';
  }
}

namespace {
std::size_t trailing_padding(std::string_view text) {
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  return padding;
}
}  // namespace

std::size_t detail::base64_decoded_length(std::string_view text) {
  const std::size_t symbols = text.size() - trailing_padding(text);
  const std::size_t rest = symbols % 4;
  return symbols / 4 * 3 + (rest == 2 ? 1 : rest == 3 ? 2 : 0);
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> bytes(detail::base64_decoded_length(text));
  if (auto decoded = detail::base64_decode_to(text, bytes.data()); !decoded) {
    return std::unexpected(std::move(decoded.error()));
  }
  return bytes;
}

std::expected<void, std::string> detail::base64_decode_to(std::string_view text, std::uint8_t* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t padding = trailing_padding(text);
  const std::size_t symbols = text.size() - padding;
  const std::size_t groups = symbols / 4;
  const std::size_t rest = symbols % 4;
  const std::size_t out_size = base64_decoded_length(text);

  std::size_t g = 0;
#ifdef VELLORAN_BASE64_X86_SIMD
  if (has_ssse3()) {
    g = decode_ssse3(in, groups * 4, out, out_size) / 4;
    in += g * 4;
    out += g * 3;
  }
#endif
  for (; g < groups; ++g, in += 4, out += 3) {
    const std::uint32_t x = kDecode0[in[0]] | kDecode1[in[1]] | kDecode2[in[2]] | kDecode3[in[3]];
    if (x & kInvalid) {
      std::size_t k = 0;
      while (kDecode3[in[k]] != kInvalid) {
        ++k;
      }
      return std::unexpected(symbol_error("Invalid symbol ", in[k], g * 4 + k));
    }
    out[0] = static_cast<std::uint8_t>(x >> 16);
    out[1] = static_cast<std::uint8_t>(x >> 8);
    out[2] = static_cast<std::uint8_t>(x);
  }
  std::uint32_t x = 0;
  for (std::size_t k = 0; k < rest; ++k) {
    const std::uint32_t value = kDecode3[in[k]];
    if (value == kInvalid) {
      return std::unexpected(symbol_error("Invalid symbol ", in[k], groups * 4 + k));
    }
    x = x << 6 | value;
  }
  if (rest == 1) {
    return std::unexpected("Invalid input length: " + std::to_string(symbols));
  }
  const std::size_t expected_padding = rest == 0 ? 0 : 4 - rest;
  if (padding != expected_padding) {
    return std::unexpected(std::string("Invalid padding"));
  }
  if (rest == 2) {
    if (x & 0xF) {
      return std::unexpected(symbol_error("Invalid last symbol ", in[1], symbols - 1));
    }
    out[0] = static_cast<std::uint8_t>(x >> 4);
  } else if (rest == 3) {
    if (x & 0x3) {
      return std::unexpected(symbol_error("Invalid last symbol ", in[2], symbols - 1));
    }
    out[0] = static_cast<std::uint8_t>(x >> 10);
    out[1] = static_cast<std::uint8_t>(x >> 2);
  }
  return {};
}

}  // namespace velloran::crypto
