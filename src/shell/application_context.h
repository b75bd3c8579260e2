#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "shell/assets.h"
#include "shell/config.h"

namespace velloran::shell {

// A square RGBA image, 8 bits per channel, rows without padding.
struct RgbaIcon {
  int size = 0;
  std::vector<std::uint8_t> pixels;
};

// Everything the window is built from, fixed at build time.
struct ApplicationContext {
  AppConfig config;
  AssetTable assets;
  RgbaIcon window_icon;  // 32 x 32
};

// Builds the context from what the build embedded. Its inputs are fixed; an
// error means a broken build (an icon that does not decode).
[[nodiscard]] std::expected<ApplicationContext, std::string> generated_context();

}  // namespace velloran::shell
