/*
 * Reads JSON text through one cursor, pos_, which the readers advance; each reader returns false
 * once an error is recorded, and fail keeps only the first message, with its line and column.
 * walk_value reads any value recursively, either building an nlohmann::json tree or only checking
 * syntax. Record readers drive arrays and objects themselves through enter_container,
 * next_array_element, next_object_key, expect_colon and finish. No value reader skips leading
 * white space; the container helpers leave the cursor on the next value's first byte.
 */
#include "records/json_parser.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "records/json_scan.h"
#include "records/reader_messages.h"
#include "text/hex.h"
#include "text/utf8.h"

namespace velloran::records::detail {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Encodes a code point from parse_escape, at most 0x10FFFF and never a surrogate, in one to four
// bytes chosen by range: U+00E9 gives 0xC3 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The power of ten of a decimal number's leading digit, saturated, so that
// a value that the float conversion calls out of range can be told apart as
// too large (an error) or too small (zero).
std::int64_t decimal_magnitude(std::string_view number) {
  // The text was already validated by parse_number, so the exponent after its optional sign holds
  // only digits.
  std::size_t i = number[0] == '-' ? 1 : 0;
  std::int64_t magnitude = 0;
  bool seen_nonzero = false;
  for (; i < number.size() && is_digit(number[i]); ++i) {
    // The first nonzero integer digit is power 0 and each later digit adds one: "123.4" gives 2.
    if (seen_nonzero || number[i] != '0') {
      if (seen_nonzero) ++magnitude;
      seen_nonzero = true;
    }
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && is_digit(number[i]); ++i) {
      // Before any nonzero digit, each fraction digit lowers the power, up to and including the
      // first nonzero one: "0.005" gives -3.
      if (!seen_nonzero) {
        --magnitude;
        if (number[i] != '0') seen_nonzero = true;
      }
    }
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    const bool negative = number[i] == '-';
    if (number[i] == '+' || number[i] == '-') ++i;
    std::int64_t exponent = 0;
    for (; i < number.size(); ++i) {
      // The cap stops overflow yet stays beyond any double's range: "1e400" gives 400, an error,
      // and "1e-400" gives -400, a zero.
      exponent = std::min<std::int64_t>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
    }
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude;
}

}  // namespace

// Column counts the consumed bytes after the last newline; since fail_here consumes the offending
// byte, an error at x in "[1,x]" is column 4.
std::string describe_position(std::string_view text, std::size_t consumed) {
  const std::string_view before = text.substr(0, consumed);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const std::size_t last_break = before.rfind('\n');
  const std::size_t column = last_break == std::string_view::npos ? consumed : consumed - last_break - 1;
  return "line " + std::to_string(line) + " column " + std::to_string(column);
}

bool JsonParser::fail(std::string_view message) {
  if (!error_) {
    error_ = ReaderError{std::string(message) + " at " + describe_position(text_, pos_)};
  }
  return false;
}

// Consumes the offending byte so the reported position names it.
bool JsonParser::fail_here(std::string_view message) {
  if (pos_ < text_.size()) {
    ++pos_;
  }
  return fail(message);
}

bool JsonParser::fail_eof_or_here(std::string_view eof_message, std::string_view message) {
  return peek() < 0 ? fail(eof_message) : fail_here(message);
}

ReaderError JsonParser::take_error() { return error_ ? std::move(*error_) : ReaderError{"unknown error"}; }

void JsonParser::skip_whitespace() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      return;
    }
    ++pos_;
  }
}

// Expects the opening quote. Each turn copies the clean run, then handles the byte the scan
// stopped at: a closing quote, an escape, a control byte (an error), or the start of a UTF-8
// sequence to check and copy. Clearing out first keeps a reused buffer such as scratch_ free of
// earlier text.
bool JsonParser::parse_string(std::string& out) {
  out.clear();
  ++pos_;
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  for (;;) {
    // One scan finds the whole clean run, which is then copied with a single
    // allocation: a Base64 document is one run of about 14 MB.
    const char* stop = find_string_special(begin + pos_, end);
    out.append(begin + pos_, static_cast<std::size_t>(stop - (begin + pos_)));
    pos_ = static_cast<std::size_t>(stop - begin);
    const int c = peek();
    if (c < 0) {
      return fail("EOF while parsing a string");
    }
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\\') {
      ++pos_;
      if (!parse_escape(out)) {
        return false;
      }
    } else if (c < 0x20) {
      ++pos_;
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    } else if (!copy_utf8_sequence(out)) {
      return false;
    }
  }
}

