#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"

// The recursive-descent JSON reader under every text reader of the records.
// It reads straight from the text into the records (no tree is built for
// them) and reports the first error with its position.
//
// Positions: an error points at the byte at which reading stopped. For a
// byte that is wrong where it stands (a stray character, a bad escape) that
// is the byte itself; for a value of the wrong kind it is the value's last
// byte; at the end of the text it is the last byte. Lines count from 1,
// columns from 1 (0 when the line holding the position is still empty).
namespace velloran::records::detail {

// A JSON number as the reader classifies it: an integer that fits u64 is
// unsigned, a negative integer that fits i64 signed, anything else (fraction,
// exponent, "-0", out of range) floating point.
struct JsonNumber {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
};

// The deepest nesting of arrays and objects that is read, and the start of
// the error past it.
inline constexpr int kMaxDepth = 128;
inline constexpr std::string_view kDepthLimitText = "recursion limit exceeded";

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  // Every reader below returns false once an error has been recorded; the
  // caller then stops and takes the error.
  void skip_whitespace();
  // The next byte, or -1 at the end of the text.
  [[nodiscard]] int peek() const {
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
  }
  void advance() { ++pos_; }

  // At '"'.
  bool parse_string(std::string& out);
  // parse_string, keeping a string without escapes as a view of the text.
  bool parse_string_in_place(TextInJson& out);
  // At '-' or a digit.
  bool parse_number(JsonNumber& out);
  // At the first letter of `word` ("true", "false", "null").
  bool parse_literal(std::string_view word);
  // Any value, kept or thrown away.
  bool parse_value(nlohmann::json& out);
  bool skip_value();
  // A value of the wrong kind, described for an invalid-type error: scalars
  // are read whole, an array or object only up to its opening bracket.
  bool describe_value(std::string& unexpected);

  // Container bookkeeping for callers that walk arrays and objects themselves.
  bool enter_container();
  void leave_container() { ++remaining_depth_; }
  // After an element of an array: true with `more` set when a ',' or ']'
  // follows, the syntax error otherwise. `first` suppresses the comma check.
  bool next_array_element(bool first, bool& more);
  // After '{' or a member's value: true with `more` set when a key follows
  // (the parser then stands at its opening quote) or '}' ends the object.
  bool next_object_key(bool first, bool& more);
  // Between a key and its value.
  bool expect_colon();
  // After the one top-level value: only white space may follow.
  bool finish();

  // Record an error at the current position (after the last consumed byte)
  // or at the byte about to be read.
  bool fail(std::string_view message);
  bool fail_here(std::string_view message);
  bool fail_eof_or_here(std::string_view eof_message, std::string_view message);
  [[nodiscard]] ReaderError take_error();
  [[nodiscard]] bool failed() const { return error_.has_value(); }

 private:
  bool parse_escape(std::string& out);
  bool parse_hex4(std::uint32_t& value);
  bool copy_utf8_sequence(std::string& out);
  bool walk_value(nlohmann::json* out);

  std::string_view text_;
  std::size_t pos_ = 0;
  int remaining_depth_ = kMaxDepth;
  std::optional<ReaderError> error_;
  std::string scratch_;
};

// "at line L column C" for an error that stopped reading after `consumed`
// bytes of `text`.
[[nodiscard]] std::string describe_position(std::string_view text, std::size_t consumed);

}  // namespace velloran::records::detail
