/*
 * Makes and checks password verifiers. The current form is Base64 of SHA-256 of the derived key,
 * and the old form is Base64 of the key itself. verify_password builds both forms from one key and
 * compares each against the stored text in constant time. When both match, the current form wins.
 */
#include "crypto/password_verifier.h"

#include <openssl/crypto.h>

#include "crypto/base64.h"
#include "crypto/key_derivation.h"

namespace velloran::crypto {

namespace {

constexpr std::size_t kVerifierLength = 44;

std::string digest_form(const DerivedKey& key) { return base64_encode(detail::sha256(key.bytes())); }

bool equal_in_constant_time(std::string_view stored, const std::string& form) {
  // Reads exactly 44 bytes of each text. Both forms are 44 characters, since 32 bytes encode to
  // 44, and the stored text is checked for that length first.
  return CRYPTO_memcmp(stored.data(), form.data(), kVerifierLength) == 0;
}

}  // namespace

std::string password_verifier(std::string_view password) { return digest_form(derive_key(password)); }

std::string password_verifier(const DerivedKey& key) { return digest_form(key); }

VerifierMatch verify_password(std::string_view password, std::string_view stored) {
  return verify_password(derive_key(password), stored);
}

VerifierMatch verify_password(const DerivedKey& key, std::string_view stored) {
  const std::string current = digest_form(key);
  // The old form is the key itself in Base64: wiped as soon as it is compared.
  std::string old = base64_encode(key.bytes());
  VerifierMatch match = VerifierMatch::NoMatch;
  if (stored.size() == kVerifierLength) {
    // Both comparisons run before choosing a result, so the time taken does not show which form
    // matched.
    const bool is_current = equal_in_constant_time(stored, current);
    const bool is_old = equal_in_constant_time(stored, old);
    match = is_current ? VerifierMatch::CurrentForm
            : is_old   ? VerifierMatch::OldForm
                       : VerifierMatch::NoMatch;
  }
  OPENSSL_cleanse(old.data(), old.size());
  return match;
}

}  // namespace velloran::crypto