// A string whose clean run ends at a quote becomes a view into the text, valid only while the text
// is. Otherwise pos_ still stands on the opening quote, so parse_string rereads the string from
// there into unescaped.
bool JsonParser::parse_string_in_place(TextInJson& out) {
  const char* const begin = text_.data();
  const char* const run = begin + pos_ + 1;
  const char* const stop = find_string_special(run, begin + text_.size());
  if (stop != begin + text_.size() && *stop == '"') {
    out.in_place = std::string_view(run, static_cast<std::size_t>(stop - run));
    out.unescaped.reset();
    pos_ = static_cast<std::size_t>(stop - begin) + 1;
    return true;
  }
  // An escape, a control byte or a byte past ASCII: read as any string.
  out.in_place = {};
  return parse_string(out.unescaped.emplace());
}

// An ill-formed sequence consumes only its first byte, so the error points at it.
bool JsonParser::copy_utf8_sequence(std::string& out) {
  const text::Utf8Sequence sequence = text::read_utf8_sequence(
      reinterpret_cast<const unsigned char*>(text_.data()) + pos_, text_.size() - pos_);
  if (!sequence.well_formed()) {
    ++pos_;
    return fail("invalid unicode code point");
  }
  out.append(text_.substr(pos_, sequence.length));
  pos_ += sequence.length;
  return true;
}

bool JsonParser::parse_hex4(std::uint32_t& value) {
  // With fewer than four bytes left the cursor moves to the end, so the error reads as end of
  // text. Otherwise each digit is consumed before its check, so a bad digit is the byte reported.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return fail("EOF while parsing a string");
  }
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = text::hex_value(text_[pos_]);
    ++pos_;
    if (digit < 0) {
      return fail("invalid escape");
    }
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return true;
}

bool JsonParser::parse_escape(std::string& out) {
  const int c = peek();
  if (c < 0) {
    return fail("EOF while parsing a string");
  }
  ++pos_;
  static constexpr std::string_view kEscaped = "\"\\/bfnrt";
  static constexpr std::string_view kMeaning = "\"\\/\b\f\n\r\t";
  // The two tables are parallel: the escape letter's index in one picks the byte in the other, so
  // 'n' at index 5 yields a newline.
  if (const std::size_t at = kEscaped.find(static_cast<char>(c)); at != std::string_view::npos) {
    out.push_back(kMeaning[at]);
    return true;
  }
  if (c != 'u') {
    return fail("invalid escape");
  }
  std::uint32_t cp = 0;
  if (!parse_hex4(cp)) {
    return false;
  }
  // A trailing surrogate with no leading one before it is rejected.
  if (cp >= 0xDC00 && cp <= 0xDFFF) {
    return fail("invalid unicode code point");
  }
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A leading surrogate must be followed at once by an escaped trailing one.
    if (peek() != '\\') {
      return fail_eof_or_here("EOF while parsing a string", "unexpected end of hex escape");
    }
    ++pos_;
    if (peek() != 'u') {
      return fail_eof_or_here("EOF while parsing a string", "unexpected end of hex escape");
    }
    ++pos_;
    std::uint32_t low = 0;
    if (!parse_hex4(low)) {
      return false;
    }
    if (low < 0xDC00 || low > 0xDFFF) {
      return fail("lone leading surrogate in hex escape");
    }
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, cp);
  return true;
}

