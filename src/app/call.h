#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velloran::app {

// What a command answers: success with compact JSON text, or failure with
// the JSON text of one error string.
struct Reply {
  bool ok = false;
  std::string json;

  static Reply success(std::string json) { return {true, std::move(json)}; }
  // Compact JSON of the value; text that is not UTF-8 is written with
  // replacement characters rather than failing the reply.
  static Reply value(const nlohmann::json& value);
  // A text reply: the JSON string of the text.
  static Reply text(const std::string& text);
  static Reply failure(const std::string& message);  // JSON string of the text
};

// Used exactly once, from any thread; the transport moves the answer where it
// must go (the window's main loop, standard output, a test).
using Responder = std::function<void(Reply)>;

// A raw-bytes body, which no command of this system accepts.
using RawBody = std::vector<std::uint8_t>;

// Arguments whose text the JSON reader refused (a lone UTF-16 surrogate, as
// a page's JSON.stringify can write one): every key a command reads answers
// with the reader's message.
struct UnreadableArgs {
  std::string message;
};

using CallArgs = std::variant<nlohmann::json, RawBody, UnreadableArgs>;

// One call from the page: the command name, its arguments and a responder.
struct Call {
  std::string name;
  CallArgs args;
  Responder respond;
};

// The deepest nesting of arrays and objects a request may have: the records'
// readers' limit, so that nothing a caller sends can drive a recursive walk
// of the value (copy, writer, reader) into the end of the stack. The request
// is the whole line of vault-ipc, the arguments of a page message, the
// arguments of a call.
inline constexpr int kMaxRequestDepth = 128;

// The refusal of a request nested deeper than that, in every transport.
inline constexpr std::string_view kNestedTooDeepText = "Malformed request: nested deeper than 128 levels";

// Why a request text was refused.
enum class RequestTextError { NotJson, NestedTooDeep };

// Parses one request text with the records' reader. Reading stops at the
// first container past kMaxRequestDepth, before anything deeper is built.
[[nodiscard]] std::expected<nlohmann::json, RequestTextError> parse_request_json(std::string_view text);

// The arguments of a page message from their JSON text: the value, or the
// reader's refusal of the text. Only nesting deeper than kMaxRequestDepth
// fails the message as a whole.
[[nodiscard]] std::expected<CallArgs, RequestTextError> parse_call_args(std::string_view text);

// Whether the value nests deeper than `max_depth` levels. Walks without
// recursion, so any depth is safe to ask about.
[[nodiscard]] bool nested_deeper_than(const nlohmann::json& value, int max_depth);

}  // namespace velloran::app
