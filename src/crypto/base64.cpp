#include "crypto/base64.h"

#include <array>
#include <bit>
#include <cstring>

// Envelopes carry whole documents (a 10 MiB file is ~14 MB of Base64), so both
// directions are table-driven: the encoder turns 12 bits into two characters
// with one lookup, and the decoder turns four characters into 24 bits with four
// lookups whose invalid marker survives the OR, so one test per group of four
// catches any bad symbol.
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

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  std::string text((n + 2) / 3 * 4, '\0');
  const std::uint8_t* in = bytes.data();
  char* out = text.data();
  std::size_t i = 0;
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
  return text;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t padding = 0;
  while (padding < text.size() && in[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  const std::size_t symbols = text.size() - padding;
  const std::size_t groups = symbols / 4;
  const std::size_t rest = symbols % 4;

  std::vector<std::uint8_t> bytes(groups * 3 + (rest == 2 ? 1 : rest == 3 ? 2 : 0));
  std::uint8_t* out = bytes.data();
  for (std::size_t g = 0; g < groups; ++g, in += 4, out += 3) {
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
  return bytes;
}

}  // namespace velloran::crypto
