#include "app/args.h"

#include "crypto/wiped_on_exit.h"
#include "records/reader_messages.h"

namespace velloran::app {

namespace detail {

// The same wording as the records' readers, so that an argument error and a
// payload error describe a value alike.
std::string describe_unexpected(const nlohmann::json& value) {
  return records::detail::unexpected_value(value);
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
  // The key may well be there: its text is what could not be read.
  if (const auto* unreadable = std::get_if<UnreadableArgs>(&body_)) {
    return std::unexpected(error(key, unreadable->message));
  }
  const auto* body = std::get_if<nlohmann::json>(&body_);
  if (body != nullptr && body->is_object()) {
    auto it = body->find(key);
    if (it != body->end()) return &*it;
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

std::expected<std::string, ArgError> ConsumingArgs::take_text(std::string_view key) const {
  auto found = find(key, false);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!(*found)->is_string()) return text(key);
  // Found, so the body is an object holding the key.
  auto& source = std::get<nlohmann::json>(owned_).find(key)->get_ref<std::string&>();
  // A short text is copied out of the string's own storage, not moved: no
  // byte of it (a password) may stay behind there, wiped once the result is
  // made. The result is made in place, so no moved-from local keeps a copy.
  const crypto::WipedOnExit wipe_source(source);
  return std::expected<std::string, ArgError>(std::in_place, std::move(source));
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
