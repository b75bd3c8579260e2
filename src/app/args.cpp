#include "app/args.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace velloran::app {

namespace detail {

namespace {

// A string as the reader quotes it: in double quotes, with the quote, the
// backslash and control characters escaped.
std::string quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buffer[12];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// The shortest text that reads back as the same double, never in exponent
// form, with ".0" when it would otherwise look like an integer.
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text = ec == std::errc{} ? std::string(buffer, end) : std::to_string(value);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string describe_unexpected(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      return "null";
    case Type::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Type::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Type::string:
      return "string " + quote(value.get_ref<const std::string&>());
    case Type::array:
    case Type::binary:
      return "sequence";
    case Type::object:
      return "map";
  }
  return "null";
}

}  // namespace detail

ArgError Args::error(std::string_view key, std::string_view detail) const {
  std::string message = "invalid args `";
  message.append(key).append("` for command `").append(command_).append("`: ").append(detail);
  return {std::move(message)};
}

std::expected<const nlohmann::json*, ArgError> Args::find(std::string_view key, bool allow_missing) const {
  if (std::holds_alternative<RawBody>(body_)) {
    std::string detail = "command ";
    detail.append(command_)
        .append(" expected a value for key ")
        .append(key)
        .append(" but the IPC call used a bytes payload");
    return std::unexpected(error(key, detail));
  }
  const auto& body = std::get<nlohmann::json>(body_);
  if (body.is_object()) {
    auto it = body.find(key);
    if (it != body.end()) return &*it;
  }
  // A body that is not an object has no keys at all.
  if (allow_missing) return nullptr;
  std::string detail = "command ";
  detail.append(command_).append(" missing required key ").append(key);
  return std::unexpected(error(key, detail));
}

std::expected<std::string, ArgError> Args::text(std::string_view key) const {
  auto found = find(key, false);
  if (!found) return std::unexpected(std::move(found.error()));
  const nlohmann::json& value = **found;
  if (!value.is_string()) {
    return std::unexpected(
        error(key, "invalid type: " + detail::describe_unexpected(value) + ", expected a string"));
  }
  return value.get<std::string>();
}

std::expected<bool, ArgError> Args::boolean(std::string_view key) const {
  auto found = find(key, false);
  if (!found) return std::unexpected(std::move(found.error()));
  const nlohmann::json& value = **found;
  if (!value.is_boolean()) {
    return std::unexpected(
        error(key, "invalid type: " + detail::describe_unexpected(value) + ", expected a boolean"));
  }
  return value.get<bool>();
}

std::expected<std::uint64_t, ArgError> Args::unsigned_integer(std::string_view key,
                                                              std::string_view type_name) const {
  auto found = find(key, false);
  if (!found) return std::unexpected(std::move(found.error()));
  const nlohmann::json& value = **found;
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
    std::string detail = "invalid value: " + detail::describe_unexpected(value) + ", expected ";
    detail.append(type_name);
    return std::unexpected(error(key, detail));
  }
  std::string detail = "invalid type: " + detail::describe_unexpected(value) + ", expected ";
  detail.append(type_name);
  return std::unexpected(error(key, detail));
}

std::expected<std::optional<std::string>, ArgError> Args::optional_text(std::string_view key) const {
  auto found = find(key, true);
  if (!found) return std::unexpected(std::move(found.error()));
  const nlohmann::json* value = *found;
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) {
    return std::unexpected(
        error(key, "invalid type: " + detail::describe_unexpected(*value) + ", expected a string"));
  }
  return std::optional<std::string>{value->get<std::string>()};
}

}  // namespace velloran::app
