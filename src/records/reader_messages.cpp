/*
 * Builds the English error texts that the record readers return. A description of the value
 * actually found gives its kind and, for scalars, the value itself in quotes or backticks;
 * invalid_type or invalid_value then joins it with what was expected. Separate builders cover
 * wrong lengths, missing or duplicate fields and unknown item kinds. unexpected_value picks the
 * description from the JSON value's kind, and format_float gives every floating value one
 * spelling.
 */
#include "records/reader_messages.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "text/escape.h"

namespace velloran::records::detail {

std::string unexpected_string(std::string_view text) {
  std::string out = "string \"";
  // Reserves one output character per input byte plus the closing quote; bytes that
  // append_message_char writes as longer sequences just make the string grow past this.
  out.reserve(out.size() + text.size() + 1);
  for (const char ch : text) {
    text::append_message_char(out, static_cast<unsigned char>(ch));
  }
  out.push_back('"');
  return out;
}

std::string unexpected_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string unexpected_signed(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string unexpected_float(double value) { return "floating point `" + format_float(value) + "`"; }

std::string unexpected_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string unexpected_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::string:
      return unexpected_string(value.get_ref<const std::string&>());
    case Type::number_unsigned:
      return unexpected_unsigned(value.get<std::uint64_t>());
    case Type::number_integer:
      return unexpected_signed(value.get<std::int64_t>());
    case Type::number_float:
      return unexpected_float(value.get<double>());
    case Type::boolean:
      return unexpected_bool(value.get<bool>());
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::binary:
      return "byte array";
    // Null and discarded values both leave the switch and share the closing "null".
    case Type::null:
    case Type::discarded:
      break;
  }
  return "null";
}

std::string format_float(double value) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  char buf[64];
  // to_chars with no format writes the shortest text that reads back as the same double, e.g. 1.0
  // as "1" and 1e300 as "1e+300".
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, result.ptr);
  const auto e = text.find('e');
  if (e == std::string::npos) {
    // A whole number in fixed form such as "1" gains ".0", so 1.0 is written "1.0".
    if (text.find('.') == std::string::npos) {
      text.append(".0");
    }
    return text;
  }
  // 1e+300 reads better as 1e300, 1e-07 as 1e-7.
  std::string exponent = text.substr(e + 1);
  std::string sign;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    if (exponent[0] == '-') {
      sign = "-";
    }
    exponent.erase(0, 1);
  }
  // Leading zeros go but never the last digit: "07" becomes "7", and an all-zero exponent, where
  // find_first_not_of gives npos, keeps a single "0".
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return text.substr(0, e + 1) + sign + exponent;
}

std::string invalid_type(std::string_view unexpected, std::string_view expected) {
  return "invalid type: " + std::string(unexpected) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view unexpected, std::string_view expected) {
  return "invalid value: " + std::string(unexpected) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

std::string duplicate_field(std::string_view field) { return "duplicate field `" + std::string(field) + "`"; }

// The three names listed match the spellings in item_type_name.
std::string unknown_variant(std::string_view name) {
  return "unknown variant `" + std::string(name) + "`, expected one of `Note`, `Password`, `Document`";
}

}  // namespace velloran::records::detail
