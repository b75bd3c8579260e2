#include "shell/gl_renderer.h"

#include <gtest/gtest.h>

namespace velloran::shell {
namespace {

TEST(GlRenderer, TellsSoftwareRenderersFromGpus) {
  struct Case {
    const char* renderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"swrast", true},
      {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
      {"Google SwiftShader", true},
      {"D3D12 (Microsoft Basic Render Driver)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 580 Series (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"D3D12 (NVIDIA GeForce RTX 3060)", false},
      {"virgl (Intel(R) UHD Graphics 630)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
}

TEST(GlRenderer, CompositesOnlyOnAGpu) {
  struct Case {
    std::optional<std::string> renderer;
    Compositing expected;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::Off},
      {std::nullopt, Compositing::Off},
      {"", Compositing::Off},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::WebKitDefault},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compositing_for(nullptr, [&] { return c.renderer; }), c.expected)
        << c.renderer.value_or("none");
}

TEST(GlRenderer, LeavesTheUsersOwnSettingToWebKitWithoutProbing) {
  for (const char* setting : {"1", "0", ""}) {
    bool probed = false;
    const auto renderer = [&]() -> std::optional<std::string> {
      probed = true;
      return std::nullopt;
    };
    EXPECT_EQ(compositing_for(setting, renderer), Compositing::WebKitDefault) << setting;
    EXPECT_FALSE(probed) << setting;
  }
}

}  // namespace
}  // namespace velloran::shell
