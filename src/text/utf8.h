#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What makes a UTF-8 sequence well formed, written once for every reader
// that checks, copies or repairs text.
namespace velloran::text {

// How the sequence at the start of some bytes reads.
struct Utf8Sequence {
  // How many bytes its first byte calls for (1 to 4), or 0 when that byte
  // starts no sequence (a continuation byte, C0, C1, F5 and above).
  std::size_t length;
  // How many bytes belong to it: all of `length` when it is well formed;
  // otherwise the first byte and the continuation bytes that fit before the
  // first one that does not, or before the end. Always at least 1.
  std::size_t taken;

  [[nodiscard]] constexpr bool well_formed() const { return length != 0 && taken == length; }
};

// Reads the sequence at `p`, of which `size` (at least 1) bytes are there.
// Only the second byte has a narrowed range, and that range is what keeps out
// overlong forms (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
[[nodiscard]] constexpr Utf8Sequence read_utf8_sequence(const unsigned char* p, std::size_t size) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return {1, 1};
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0, 1};
  }
  std::size_t taken = 1;
  while (taken < length && taken < size) {
    const unsigned char next = p[taken];
    if (next < low || next > high) break;
    ++taken;
    low = 0x80;
    high = 0xBF;
  }
  return {length, taken};
}

// `bytes` as UTF-8 with every ill-formed sequence (as far as it was taken)
// replaced by U+FFFD; the byte that broke a sequence off is read afresh.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace velloran::text
