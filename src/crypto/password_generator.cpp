/*
 * Builds a random password by drawing each character uniformly, and independently of the others,
 * from either the first 62 or all 88 characters of one fixed set.
 */
#include "crypto/password_generator.h"

#include <string_view>

#include "crypto/random.h"

namespace velloran::crypto {

namespace {

constexpr std::string_view kCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "!@#$%^&*()_+-=[]{}|;:,.<>?";
constexpr std::size_t kLettersAndDigits = 62;

}  // namespace

std::string generate_password(std::uint64_t length, bool include_symbols) {
  // A prefix is enough because letters and digits come first: taking 62 characters drops exactly
  // the 26 symbols.
  const std::string_view set =
      kCharacters.substr(0, include_symbols ? kCharacters.size() : kLettersAndDigits);
  std::string password;
  password.reserve(length);
  for (std::uint64_t i = 0; i < length; ++i) {
    password.push_back(set[detail::uniform_index(set.size(), random_u64)]);
  }
  return password;
}

}  // namespace velloran::crypto
