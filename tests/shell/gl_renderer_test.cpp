/*
 * Tests two renderer choices: is_software_renderer sorts a GL renderer string into processor
 * rasteriser or graphics card, and painting_for turns an optional renderer string and the user's
 * two settings into a PagePainting. Each test walks a table of cases and tags any failure with the
 * renderer string.
 */
#include "shell/gl_renderer.h"

#include <gtest/gtest.h>

namespace velloran::shell {
namespace {

TEST(GlRenderer, TellsProcessorRasterisersFromGraphicsCards) {
  struct Case {
    std::string_view renderer;
    bool software;
  };
  // The table expects matching to look inside longer strings and to ignore case, since both
  // llvmpipe and LLVMPIPE count. A virgl name that wraps an Intel card counts as hardware, and an
  // empty string is not software.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"Google SwiftShader", true},
      {"LLVMPIPE (LLVM 17.0.6, 128 bits)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (Intel(R) Iris(R) Xe Graphics)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
  }
}

TEST(GlRenderer, ChoosesHowThePageIsDrawnUnlessTheUserDid) {
  struct Case {
    std::optional<std::string_view> renderer;
    bool user_painter;
    bool user_compositing;
    bool processor_painter;
    bool without_compositing;
  };
  // Reading the rows: on a software renderer, processor_painter is set only when the user did not
  // choose the painter, and without_compositing only when the user did not choose compositing. A
  // graphics card sets neither. With no GL the painter stays unset, but compositing is dropped
  // unless the user chose it.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", false, false, true, true},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true, false, false, true},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", false, true, true, false},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true, true, false, false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false, false, false, false},
      {std::nullopt, false, false, false, true},
      {std::nullopt, false, true, false, false},
  };
  for (const auto& c : cases) {
    const PagePainting painting = painting_for(c.renderer, c.user_painter, c.user_compositing);
    // A missing renderer prints as "no GL", so failures in the nullopt rows can still be told
    // apart.
    EXPECT_EQ(painting.processor_painter, c.processor_painter) << c.renderer.value_or("no GL");
    EXPECT_EQ(painting.without_compositing, c.without_compositing) << c.renderer.value_or("no GL");
  }
}

}  // namespace
}  // namespace velloran::shell
