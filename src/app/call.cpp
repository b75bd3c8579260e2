/*
 * Turns request text into JSON values or call arguments through the records' reader, and tells
 * too-deep nesting apart from other refusals by the start of the reader's message. It also builds
 * replies as compact JSON text and measures the nesting of a value already built.
 */
#include "app/call.h"

#include <utility>
#include <vector>

#include "records/json_parser.h"
#include "records/json_reader.h"

namespace velloran::app {

Reply Reply::value(const nlohmann::json& value) {
  // An indent of -1 gives compact text; false keeps non-ASCII characters as UTF-8 rather than
  // escapes.
  return {true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

Reply Reply::text(const std::string& text) { return value(nlohmann::json(text)); }

Reply Reply::failure(const std::string& message) {
  return {false, nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::expected<nlohmann::json, RequestTextError> parse_request_json(std::string_view text) {
  // The records' reader: nesting checked as each container opens, strings
  // copied once straight from the text (no token buffers beside them).
  auto value = records::parse_json_value(text);
  if (value) return std::move(*value);
  return std::unexpected(value.error().message.starts_with(records::detail::kDepthLimitText)
                             ? RequestTextError::NestedTooDeep
                             : RequestTextError::NotJson);
}

std::expected<CallArgs, RequestTextError> parse_call_args(std::string_view text) {
  auto value = records::parse_json_value(text);
  if (value) return CallArgs(std::move(*value));
  if (value.error().message.starts_with(records::detail::kDepthLimitText)) {
    return std::unexpected(RequestTextError::NestedTooDeep);
  }
  // Any other refusal keeps the call alive: the reader's message travels in the arguments instead.
  return CallArgs(UnreadableArgs{std::move(value.error().message)});
}

bool nested_deeper_than(const nlohmann::json& value, int max_depth) {
  // The root counts as level 1. For [[1]], the outer array is 1 and the inner array is 2, so a
  // max_depth of 1 returns true.
  std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    // Scalars never add a level, so only arrays and objects are compared with max_depth.
    if (!node->is_structured()) continue;
    if (depth > max_depth) return true;
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace velloran::app
