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

PagePainting painting_for(std::optional<std::string_view> renderer, bool user_painter,
                          bool user_compositing) {
  const bool software = renderer && is_software_renderer(*renderer);
  // Without any GL there is no graphics card to composite on; WebKit then
  // paints on the processor by itself.
  return {.processor_painter = software && !user_painter,
          .without_compositing = (software || !renderer) && !user_compositing};
}

}  // namespace velloran::shell
