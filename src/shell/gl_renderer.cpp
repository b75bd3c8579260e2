#include "shell/gl_renderer.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velloran::shell {

namespace {

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  return !std::ranges::search(text, word, {}, lower, lower).empty();
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  constexpr std::array<std::string_view, 5> kSoftware{"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                                      "swiftshader"};
  return std::ranges::any_of(kSoftware,
                             [&](std::string_view word) { return contains_ignoring_case(renderer, word); });
}

}  // namespace velloran::shell
