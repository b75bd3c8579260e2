/*
 * Holds a storage-layer failure as one of four kinds. The constructor is private, so the static
 * factories are the only way to build one. Connection and Query errors carry detail text, NotFound
 * carries nothing, and Encryption carries only the wrapped CryptoError.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "crypto/crypto_error.h"

namespace velloran::database {

// The storage layer's error; `display()` gives "Database connection failed: ",
// "Query execution failed: " + detail, "Item not found", or
// "Encryption error: " + the CryptoError's text.
class DatabaseError {
 public:
  enum class Kind { Connection, Query, NotFound, Encryption };

  static DatabaseError connection(std::string detail) {
    return {Kind::Connection, std::move(detail), std::nullopt};
  }
  static DatabaseError query(std::string detail) { return {Kind::Query, std::move(detail), std::nullopt}; }
  static DatabaseError not_found() { return {Kind::NotFound, {}, std::nullopt}; }
  static DatabaseError encryption(crypto::CryptoError error) {
    return {Kind::Encryption, {}, std::move(error)};
  }

  [[nodiscard]] Kind kind() const { return kind_; }
  // Empty for NotFound and Encryption errors.
  [[nodiscard]] const std::string& detail() const { return detail_; }
  [[nodiscard]] const std::optional<crypto::CryptoError>& crypto_error() const { return crypto_; }
  [[nodiscard]] std::string display() const;

 private:
  DatabaseError(Kind kind, std::string detail, std::optional<crypto::CryptoError> crypto)
      : kind_(kind), detail_(std::move(detail)), crypto_(std::move(crypto)) {}

  Kind kind_;
  std::string detail_;
  // Set only by encryption(); it holds no value for the other three kinds.
  std::optional<crypto::CryptoError> crypto_;
};

}  // namespace velloran::database
