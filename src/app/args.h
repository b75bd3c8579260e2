#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/call.h"

namespace velloran::app {

// An argument error, already in its full form:
// "invalid args `{key}` for command `{cmd}`: {detail}".
struct ArgError {
  std::string message;
};

// Reads a command's arguments by key, one after another in the command's
// order; the caller stops at the first error. Keys are matched exactly and
// keys that nobody reads are ignored. Every text read here is a copy: a
// secret is read only through ConsumingArgs::take_text.
class Args {
 public:
  Args(std::string_view command, const CallArgs& body) : command_(command), body_(body) {}
  explicit Args(const Call& call) : Args(call.name, call.args) {}

  [[nodiscard]] std::expected<std::string, ArgError> text(std::string_view key) const;
  [[nodiscard]] std::expected<bool, ArgError> boolean(std::string_view key) const;
  // A JSON integer 0..2^64-1. `type_name` is the expectation in the reader's
  // message ("usize" for `length`, "u64" for `fileSize`).
  [[nodiscard]] std::expected<std::uint64_t, ArgError> unsigned_integer(std::string_view key,
                                                                        std::string_view type_name) const;
  // Missing or null: absent.
  [[nodiscard]] std::expected<std::optional<std::string>, ArgError> optional_text(std::string_view key) const;

 protected:
  // The value under `key`, or the missing-key / bytes-payload / unreadable
  // text error. A null
  // pointer with no error means the key is absent and `allow_missing` holds.
  [[nodiscard]] std::expected<const nlohmann::json*, ArgError> find(std::string_view key,
                                                                    bool allow_missing) const;
  [[nodiscard]] ArgError error(std::string_view key, std::string_view detail) const;

 private:
  std::string_view command_;
  const CallArgs& body_;
};

// The reader over a call it may consume, and so the only one that can take a
// text out: a password or a document's content (megabytes) is moved out of
// the arguments and what it leaves there is wiped, never copied. It can only
// be made over a call the command holds as its own.
class ConsumingArgs : public Args {
 public:
  explicit ConsumingArgs(Call& call) : Args(call.name, call.args), owned_(call.args) {}
  explicit ConsumingArgs(const Call&) = delete;

  // `text`, moved out: the key then holds an empty text, and no byte of it
  // stays behind in the arguments' storage.
  [[nodiscard]] std::expected<std::string, ArgError> take_text(std::string_view key) const;

 private:
  CallArgs& owned_;
};

namespace detail {

// How the JSON reader names a value it did not expect: "integer `5`",
// "string \"true\"", "floating point `16.5`", "null", "map", "sequence".
[[nodiscard]] std::string describe_unexpected(const nlohmann::json& value);

}  // namespace detail

}  // namespace velloran::app
