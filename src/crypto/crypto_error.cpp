/*
 * Builds a CryptoError's shown message: a fixed prefix for each kind, followed by the detail text.
 */
#include "crypto/crypto_error.h"

namespace velloran::crypto {

std::string CryptoError::display() const {
  switch (kind_) {
    case Kind::Encryption:
      return "Encryption failed: " + detail_;
    case Kind::Decryption:
      return "Decryption failed: " + detail_;
    case Kind::HashGeneration:
      return "Hash generation failed: " + detail_;
    case Kind::HashVerification:
      return "Hash verification failed: " + detail_;
    case Kind::InvalidKeyLength:
      return "Invalid key length";
  }
  // Reached only when kind_ holds a value outside the five enumerators; the detail is then shown
  // on its own.
  return detail_;
}

}  // namespace velloran::crypto
