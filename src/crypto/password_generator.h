#pragma once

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
// An index uniform over [0, n) from 64-bit draws, 0 < n; draws again while a
// draw falls in the rejection zone.
[[nodiscard]] std::uint64_t uniform_index(std::uint64_t n, std::uint64_t (*draw)());
}  // namespace detail

}  // namespace velloran::crypto
