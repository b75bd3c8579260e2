#include "app/call.h"

namespace velloran::app {

Reply Reply::failure(const std::string& message) {
  return {false, nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace velloran::app