// Checks the JSON number grammar while summing the integer digits. An integer without fraction or
// exponent that fits becomes Unsigned or Signed; anything else becomes a double.
bool JsonParser::parse_number(JsonNumber& out) {
  const std::size_t start = pos_;
  const bool negative = peek() == '-';
  if (negative) {
    ++pos_;
  }
  if (!is_digit(peek())) {
    return fail_eof_or_here("EOF while parsing a value", "invalid number");
  }
  std::uint64_t magnitude = 0;
  bool overflow = false;
  // A leading zero stands alone: "0" and "0.5" are read, and "01" fails at its second digit.
  if (peek() == '0') {
    ++pos_;
    if (is_digit(peek())) {
      return fail_here("invalid number");
    }
  } else {
    while (is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      // Keeps magnitude * 10 + digit within u64. Past that point, digits are consumed but not
      // added and the number becomes a double, so 18446744073709551616 is a float.
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        overflow = true;
      } else {
        magnitude = magnitude * 10 + digit;
      }
      ++pos_;
    }
  }
  bool is_float = false;
  if (peek() == '.') {
    ++pos_;
    if (!is_digit(peek())) {
      return fail_eof_or_here("EOF while parsing a value", "invalid number");
    }
    while (is_digit(peek())) ++pos_;
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (!is_digit(peek())) {
      return fail_eof_or_here("EOF while parsing a value", "invalid number");
    }
    while (is_digit(peek())) ++pos_;
    is_float = true;
  }

  if (!is_float && !overflow) {
    constexpr std::uint64_t kMinSignedMagnitude = std::uint64_t{1} << 63;
    if (!negative) {
      out = JsonNumber{JsonNumber::Kind::Unsigned, magnitude, 0, 0.0};
      return true;
    }
    // -2^63 has no positive i64 counterpart, so it comes from the limit directly; "-0" and values
    // below -2^63 go on to the double path.
    if (magnitude != 0 && magnitude <= kMinSignedMagnitude) {
      const std::int64_t value = magnitude == kMinSignedMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                                  : -static_cast<std::int64_t>(magnitude);
      out = JsonNumber{JsonNumber::Kind::Signed, 0, value, 0.0};
      return true;
    }
  }
  const std::string_view text = text_.substr(start, pos_ - start);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // On an out-of-range result, a positive power of ten from decimal_magnitude means the number is
  // too large, which is an error; otherwise it underflows to a zero of the same sign.
  if (result.ec == std::errc::result_out_of_range) {
    if (decimal_magnitude(text) > 0) {
      return fail("number out of range");
    }
    value = negative ? -0.0 : 0.0;
  } else if (result.ec != std::errc{}) {
    return fail("invalid number");
  }
  out = JsonNumber{JsonNumber::Kind::Float, 0, 0, value};
  return true;
}

// "tru" at the end of the text fails as end of text, while "trux" fails at the x.
bool JsonParser::parse_literal(std::string_view word) {
  for (const char expected : word) {
    const int c = peek();
    if (c < 0) {
      return fail("EOF while parsing a value");
    }
    if (c != static_cast<unsigned char>(expected)) {
      return fail_here("expected ident");
    }
    ++pos_;
  }
  return true;
}

// Consumes the bracket before counting, so a depth error points at it; with kMaxDepth at 128, the
// 129th open container fails.
bool JsonParser::enter_container() {
  ++pos_;
  if (--remaining_depth_ < 0) {
    return fail(kDepthLimitText);
  }
  return true;
}

// ']' ends the array with or without an element before it, so "[]" is read. A leading comma passes
// as the first element, and walk_value then rejects it.
bool JsonParser::next_array_element(bool first, bool& more) {
  skip_whitespace();
  const int c = peek();
  if (c == ']') {
    ++pos_;
    more = false;
    return true;
  }
  if (c < 0) {
    return fail("EOF while parsing a list");
  }
  if (!first) {
    if (c != ',') {
      return fail_here("expected `,` or `]`");
    }
    ++pos_;
    skip_whitespace();
    // "[1,]" fails here at the ']'.
    if (peek() == ']') {
      return fail_here("trailing comma");
    }
  }
  more = true;
  return true;
}

bool JsonParser::next_object_key(bool first, bool& more) {
  skip_whitespace();
  int c = peek();
  if (c == '}') {
    ++pos_;
    more = false;
    return true;
  }
  // On the first key, the quote check below also catches a leading comma.
  if (!first) {
    if (c < 0) {
      return fail("EOF while parsing an object");
    }
    if (c != ',') {
      return fail_here("expected `,` or `}`");
    }
    ++pos_;
    skip_whitespace();
    c = peek();
    if (c == '}') {
      return fail_here("trailing comma");
    }
  }
  if (c < 0) {
    return fail("EOF while parsing an object");
  }
  if (c != '"') {
    return fail_here("key must be a string");
  }
  more = true;
  return true;
}

