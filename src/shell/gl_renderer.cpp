#include "shell/gl_renderer.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velloran::shell {

namespace {

// Mesa names its rasterisers in the renderer text ("llvmpipe (LLVM 15.0.6,
// 256 bits)", also inside "zink (llvmpipe ...)"); the others are the CPU
// renderers of ANGLE and of Windows' GL on Linux (WSL).
constexpr std::array kSoftwareRenderers{
    std::string_view("llvmpipe"),    std::string_view("softpipe"),
    std::string_view("swrast"),      std::string_view("software rasterizer"),
    std::string_view("swiftshader"), std::string_view("microsoft basic render driver"),
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  const std::string text = lower(renderer);
  return std::ranges::any_of(kSoftwareRenderers,
                             [&](std::string_view name) { return text.find(name) != std::string::npos; });
}

Compositing compositing_for(const char* user_setting,
                            const std::function<std::optional<std::string>()>& renderer) {
  if (user_setting != nullptr) return Compositing::WebKitDefault;
  const std::optional<std::string> name = renderer();
  return !name || name->empty() || is_software_renderer(*name) ? Compositing::Off
                                                               : Compositing::WebKitDefault;
}

}  // namespace velloran::shell
