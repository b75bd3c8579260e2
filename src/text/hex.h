#pragma once

namespace velloran::text {

// Hex is written in lower case everywhere: JSON escapes, message texts, ids.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// 0 to 15 for a hex digit of either case, else -1.
[[nodiscard]] constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace velloran::text
