#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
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

// One call from the page: the command name, its arguments and a responder.
struct Call {
  std::string name;
  std::variant<nlohmann::json, RawBody> args;
  Responder respond;
};

}  // namespace velloran::app
