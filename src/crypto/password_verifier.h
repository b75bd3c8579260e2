#pragma once

#include <string>
#include <string_view>

#include "crypto/key_derivation.h"

namespace velloran::crypto {

enum class VerifierMatch { NoMatch, CurrentForm, OldForm };

// Base64 of SHA-256 of the derived key (44 characters).
[[nodiscard]] std::string password_verifier(std::string_view password);
// The same from a key already derived, so that opening a vault derives once.
[[nodiscard]] std::string password_verifier(const DerivedKey& key);

// Checks a stored verifier against the current form and the old form (Base64
// of the derived key itself), both compared in constant time.
[[nodiscard]] VerifierMatch verify_password(std::string_view password, std::string_view stored);
[[nodiscard]] VerifierMatch verify_password(const DerivedKey& key, std::string_view stored);

}  // namespace velloran::crypto
