/*
 * Tests the stored password verifier. The current form is Base64 of the SHA-256 digest of the
 * derived key, and the old form is Base64 of the key itself. verify_password reports which form a
 * stored text matches, whether given the password or an already derived key.
 */
#include "crypto/password_verifier.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <string>

#include "crypto/base64.h"
#include "crypto/key_derivation.h"

namespace velloran::crypto {
namespace {

constexpr std::string_view kPassword = "master password";
constexpr std::string_view kOtherPassword = "master passwore";

// Every call costs a full key derivation: the forms are made once per suite.
class PasswordVerifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const DerivedKey key = derive_key(kPassword);
    // The digest is computed here with OpenSSL, so the verifier is checked against an independent
    // calculation.
    std::array<std::uint8_t, 32> digest{};
    ASSERT_EQ(
        EVP_Digest(key.bytes().data(), key.bytes().size(), digest.data(), nullptr, EVP_sha256(), nullptr), 1);
    digest_form_ = base64_encode(digest);
    key_form_ = base64_encode(key.bytes());
    verifier_ = password_verifier(kPassword);
  }

  static inline std::string digest_form_;
  static inline std::string key_form_;
  static inline std::string verifier_;
};

TEST_F(PasswordVerifierTest, IsTheBase64OfTheKeysDigest) {
  EXPECT_EQ(verifier_, digest_form_);
  // 32 digest bytes leave a 2-byte tail, so the verifier is 4 * 11 = 44 symbols ending in one '='.
  EXPECT_EQ(verifier_.size(), 44u);
  EXPECT_EQ(verifier_.back(), '=');
  // The digest form must differ from the raw-key form, or the two could not be told apart.
  EXPECT_NE(verifier_, key_form_);
}

TEST_F(PasswordVerifierTest, TellsTheCurrentFormTheOldFormAndNoMatchApart) {
  struct Case {
    std::string_view password;
    const std::string* stored;
    VerifierMatch expected;
  };
  const Case cases[] = {
      {kPassword, &verifier_, VerifierMatch::CurrentForm},
      {kPassword, &key_form_, VerifierMatch::OldForm},
      {kOtherPassword, &verifier_, VerifierMatch::NoMatch},
      {kOtherPassword, &key_form_, VerifierMatch::NoMatch},
  };
  for (const auto& c : cases) {
    // Each case is checked through the password overload and through the derived-key overload,
    // which must agree.
    EXPECT_EQ(verify_password(c.password, *c.stored), c.expected) << c.password << " / " << *c.stored;
    // Opening a vault derives the key once and checks both forms with it.
    EXPECT_EQ(verify_password(derive_key(c.password), *c.stored), c.expected)
        << "key of " << c.password << " / " << *c.stored;
  }
  EXPECT_EQ(password_verifier(derive_key(kPassword)), digest_form_);
}

TEST_F(PasswordVerifierTest, StoredTextsOfAnotherLengthNeverMatch) {
  // Lengths 0, 43, 45 and 88, none equal to the verifier's 44, so length alone must decide
  // NoMatch.
  const std::string stored[] = {"", verifier_.substr(0, 43), verifier_ + "=", verifier_ + verifier_};
  for (const auto& s : stored) {
    EXPECT_EQ(verify_password(kPassword, s), VerifierMatch::NoMatch) << s;
  }
}

}  // namespace
}  // namespace velloran::crypto
