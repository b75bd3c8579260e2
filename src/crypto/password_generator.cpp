#include "crypto/password_generator.h"

#include <bit>
#include <string_view>

#include "crypto/random.h"

namespace velloran::crypto {

namespace {
constexpr std::string_view kCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "!@#$%^&*()_+-=[]{}|;:,.<>?";
constexpr std::size_t kLettersAndDigits = 62;
__extension__ using Uint128 = unsigned __int128;
}  // namespace

namespace detail {

std::uint64_t uniform_index(std::uint64_t n, std::uint64_t (*draw)()) {
  // Widening multiplication maps a 64-bit draw onto [0, n); products whose low
  // half lies above the zone belong to the uneven last stretch and are drawn
  // again, so every index is equally likely.
  const std::uint64_t zone = (n << std::countl_zero(n)) - 1;
  for (;;) {
    const Uint128 product = static_cast<Uint128>(draw()) * n;
    if (static_cast<std::uint64_t>(product) <= zone) {
      return static_cast<std::uint64_t>(product >> 64);
    }
  }
}

}  // namespace detail

std::string generate_password(std::uint64_t length, bool include_symbols) {
  const std::string_view set = kCharacters.substr(0, include_symbols ? kCharacters.size() : kLettersAndDigits);
  std::string password;
  password.reserve(length);
  for (std::uint64_t i = 0; i < length; ++i) {
    password.push_back(set[detail::uniform_index(set.size(), random_u64)]);
  }
  return password;
}

}  // namespace velloran::crypto
