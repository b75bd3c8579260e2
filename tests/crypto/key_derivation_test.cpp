/*
 * Tests password-based key derivation. It checks the PBKDF2-HMAC-SHA256 routine against RFC
 * vectors and HMAC's long-key rule. It also checks that derive_key uses the build salt and a fixed
 * iteration count, and that moving a DerivedKey zeroes the moved-from key.
 */
#include "crypto/key_derivation.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_bytes.h"

namespace velloran::crypto {
namespace {

using testing::from_hex;

// PBKDF2-HMAC-SHA256 test vectors of RFC 7914, section 11.
TEST(Pbkdf2HmacSha256, MatchesRfc7914Vectors) {
  struct Case {
    std::string_view password;
    std::string_view salt;
    int iterations;
    std::string_view expected;
  };
  const Case cases[] = {
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
  };
  for (const auto& c : cases) {
    // 64 bytes span two SHA-256 output blocks, so the block counter past the first block is
    // checked too.
    std::vector<std::uint8_t> out(64);
    detail::pbkdf2_hmac_sha256(c.password, c.salt, c.iterations, out);
    EXPECT_EQ(out, from_hex(c.expected)) << c.password;
  }
}

// HMAC replaces a key longer than its 64-byte block by the key's digest.
TEST(Pbkdf2HmacSha256, LongPasswordActsAsItsSha256Digest) {
  const std::string long_password(65, 'p');
  std::string digest(32, '\0');
  ASSERT_EQ(EVP_Digest(long_password.data(), long_password.size(),
                       reinterpret_cast<unsigned char*>(digest.data()), nullptr, EVP_sha256(), nullptr),
            1);
  // Two iterations, so the digest-for-long-key substitution must hold in every HMAC call, not only
  // the first.
  std::vector<std::uint8_t> from_long(32), from_digest(32);
  detail::pbkdf2_hmac_sha256(long_password, "salt", 2, from_long);
  detail::pbkdf2_hmac_sha256(digest, "salt", 2, from_digest);
  EXPECT_EQ(from_long, from_digest);
}

TEST(DeriveKey, UsesTheBuildSaltAndFullIterationCountEvenForTheEmptyPassword) {
  EXPECT_EQ(application_salt(), VELLORAN_APP_SALT);
  EXPECT_EQ(application_salt().size(), 26u);

  // Even the empty password runs all 100,000 iterations with the build salt. The expected key is
  // recomputed with the routine the RFC test validated.
  const DerivedKey key = derive_key("");
  std::vector<std::uint8_t> expected(kKeyLength);
  detail::pbkdf2_hmac_sha256("", VELLORAN_APP_SALT, 100'000, expected);
  EXPECT_TRUE(std::equal(key.bytes().begin(), key.bytes().end(), expected.begin()));
}

TEST(DerivedKey, MovingLeavesNoCopyOfTheKeyBehind) {
  DerivedKey source;
  // A nonzero pattern, so a wipe shows as zeros.
  source.bytes().fill(0xA5);
  DerivedKey moved(std::move(source));
  DerivedKey assigned;
  assigned = std::move(moved);

  const auto is_zero = [](const DerivedKey& k) {
    return std::all_of(k.bytes().begin(), k.bytes().end(), [](std::uint8_t b) { return b == 0; });
  };
  // Both moved-from keys must read all zero, while the final target holds the pattern at its first
  // and last byte.
  EXPECT_TRUE(is_zero(source));  // NOLINT(bugprone-use-after-move): checking the wipe
  EXPECT_TRUE(is_zero(moved));   // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(assigned.bytes()[0], 0xA5);
  EXPECT_EQ(assigned.bytes()[kKeyLength - 1], 0xA5);
}

}  // namespace
}  // namespace velloran::crypto
