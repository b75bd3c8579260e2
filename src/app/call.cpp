#include "app/call.h"

namespace velloran::app {

Reply Reply::value(const nlohmann::json& value) {
  return {true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

Reply Reply::text(const std::string& text) { return value(nlohmann::json(text)); }

Reply Reply::failure(const std::string& message) {
  return {false, nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace velloran::app
