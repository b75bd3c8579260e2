#pragma once

#include <bit>
#include <cstdint>
#include <string>

namespace velloran::crypto {

// The largest length `generate_password` is asked for; the command answers
// an error above it rather than reserving unbounded memory.
inline constexpr std::uint64_t kMaxPasswordLength = 4096;

// `length` characters drawn uniformly from the 62 letters and digits, and the
// 26 symbols after them when `include_symbols` is set. length <= kMaxPasswordLength.
[[nodiscard]] std::string generate_password(std::uint64_t length, bool include_symbols);

namespace detail {

__extension__ using Uint128 = unsigned __int128;

// An index uniform over [0, n), 0 < n, from 64-bit draws. Widening
// multiplication maps a draw onto [0, n); a draw whose low product half lies
// above the zone belongs to the uneven last stretch and is drawn again.
template <typename Draw>
[[nodiscard]] std::uint64_t uniform_index(std::uint64_t n, Draw&& draw) {
  const std::uint64_t zone = (n << std::countl_zero(n)) - 1;
  for (;;) {
    const Uint128 product = static_cast<Uint128>(draw()) * n;
    if (static_cast<std::uint64_t>(product) <= zone) {
      return static_cast<std::uint64_t>(product >> 64);
    }
  }
}

}  // namespace detail

}  // namespace velloran::crypto
