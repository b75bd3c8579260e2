/*
 * Helpers that turn a hex string or plain text into byte vectors for the crypto tests; from_hex
 * reads pairs of hex digits and skips a lone trailing digit.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velloran::crypto::testing {

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace velloran::crypto::testing
