#include "crypto/password_generator.h"

#include <openssl/crypto.h>

#include <array>
#include <string_view>

#include "crypto/random.h"

namespace velloran::crypto {

namespace {

constexpr std::string_view kCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "!@#$%^&*()_+-=[]{}|;:,.<>?";
constexpr std::size_t kLettersAndDigits = 62;

// Each call into the random generator has a fixed cost far above that of its
// bytes, so draws are taken 64 at a time; the buffer is wiped when it goes,
// since it spells out the password.
class BufferedDraws {
 public:
  BufferedDraws(const BufferedDraws&) = delete;
  BufferedDraws& operator=(const BufferedDraws&) = delete;
  BufferedDraws() = default;
  ~BufferedDraws() { OPENSSL_cleanse(draws_.data(), sizeof draws_); }

  std::uint64_t operator()() {
    if (next_ == draws_.size()) {
      random_bytes({reinterpret_cast<std::uint8_t*>(draws_.data()), sizeof draws_});
      next_ = 0;
    }
    return draws_[next_++];
  }

 private:
  std::array<std::uint64_t, 64> draws_{};
  std::size_t next_ = draws_.size();
};

}  // namespace

std::string generate_password(std::uint64_t length, bool include_symbols) {
  const std::string_view set = kCharacters.substr(0, include_symbols ? kCharacters.size() : kLettersAndDigits);
  std::string password;
  password.reserve(length);
  BufferedDraws draw;
  for (std::uint64_t i = 0; i < length; ++i) {
    password.push_back(set[detail::uniform_index(set.size(), draw)]);
  }
  return password;
}

}  // namespace velloran::crypto
