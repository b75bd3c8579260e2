#pragma once

#include <string>
#include <system_error>

namespace velloran::app {

// The file system's failure text as users see it: the system's message
// followed by its number, "No such file or directory (os error 2)".
[[nodiscard]] std::string os_error_text(const std::error_code& error);
[[nodiscard]] std::string os_error_text(int errno_value);

}  // namespace velloran::app