// White space after the colon is skipped because value readers do not skip any.
bool JsonParser::expect_colon() {
  skip_whitespace();
  const int c = peek();
  if (c != ':') {
    return fail_eof_or_here("EOF while parsing an object", "expected `:`");
  }
  ++pos_;
  skip_whitespace();
  return true;
}

bool JsonParser::finish() {
  skip_whitespace();
  if (pos_ < text_.size()) {
    return fail_here("trailing characters");
  }
  return true;
}

bool JsonParser::parse_value(nlohmann::json& out) { return walk_value(&out); }

bool JsonParser::skip_value() { return walk_value(nullptr); }

// With out null, only syntax and depth are checked. Recursion is bounded by enter_container, so it
// stops past kMaxDepth open containers.
bool JsonParser::walk_value(nlohmann::json* out) {
  const int c = peek();
  switch (c) {
    case -1:
      return fail("EOF while parsing a value");
    case '"':
      if (out == nullptr) {
        // Skipped strings are decoded into scratch_, reusing one buffer.
        return parse_string(scratch_);
      } else {
        std::string text;
        if (!parse_string(text)) return false;
        *out = std::move(text);
        return true;
      }
    case 't':
    case 'f':
      if (!parse_literal(c == 't' ? "true" : "false")) return false;
      if (out != nullptr) *out = c == 't';
      return true;
    case 'n':
      if (!parse_literal("null")) return false;
      if (out != nullptr) *out = nullptr;
      return true;
    case '[': {
      if (!enter_container()) return false;
      if (out != nullptr) *out = nlohmann::json::array();
      bool more = false;
      for (bool first = true;; first = false) {
        if (!next_array_element(first, more)) return false;
        if (!more) break;
        nlohmann::json* element = nullptr;
        if (out != nullptr) {
          // The element is added as null, then filled in place through a pointer used only before
          // the next push_back.
          out->push_back(nullptr);
          element = &out->back();
        }
        if (!walk_value(element)) return false;
      }
      leave_container();
      return true;
    }
    case '{': {
      if (!enter_container()) return false;
      if (out != nullptr) *out = nlohmann::json::object();
      bool more = false;
      std::string key;
      for (bool first = true;; first = false) {
        if (!next_object_key(first, more)) return false;
        if (!more) break;
        if (!parse_string(key) || !expect_colon()) return false;
        nlohmann::json* member = nullptr;
        if (out != nullptr) {
          // A key met again replaces the earlier value.
          member = &(*out)[key];
          *member = nullptr;
        }
        if (!walk_value(member)) return false;
      }
      leave_container();
      return true;
    }
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    JsonNumber number;
    if (!parse_number(number)) return false;
    if (out != nullptr) {
      switch (number.kind) {
        case JsonNumber::Kind::Unsigned:
          *out = number.u;
          break;
        case JsonNumber::Kind::Signed:
          *out = number.i;
          break;
        case JsonNumber::Kind::Float:
          *out = number.f;
          break;
      }
    }
    return true;
  }
  // No value starts with this byte; it is consumed so the error points at it.
  return fail_here("expected value");
}

// Scalars are read whole so that numbers and literals can be named. Any byte that starts no value
// reaches the final walk_value, which records the syntax error and returns false.
bool JsonParser::describe_value(std::string& unexpected) {
  const int c = peek();
  switch (c) {
    case '"':
      if (!parse_string(scratch_)) return false;
      unexpected = unexpected_string(scratch_);
      return true;
    case 't':
    case 'f':
      if (!parse_literal(c == 't' ? "true" : "false")) return false;
      unexpected = unexpected_bool(c == 't');
      return true;
    case 'n':
      if (!parse_literal("null")) return false;
      unexpected = "null";
      return true;
    case '[':
      ++pos_;
      unexpected = "sequence";
      return true;
    case '{':
      ++pos_;
      unexpected = "map";
      return true;
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    // A number is read as a value would be and described by its kind.
    nlohmann::json number;
    if (!walk_value(&number)) return false;
    unexpected = unexpected_value(number);
    return true;
  }
  return walk_value(nullptr);
}

}  // namespace velloran::records::detail
