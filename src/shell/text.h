#pragma once

#include <string>
#include <string_view>

namespace velloran::shell::detail {

// 0 to 15 for a hex digit, else -1.
[[nodiscard]] int hex_value(char c);

// `bytes` as UTF-8 with every ill-formed sequence (its longest valid prefix)
// replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace velloran::shell::detail
