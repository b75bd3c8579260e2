#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/call.h"

namespace velloran::app {

// An argument error, already in its full form:
// "invalid args `{key}` for command `{cmd}`: {detail}".
struct ArgError {
  std::string message;
};

// Reads a command's arguments by key, one after another in the command's
// order; the caller stops at the first error.
class Args {
 public:
  Args(std::string_view command, const std::variant<nlohmann::json, RawBody>& body)
      : command_(command), body_(body) {}

  [[nodiscard]] std::expected<std::string, ArgError> text(std::string_view key) const;
  [[nodiscard]] std::expected<bool, ArgError> boolean(std::string_view key) const;
  // A JSON integer 0..2^64-1. `type_name` is the expectation in the reader's
  // message ("usize" for `length`, "u64" for `fileSize`).
  [[nodiscard]] std::expected<std::uint64_t, ArgError> unsigned_integer(std::string_view key,
                                                                        std::string_view type_name) const;
  // Missing or null: absent.
  [[nodiscard]] std::expected<std::optional<std::string>, ArgError> optional_text(std::string_view key) const;

 private:
  std::string_view command_;
  const std::variant<nlohmann::json, RawBody>& body_;
};

}  // namespace velloran::app
