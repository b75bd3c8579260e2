#include "app/os_error.h"

namespace velloran::app {

std::string os_error_text(int errno_value) {
  // The generic category's message is the C library's strerror text.
  return std::generic_category().message(errno_value) + " (os error " + std::to_string(errno_value) + ")";
}

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    return os_error_text(error.value());
  }
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace velloran::app
