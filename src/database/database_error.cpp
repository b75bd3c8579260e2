/*
 * Builds an error's message by its kind, adding the detail text or, for encryption errors, the
 * wrapped CryptoError's message.
 */
#include "database/database_error.h"

namespace velloran::database {

std::string DatabaseError::display() const {
  switch (kind_) {
    case Kind::Connection:
      return "Database connection failed: " + detail_;
    case Kind::Query:
      return "Query execution failed: " + detail_;
    case Kind::NotFound:
      return "Item not found";
    case Kind::Encryption:
      return "Encryption error: " + (crypto_ ? crypto_->display() : std::string());
  }
  // Reached only if kind_ holds a value outside the four enumerators.
  return detail_;
}

}  // namespace velloran::database
